// The answers pins and filters give alike, shared by the stand-in's objects and by the filters of libraries written
// against it: connection queries, pin information, direction, ids, names in fixed fields, task-allocator strings and
// the mediums block of IKsPin.
//
// Threads: functions of their arguments; callers hold whatever lock guards them.
#pragma once

#include <string>
#include <vector>

#include "dshow/IBaseFilter.h"
#include "dshow/IPin.h"

namespace dshow {

// The peer (counted) or VFW_E_NOT_CONNECTED with null.
HRESULT AnswerConnectedTo(const ComPtr<IPin>& peer, IPin** pin);
// A deep copy of `type` when connected, else VFW_E_NOT_CONNECTED.
HRESULT AnswerConnectionMediaType(bool connected, const AM_MEDIA_TYPE& type, AM_MEDIA_TYPE* out);
// The owning filter (counted), the direction and the name.
HRESULT AnswerPinInfo(IBaseFilter* filter, PIN_DIRECTION direction, const std::wstring& name, PIN_INFO* info);
HRESULT AnswerDirection(PIN_DIRECTION direction, PIN_DIRECTION* out);
// The id as a task-allocator string.
HRESULT AnswerId(const std::wstring& id, LPWSTR* out);

// Copies a name into a fixed wide-character field, cut to fit and terminated.
void CopyName(const std::wstring& name, wchar_t* field, size_t capacity);
// A task-allocator copy of a text; null when memory runs out.
wchar_t* TaskString(const std::wstring& text);
// The block of IKsPin::KsQueryMediums: the standard medium, then `mediums`.
HRESULT QueryMediumsBlock(const std::vector<REGPINMEDIUM>& mediums, KSMULTIPLE_ITEM** block);

}  // namespace dshow
