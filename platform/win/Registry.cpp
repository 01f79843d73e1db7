// The registry stand-in: two roots of keys held in memory.
#include "win/Registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace win {
namespace {

// The name keeps its original spelling for enumeration; lookups use the lower-case map key
// instead.
struct Value {
    std::wstring name;  // as given
    DWORD type = REG_SZ;
    std::vector<BYTE> data;  // REG_SZ: UTF-32 text with its terminator
};

// The ordered maps give the Reg* enumerations their index order, which is that of the lower-case
// names. Each child is held by pointer, so its address stays fixed while siblings are added;
// OpenKey relies on that.
struct Key {
    std::wstring name;                                      // as given
    std::map<std::wstring, Value> values;                   // lower-case name -> value
    std::map<std::wstring, std::unique_ptr<Key>> children;  // lower-case name -> key
};

struct Failure {
    std::string call;
    LONG code = ERROR_SUCCESS;
    std::string subject;
};

// `mutex` guards both key trees and the scripted failures. The exported functions take it, and the
// helpers below expect it to be held whenever they touch keys.
struct Store {
    std::mutex mutex;
    Key currentUser;
    Key localMachine;
    std::vector<Failure> failures;
};

Store& TheStore() {
    // Never destroyed, so calls made during static destruction still find a valid store.
    static Store* store = new Store;
    return *store;
}

// Raised by OpenAt and lowered by RegCloseKey; atomic because closing does not take the store's
// mutex.
std::atomic<int> gOpen{0};

// An open key: the store's key it names and the access it was opened with. Keys are never removed while the store
// lives, except by ClearRegistry.
struct OpenKey {
    // Not owned: closing a handle deletes the OpenKey and leaves the key in the store.
    Key* key;
    REGSAM access;
    std::string path;  // ANSI, for scripted failures
};

// Only the addresses matter. They give the two root handles distinct non-null values that cannot
// equal the address of an allocated OpenKey.
int gRootTags[2];

std::wstring Lower(const std::wstring& s) { return base::LowerWText(s); }

// Empty parts are dropped, so leading, trailing and doubled backslashes do not matter:
// `\Software\\App\` gives "Software" and "App". An empty path gives no parts, which makes Walk
// return its starting key.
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

// Null for the roots, which have no OpenKey behind them, and for a null handle.
OpenKey* AsOpen(HKEY key) { return RootKey(key) != nullptr ? nullptr : reinterpret_cast<OpenKey*>(key); }

Key* Resolve(HKEY key) {
    // The roots must be tested first, because their handles point at tags and must not be read as
    // an OpenKey. Any other non-null handle is dereferenced, so it has to be one that is still
    // open.
    if (Key* root = RootKey(key)) return root;
    return key ? reinterpret_cast<OpenKey*>(key)->key : nullptr;
}

// The path is the one given when the handle was opened, relative to its parent: opening "B" under
// a handle for "A" records "B". A root has an empty path, so only a failure scripted with an empty
// subject matches it.
std::string PathOf(HKEY key) {
    const OpenKey* open = AsOpen(key);
    return open != nullptr ? open->path : std::string();
}

// The scripted answer of `call` for `subject`, ERROR_SUCCESS when none. The store's mutex is held.
LONG ScriptedFailure(const Store& s, const char* call, const std::string& subject) {
    // The earliest registered match wins. An empty subject is found in any text and so matches
    // every call of that name.
    for (const Failure& f : s.failures) {
        if (f.call == call && subject.find(f.subject) != std::string::npos) return f.code;
    }
    return ERROR_SUCCESS;
}

Key* Walk(Key* key, const std::wstring& path) {
    for (const auto& part : SplitPath(path)) {
        auto it = key->children.find(Lower(part));
        if (it == key->children.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

Key* WalkCreating(Key* key, const std::wstring& path) {
    for (const auto& part : SplitPath(path)) {
        // operator[] adds an empty slot for a missing part, which is then filled. An existing key
        // keeps the spelling it was first created with.
        auto& slot = key->children[Lower(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
        }
        key = slot.get();
    }
    return key;
}

// Each handle made here is a separate allocation that must go back through RegCloseKey, even when
// several name the same key.
HKEY OpenAt(Key* key, REGSAM access, std::string path) {
    ++gOpen;
    return reinterpret_cast<HKEY>(new OpenKey{key, access, std::move(path)});
}

std::vector<BYTE> WideBytes(const std::wstring& text) {
    // The size includes the terminator: with a 4-byte wchar_t, "ab" takes (2 + 1) * 4 = 12 bytes.
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

std::wstring WideOf(const std::vector<BYTE>& bytes) {
    // Stored bytes may have any length. Leftover bytes that do not fill a character are ignored,
    // and the return below cuts the text at the first NUL, so a stored terminator is not counted.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return std::wstring(text.c_str());
}

// The value's data as the ANSI calls hand it: strings in the ANSI code page with their terminator.
std::vector<BYTE> AnsiData(const Value& value) {
    if (value.type != REG_SZ) return value.data;
    const std::string text = base::WideToAnsi(WideOf(value.data));
    // The end pointer is one past the text, so the terminator is copied too.
    return std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1);
}

// Copies `text` with its terminator into a buffer of `*length` characters; `*length` receives its length.
LONG CopyName(const std::string& text, char* out, DWORD* length) {
    // The capacity must cover the terminator, but the length reported back does not: "App" needs
    // `*length` of at least 4 and sets it to 3. On a short buffer `*length` stays unchanged, so
    // the needed size is not reported.
    if (text.size() + 1 > *length) return ERROR_MORE_DATA;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(&gRootTags[0]);
const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(&gRootTags[1]);

LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* key = Resolve(root);
    if (!key) return ERROR_INVALID_HANDLE;
    // A null or empty subkey opens a second handle to the same key. `root` may also be an opened
    // key, and the path is then relative to it.
    key = Walk(key, subKey ? subKey : L"");
    if (!key) return ERROR_FILE_NOT_FOUND;
    *result = OpenAt(key, access, base::WideToAnsi(subKey ? subKey : L""));
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD*, wchar_t*, DWORD*, void*) {
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    // The index is a position in the current name order, so adding a key between two calls can
    // shift the entries that follow it.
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
    // The type is set before the size checks, so the caller learns it even when the answer is
    // ERROR_MORE_DATA.
    if (type) *type = it->second.type;
    const std::vector<BYTE>& stored = it->second.data;
    const DWORD bytes = static_cast<DWORD>(stored.size());
    // With neither a buffer nor a length, the call just tests that the value exists and gives its
    // type.
    if (!dataLength) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!data) {
        *dataLength = bytes;
        return ERROR_SUCCESS;
    }
    // A short buffer gets no data but receives the needed size, so the caller can allocate and ask
    // again.
    if (*dataLength < bytes) {
        *dataLength = bytes;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, stored.data(), bytes);
    *dataLength = bytes;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    const std::string path = subKey ? subKey : "";
    const std::wstring widePath = base::AnsiToWide(path);
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked before the handle and the path, so a scripted code is answered even for a key that
    // does not exist.
    if (const LONG code = ScriptedFailure(s, "RegOpenKeyExA", path)) return code;
    Key* key = Resolve(root);
    if (!key) return ERROR_INVALID_HANDLE;
    key = Walk(key, widePath);
    if (!key) return ERROR_FILE_NOT_FOUND;
    *result = OpenAt(key, access, path);
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, char*, DWORD*, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD*, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD*, void*) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (const LONG code = ScriptedFailure(s, "RegQueryInfoKeyA", PathOf(key))) return code;
    if (subKeys) *subKeys = static_cast<DWORD>(k->children.size());
    if (values) *values = static_cast<DWORD>(k->values.size());
    // Sizes are measured after conversion to ANSI, because those are the bytes the ANSI
    // enumeration calls hand out. Name lengths leave out the terminator while string data includes
    // it: for a longest name "App" this reports 3, and the caller's name buffer needs 4.
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& [lower, child] : k->children) {
        longestKey = std::max(longestKey, static_cast<DWORD>(base::WideToAnsi(child->name).size()));
    }
    for (const auto& [lower, value] : k->values) {
        longestName = std::max(longestName, static_cast<DWORD>(base::WideToAnsi(value.name).size()));
        longestData = std::max(longestData, static_cast<DWORD>(AnsiData(value).size()));
    }
    if (maxSubKeyLength) *maxSubKeyLength = longestKey;
    if (maxValueNameLength) *maxValueNameLength = longestName;
    if (maxValueLength) *maxValueLength = longestData;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char*, DWORD*, void*) {
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (const LONG code = ScriptedFailure(s, "RegEnumKeyExA", PathOf(key))) return code;
    if (index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->children.begin();
    std::advance(it, index);
    return CopyName(base::WideToAnsi(it->second->name), name, nameLength);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataLength) {
    if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (const LONG code = ScriptedFailure(s, "RegEnumValueA", PathOf(key))) return code;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->values.begin();
    std::advance(it, index);
    const Value& value = it->second;
    const std::vector<BYTE> bytes = AnsiData(value);
    // The name is copied first. If its buffer is short, type and data size stay untouched; if only
    // the data buffer is short, the name and its length are already written. A retry must
    // therefore set `*nameLength` back to the buffer's capacity.
    if (const LONG code = CopyName(base::WideToAnsi(value.name), name, nameLength)) return code;
    if (type) *type = value.type;
    if (!dataLength) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The capacity is saved before `*dataLength` is overwritten with the real size, which the
    // caller receives even when the data does not fit.
    const DWORD room = *dataLength;
    *dataLength = static_cast<DWORD>(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    const std::string name = valueName ? valueName : "";
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    const OpenKey* open = AsOpen(key);
    // The roots have no OpenKey and so cannot be written to directly. A handle opened with
    // KEY_READ alone is refused as well: 0x20019 & 0x0002 is 0.
    if (open == nullptr || (open->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // Matched against the value name, not the key path, and only once the handle has passed the
    // access check.
    if (const LONG code = ScriptedFailure(s, "RegSetValueExA", name)) return code;
    if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD) return ERROR_INVALID_PARAMETER;
    // Null data is accepted only with size 0, and a REG_DWORD must be exactly 4 bytes.
    if ((type == REG_DWORD && size != sizeof(DWORD)) || (size > 0 && data == nullptr)) return ERROR_INVALID_PARAMETER;
    Value value;
    value.name = base::AnsiToWide(name);
    value.type = type;
    if (type == REG_SZ) {
        // `size` bounds the text, so the caller's data need not end with a terminator; WideBytes
        // adds one.
        value.data = WideBytes(base::AnsiToWide(std::string(reinterpret_cast<const char*>(data), size)));
    } else if (size > 0) {
        value.data.assign(data, data + size);
    }
    // std::move is only a cast here; the move itself happens in the assignment, after the map key
    // was built from `value.name`. Writing under an existing name replaces the whole value,
    // including its spelling.
    k->values[Lower(value.name)] = std::move(value);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (!key) return ERROR_INVALID_HANDLE;
    // Closing a root succeeds and does nothing, as no OpenKey was allocated for it.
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
    // Only the two roots are accepted; any other handle is silently ignored.
    Key* key = RootKey(root);
    if (!key) return;
    key = WalkCreating(key, keyPath);
    if (!valueName.empty()) key->values[Lower(valueName)] = Value{valueName, REG_SZ, WideBytes(value)};
}

void SetRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& valueName, DWORD type,
                      const std::vector<BYTE>& data) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* key = RootKey(root);
    if (!key) return;
    // The data is stored as given, so a REG_SZ value must already be in wchar_t form. Unlike
    // SetRegistryString, an empty name here does store a value, the one found by a null or empty
    // value name.
    WalkCreating(key, keyPath)->values[Lower(valueName)] = Value{valueName, type, data};
}

std::optional<RegistryValue> GetRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& valueName) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    Key* key = RootKey(root);
    if (key) key = Walk(key, keyPath);
    if (!key) return std::nullopt;
    auto it = key->values.find(Lower(valueName));
    if (it == key->values.end()) return std::nullopt;
    return RegistryValue{it->second.type, it->second.data};
}

void FailRegistryCall(const std::string& call, LONG code, const std::string& subject) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Entries add up and the earliest match wins, so a second code for the same call and subject
    // has no effect until ClearRegistry.
    s.failures.push_back(Failure{call, code, subject});
}

// The two root keys stay and only their contents go. Handles to subkeys would then point at freed
// keys, so close them first; the count of open keys is not reset.
void ClearRegistry() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.currentUser.children.clear();
    s.currentUser.values.clear();
    s.localMachine.children.clear();
    s.localMachine.values.clear();
    s.failures.clear();
}

int OpenRegistryKeys() { return gOpen.load(); }

}  // namespace test
}  // namespace win
