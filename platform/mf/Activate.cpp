// An activation object: makes its transform through the class table.
#include "mf/Activate.h"

#include "mf/MfApi.h"

namespace mf {

void* Activate::InterfaceFor(const IID& iid) {
    if (iid == IMFAttributes::Iid()) {
        return static_cast<IMFAttributes*>(this);
    }
    return ComObject::InterfaceFor(iid);
}

HRESULT Activate::ActivateObject(const IID& iid, void** out) {
    return CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

}  // namespace mf
