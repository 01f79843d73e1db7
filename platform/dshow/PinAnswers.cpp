// Answers pins and filters give alike.
#include "PinAnswers.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "dshow/Guids.h"
#include "dshow/MediaType.h"

namespace dshow {

// Builds the replies to common pin queries from values the caller passes in, keeping no state.
// Each HRESULT function rejects a null output pointer with E_POINTER before doing anything else.
// Interface pointers go out with a reference added and strings or blocks in task memory, so the
// receiver must release or free them.
HRESULT AnswerConnectedTo(const ComPtr<IPin>& peer, IPin** pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    peer.CopyTo(pin);
    return peer ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT AnswerConnectionMediaType(bool connected, const AM_MEDIA_TYPE& type, AM_MEDIA_TYPE* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (!connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaTypeFields(*out, type);
}

HRESULT AnswerPinInfo(IBaseFilter* filter, PIN_DIRECTION direction, const std::wstring& name, PIN_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    info->pFilter = filter;
    if (filter != nullptr) {
        // The caller of QueryPinInfo owns this reference and must release pFilter.
        filter->AddRef();
    }
    info->dir = direction;
    CopyName(name, info->achName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT AnswerDirection(PIN_DIRECTION direction, PIN_DIRECTION* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = direction;
    return S_OK;
}

HRESULT AnswerId(const std::wstring& id, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = TaskString(id);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CopyName(const std::wstring& name, wchar_t* field, size_t capacity) {
    // One place is kept for the terminator: with capacity 4, "Video" becomes "Vid". A capacity of
    // 0 would wrap around in the subtraction, so it must be at least 1.
    const size_t length = std::min(name.size(), capacity - 1);
    std::wmemcpy(field, name.data(), length);
    field[length] = L'\0';
}

wchar_t* TaskString(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) {
        return nullptr;
    }
    // The extra character is the terminator, which c_str() guarantees.
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

HRESULT QueryMediumsBlock(const std::vector<REGPINMEDIUM>& mediums, KSMULTIPLE_ITEM** block) {
    if (block == nullptr) {
        return E_POINTER;
    }
    std::vector<REGPINMEDIUM> list{REGPINMEDIUM{KSMEDIUMSETID_Standard, 0, 0}};
    list.insert(list.end(), mediums.begin(), mediums.end());
    // The entries follow the header directly in one allocation, so a single free releases both.
    // With two extra mediums the list has three entries: 8 + 3 * 24 = 80 bytes.
    const size_t bytes = sizeof(KSMULTIPLE_ITEM) + list.size() * sizeof(REGPINMEDIUM);
    auto* memory = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
    if (memory == nullptr) {
        *block = nullptr;
        return E_OUTOFMEMORY;
    }
    const KSMULTIPLE_ITEM header{static_cast<ULONG>(bytes), static_cast<ULONG>(list.size())};
    std::memcpy(memory, &header, sizeof(header));
    std::memcpy(memory + sizeof(header), list.data(), list.size() * sizeof(REGPINMEDIUM));
    *block = reinterpret_cast<KSMULTIPLE_ITEM*>(memory);
    return S_OK;
}

}  // namespace dshow
