// Property bags of the listed devices.
#include "PropertyBag.h"

#include <utility>

namespace dshow {

// Serves a fixed set of named texts: the constructor takes over the map, and Read looks up the
// exact name, leaving the output untouched when it is absent.
PropertyBag::PropertyBag(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}

HRESULT PropertyBag::Read(LPCWSTR name, VARIANT* value, void*) {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    const auto it = values_.find(name);
    if (it == values_.end()) {
        return E_FAIL;
    }
    value->vt = VT_BSTR;
    value->bstrVal = it->second;
    return S_OK;
}

}  // namespace dshow
