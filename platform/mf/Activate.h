// An activation object of the transform enumeration: the listed transform's flags and class id as attributes.
//
// Threads: any thread.
#pragma once

#include "mf/AttributeStore.h"
#include "mf/IMFActivate.h"
#include "win/ComObject.h"

namespace mf {

class Activate : public win::ComObject<AttributesImpl<IMFActivate>> {
public:
    explicit Activate(const CLSID& clsid) : clsid_(clsid) {}

    HRESULT ActivateObject(const IID& iid, void** out) override;

protected:
    void* InterfaceFor(const IID& iid) override;

private:
    CLSID clsid_;
};

}  // namespace mf
