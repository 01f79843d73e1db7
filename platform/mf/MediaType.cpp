// Interface lookup of a media type: it is also an attribute store.
#include "mf/MediaType.h"

namespace mf {

void* MediaType::InterfaceFor(const IID& iid) {
    if (iid == IMFAttributes::Iid()) {
        return static_cast<IMFAttributes*>(this);
    }
    return ComObject::InterfaceFor(iid);
}

}  // namespace mf
