// Class objects by class id.
#include "toolkit/SClassObjects.h"

#include <map>
#include <mutex>

#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

// Keeps a process-wide table from class id to a creator function and a prog id. Ids are
// lower-cased on the way in and on lookup, so callers may use either case. Each public call takes
// the one mutex for its table access.
struct Entry {
    SClassObjects::Creator creator;
    std::wstring progId;
};

std::mutex g_mutex;

std::map<std::string, Entry>& Entries() {
    static std::map<std::string, Entry> entries;
    return entries;
}

}  // namespace

void SClassObjects::Register(const std::string& clsid, Creator creator, const std::wstring& progId) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entries()[ToLower(clsid)] = Entry{std::move(creator), progId};
}

bool SClassObjects::Unregister(const std::string& clsid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Entries().erase(ToLower(clsid)) != 0;
}

HRESULT SClassObjects::CreateInstance(const std::string& clsid, std::shared_ptr<void>* out) {
    // The creator is copied out and run after the lock is released, so it may itself call this
    // registry without deadlocking on the non-recursive mutex.
    Creator creator;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Entries().find(ToLower(clsid));
        // An entry registered with an empty creator also counts as not registered here, though
        // ProgIDFromCLSID still answers for it.
        if (it == Entries().end() || !it->second.creator) return REGDB_E_CLASSNOTREG;
        creator = it->second.creator;
    }
    std::shared_ptr<void> obj = creator();
    if (!obj) return E_FAIL;
    *out = std::move(obj);
    return S_OK;
}

HRESULT SClassObjects::ProgIDFromCLSID(const std::string& clsid, std::wstring* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Entries().find(ToLower(clsid));
    if (it == Entries().end()) return REGDB_E_CLASSNOTREG;
    *out = it->second.progId;
    return S_OK;
}

}  // namespace toolkit
