// The registry stand-in: two roots of keys held in memory.
#include "win/Registry.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/StrUtil.h"

namespace win {
namespace {

struct Key {
    std::wstring name;                                      // as given
    std::map<std::wstring, std::wstring> values;            // lower-case name -> value
    std::map<std::wstring, std::unique_ptr<Key>> children;  // lower-case name -> key
};

struct Store {
    std::mutex mutex;
    Key currentUser;
    Key localMachine;
};

Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

std::atomic<int> gOpen{0};

// An open key: the store's key it names. Keys are never removed while the store lives, except by ClearRegistry.
struct OpenKey {
    Key* key;
};

int gRootTags[2];

std::wstring Lower(const std::wstring& s) { return base::LowerWText(s); }

std::vector<std::wstring> SplitPath(const std::wstring& path) {
    std::vector<std::wstring> parts;
    std::wstring cur;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

Key* RootKey(HKEY root) {
    Store& s = TheStore();
    if (root == HKEY_CURRENT_USER) return &s.currentUser;
    if (root == HKEY_LOCAL_MACHINE) return &s.localMachine;
    return nullptr;
}

Key* Resolve(HKEY key) {
    if (Key* root = RootKey(key)) return root;
    return key ? reinterpret_cast<OpenKey*>(key)->key : nullptr;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(&gRootTags[0]);
const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(&gRootTags[1]);

LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* key = Resolve(root);
    if (!key) return ERROR_INVALID_HANDLE;
    for (const auto& part : SplitPath(subKey ? subKey : L"")) {
        auto it = key->children.find(Lower(part));
        if (it == key->children.end()) return ERROR_FILE_NOT_FOUND;
        key = it->second.get();
    }
    *result = reinterpret_cast<HKEY>(new OpenKey{key});
    ++gOpen;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD*, wchar_t*, DWORD*, void*) {
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->children.begin();
    std::advance(it, index);
    const std::wstring& child = it->second->name;
    if (child.size() + 1 > *nameLength) return ERROR_MORE_DATA;
    std::wmemcpy(name, child.c_str(), child.size() + 1);
    *nameLength = static_cast<DWORD>(child.size());
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataLength) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    auto it = k->values.find(Lower(valueName ? valueName : L""));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = REG_SZ;
    const DWORD bytes = static_cast<DWORD>((it->second.size() + 1) * sizeof(wchar_t));
    if (!dataLength) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!data) {
        *dataLength = bytes;
        return ERROR_SUCCESS;
    }
    if (*dataLength < bytes) {
        *dataLength = bytes;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, it->second.c_str(), bytes);
    *dataLength = bytes;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (RootKey(key)) return ERROR_SUCCESS;
    delete reinterpret_cast<OpenKey*>(key);
    --gOpen;
    return ERROR_SUCCESS;
}

namespace test {

void SetRegistryString(HKEY root, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& value) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* key = RootKey(root);
    if (!key) return;
    for (const auto& part : SplitPath(keyPath)) {
        auto& slot = key->children[Lower(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
        }
        key = slot.get();
    }
    if (!valueName.empty()) key->values[Lower(valueName)] = value;
}

void ClearRegistry() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.currentUser.children.clear();
    s.localMachine.children.clear();
}

int OpenRegistryKeys() { return gOpen.load(); }

}  // namespace test
}  // namespace win
