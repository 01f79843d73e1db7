// A device's property bag: named text values, read as VT_BSTR; a missing name answers E_FAIL.
//
// Threads: any thread; the values never change.
#pragma once

#include <map>
#include <string>

#include "dshow/ComObject.h"
#include "dshow/IPropertyBag.h"

namespace dshow {

class PropertyBag : public ComObject<IPropertyBag> {
public:
    explicit PropertyBag(std::map<std::wstring, std::wstring> values);

    HRESULT Read(LPCWSTR name, VARIANT* value, void* errorLog) override;

private:
    const std::map<std::wstring, std::wstring> values_;
};

}  // namespace dshow
