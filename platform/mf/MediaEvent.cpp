// One event: type and status.
#include "mf/MediaEvent.h"

namespace mf {

HRESULT MediaEvent::GetType(MediaEventType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    *type = type_;
    return S_OK;
}

HRESULT MediaEvent::GetStatus(HRESULT* status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    *status = status_;
    return S_OK;
}

}  // namespace mf
