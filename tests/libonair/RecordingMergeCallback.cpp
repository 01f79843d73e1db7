// A merge callback that records every entry raised.
#include "RecordingMergeCallback.h"

#include <chrono>

namespace onair_test {

// Turns callback entries into a list of events that a test can read back later. The callback
// overrides pass through Add, which appends one Event under mutex_ and then wakes the threads
// blocked in WaitForEvents. Entries that carry more than an id and a code first flatten the rest
// into the text field, so a test can compare plain strings. The readers hand out copies taken
// under the same lock, so a result does not change while further entries arrive. A test usually
// waits for a count first and then reads.
std::vector<RecordingMergeCallback::Event> RecordingMergeCallback::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Matches the exact entry name, such as "onOpenMic", and keeps the order in which the entries were
// raised. A name that was not raised gives an empty vector.
std::vector<RecordingMergeCallback::Event> RecordingMergeCallback::EventsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    for (const Event& e : events_) {
        if (e.name == name) {
            out.push_back(e);
        }
    }
    return out;
}

// Counting starts again from zero afterwards, so a later WaitForEvents(1) needs a new entry.
// Waiters are not notified, since a shorter list cannot fulfil their condition.
void RecordingMergeCallback::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

bool RecordingMergeCallback::WaitForEvents(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a count already reached returns true at once. On
    // timeout the result is the condition's last value. Entries of different names count together.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return events_.size() >= count; });
}

void RecordingMergeCallback::Add(const std::string& name, const char* id, int code, std::string text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A null id is stored as "(null)", which keeps it apart from the "" passed by entries that
        // have no id. The thread id is taken here because Add runs on the thread that raised the
        // entry.
        events_.push_back({name, id != nullptr ? id : "(null)", code, std::move(text), std::this_thread::get_id()});
    }
    // Notifying after the lock is released lets a woken waiter take the mutex straight away. It
    // wakes all waiters because they may be waiting for different counts.
    changed_.notify_all();
}

void RecordingMergeCallback::onInit(int code) { Add("onInit", "", code); }
void RecordingMergeCallback::onUnInit(int code) { Add("onUnInit", "", code); }
void RecordingMergeCallback::onLoginCb(int code) { Add("onLoginCb", "", code); }
void RecordingMergeCallback::onLogoutCb(int code) { Add("onLogoutCb", "", code); }
void RecordingMergeCallback::onEnterRoom(int code) { Add("onEnterRoom", "", code); }
void RecordingMergeCallback::onExitRoom(int code) { Add("onExitRoom", "", code); }
void RecordingMergeCallback::onOpenCamera(const char* id, int code) { Add("onOpenCamera", id, code); }
void RecordingMergeCallback::onCloseCamera(const char* id, int code) { Add("onCloseCamera", id, code); }
void RecordingMergeCallback::onOpenMic(const char* id, int code) { Add("onOpenMic", id, code); }
void RecordingMergeCallback::onCloseMic(const char* id, int code) { Add("onCloseMic", id, code); }
void RecordingMergeCallback::onOpenSpeaker(const char* id, int code) { Add("onOpenSpeaker", id, code); }
void RecordingMergeCallback::onCloseSpeaker(const char* id, int code) { Add("onCloseSpeaker", id, code); }
void RecordingMergeCallback::onOpenScreen(const char* id, int code) { Add("onOpenScreen", id, code); }
void RecordingMergeCallback::onCloseScreen(const char* id, int code) { Add("onCloseScreen", id, code); }
void RecordingMergeCallback::onOpenWindow(const char* id, int code) { Add("onOpenWindow", id, code); }
void RecordingMergeCallback::onCloseWindow(const char* id, int code) { Add("onCloseWindow", id, code); }
void RecordingMergeCallback::onDeviceChange(const char* id, int kind, int state) {
    // The state takes the code field and the kind goes into the text: kind 2 with state 1 gives
    // code 1 and text "2".
    Add("onDeviceChange", id, state, std::to_string(kind));
}
void RecordingMergeCallback::onOpenMediaFile(const char* file, int code) { Add("onOpenMediaFile", file, code); }
void RecordingMergeCallback::onCloseMediaFile(const char* file, int code) { Add("onCloseMediaFile", file, code); }
void RecordingMergeCallback::onPauseMediaFile(const char* file, int code) { Add("onPauseMediaFile", file, code); }
void RecordingMergeCallback::onResumeMediaFile(const char* file, int code) { Add("onResumeMediaFile", file, code); }
void RecordingMergeCallback::onPlayMediaErr(const char* file, int code) { Add("onPlayMediaErr", file, code); }
void RecordingMergeCallback::onOpenBGMusic(const char* file, int code) { Add("onOpenBGMusic", file, code); }
void RecordingMergeCallback::onCloseBGMusic(const char* file, int code) { Add("onCloseBGMusic", file, code); }
void RecordingMergeCallback::onPauseBGMusic(const char* file, int code) { Add("onPauseBGMusic", file, code); }
void RecordingMergeCallback::onResumeBGMusic(const char* file, int code) { Add("onResumeBGMusic", file, code); }
void RecordingMergeCallback::onStartPublish(const char* streamId, const char* info, int code) {
    Add("onStartPublish", streamId, code, info != nullptr ? info : "(null)");
}
void RecordingMergeCallback::onStopPublish(const char* streamId, int code) { Add("onStopPublish", streamId, code); }
void RecordingMergeCallback::onPlayState(const char* streamId, int code) { Add("onPlayState", streamId, code); }
void RecordingMergeCallback::onRecvCustem(const char* streamId, const uint8_t* data, int length) {
    std::string bytes;
    // A negative length cast to size_t would become a huge size, so only positive lengths are
    // copied. The length as received is still recorded as the code.
    if (data != nullptr && length > 0) {
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    Add("onRecvCustem", streamId, length, std::move(bytes));
}
void RecordingMergeCallback::onLocalStat(int, const VKLiveMerge::MergeStreamQuality* records, int count) {
    std::string text;
    // Null records give an empty text while the count is still recorded. Two records a and b with
    // qualities 1 and 2 give "a:1;b:2;".
    for (int i = 0; records != nullptr && i < count; ++i) {
        text += records[i].streamName + ":" + std::to_string(records[i].quality) + ";";
    }
    Add("onLocalStat", "", count, std::move(text));
}
void RecordingMergeCallback::onStreamStat(const VKLiveMerge::MergeStreamStat* stat) {
    if (stat == nullptr) {
        // Code -1 marks a null record; otherwise the code is the record's entry count.
        Add("onStreamStat", "", -1);
        return;
    }
    std::string text;
    for (int32_t v : {stat->upLoss, stat->valueB, stat->appCpu, stat->sysCpu, stat->rtt, stat->valueF, stat->valueG}) {
        text += std::to_string(v) + ",";
    }
    // Entries follow the seven totals, each opened by ";" and its stream name, so a text reads
    // "1,2,3,4,5,6,7,;s1:" followed by that entry's seven numbers.
    for (int i = 0; stat->entries != nullptr && i < stat->count; ++i) {
        const VKLiveMerge::MergeStreamStatEntry& e = stat->entries[i];
        text += ";" + e.streamName + ":";
        for (int32_t v : {e.first, e.width, e.height, e.videoFps, e.videoKbps, e.audioFps, e.audioKbps}) {
            text += std::to_string(v) + ",";
        }
    }
    Add("onStreamStat", "", stat->count, std::move(text));
}
void RecordingMergeCallback::onDisconnect() { Add("onDisconnect", "", 0); }

}  // namespace onair_test
