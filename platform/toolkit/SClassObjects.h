// The layer's class-object registry, in place of COM class registration: objects made in process by class id, and
// the prog id of a class id. An id without an entry gets the ordinary answer (class not registered).
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/SSmileyCtrl.h"
#include "toolkit/Types.h"

namespace toolkit {

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

class SClassObjects {
public:
    using Creator = std::function<std::shared_ptr<void>()>;
    // Adds (or replaces) the entry of a class id ("{D29E0BDE-...}", compared without regard to case).
    static void Register(const std::string& clsid, Creator creator, const std::wstring& progId);
    static bool Unregister(const std::string& clsid);
    // S_OK and a new object, or REGDB_E_CLASSNOTREG.
    static HRESULT CreateInstance(const std::string& clsid, std::shared_ptr<void>* out);
    // S_OK and the prog id, or REGDB_E_CLASSNOTREG.
    static HRESULT ProgIDFromCLSID(const std::string& clsid, std::wstring* out);
};

}  // namespace toolkit
