// The room engine's recording entries: start and end the back end's recording of the streams the caller publishes,
// and read the recording tasks of the last reply with the back end's stream names turned back into the caller's ids.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/StrUtil.h"
#include "libVKLive/impl/CVKLive.h"
#include "util/OnairLog.h"

// The completion lines (format literals of the log macro).
#define TXT_START_RECORD_RESULT "sdk:startRecord:ec:%d"
#define TXT_END_RECORD_RESULT "sdk:endRecord:ec:%d"

namespace VKLIVE_COMMON {
namespace {

constexpr char kIdSeparator[] = ";";

}  // namespace

// Tests one bit of the state, so state 3 passes and state 1 does not. A null stream gives false,
// which lets callers pass a lookup result directly.
bool CVKLive::isPushingStream(const VKLIVE_INTER::CInternalStore::StreamPtr& stream) {
    return stream && stream->isPush() && (stream->state() & 2) != 0;
}

// Turns the caller's ids, joined by semicolons, into the back end's stream names. Empty pieces and
// streams not pushing now are dropped without an error, so the result can be shorter than the
// list, or empty.
std::vector<std::string> CVKLive::pushedStreamNames(const std::string& streamIds) {
    std::vector<std::string> names;
    for (const std::string& id : base::SplitText(streamIds, kIdSeparator)) {
        if (id.empty()) continue;
        const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(id, true);
        if (isPushingStream(stream)) names.push_back(stream->streamName());
    }
    return names;
}

// The request goes to the back end even when no name is left. The completion is moved into the
// callback because request ends with this method.
void CVKLive::startRecord(VKLIVE::RecordRequest request) {
    const std::vector<std::string> names = pushedStreamNames(request.streamIds);
    m_pBusiness->StartRecord(request.roomId, names,
                             [completion = std::move(request.completion)](int code, const std::string& text) {
                                 ONAIR_LOGI(TXT_START_RECORD_RESULT, code);
                                 if (completion) completion(code, text);
                             });
}

void CVKLive::endRecord(VKLIVE::RecordRequest request) {
    const std::vector<std::string> names = pushedStreamNames(request.streamIds);
    m_pBusiness->EndRecord(request.roomId, names,
                           [completion = std::move(request.completion)](int code, const std::string& text) {
                               ONAIR_LOGI(TXT_END_RECORD_RESULT, code);
                               if (completion) completion(code, text);
                           });
}

// Returns the full number of tasks, which can exceed what was copied: with 5 tasks and a capacity
// of 3, three entries are filled and 5 is returned. Passing null or capacity 0 just asks for the
// number.
int CVKLive::getRecordInfos(VKLIVE::RecordEntry* entries, int capacity) {
    // Sized for the maximum because the call below is given no length.
    std::vector<VKLIVE::RecordEntry> tasks(VKLIVE_INTER::LiveRequest::kMaxRecordTasks);
    const int count = m_pBusiness->getRecordInfos(tasks.data());
    if (count <= 0 || entries == nullptr || capacity <= 0) return count;
    const int copied = std::min({count, capacity, static_cast<int>(tasks.size())});
    for (int i = 0; i < copied; ++i) {
        VKLIVE::RecordEntry& task = tasks[static_cast<size_t>(i)];
        // strnlen bounds the read in case the name fills its field without a terminator.
        const std::string name(task.streamName, strnlen(task.streamName, sizeof task.streamName));
        const VKLIVE_INTER::CInternalStore::StreamPtr stream = m_pStore->findStream(
            [&name](const VKLIVE_INTER::CStream& s) { return s.isPush() && s.streamName() == name; });
        // Without a matching push stream the entry keeps the back end's name.
        if (stream) {
            const std::string id = stream->getPublishName();
            std::memset(task.streamName, 0, sizeof task.streamName);
            // Copies at most one byte less than the field, so the zeroed last byte ends the text.
            std::memcpy(task.streamName, id.data(), std::min(id.size(), sizeof task.streamName - 1));
        }
        entries[i] = task;
    }
    return count;
}

}  // namespace VKLIVE_COMMON
