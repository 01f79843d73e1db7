// Test helpers for the Zego adapter.
#include "libonair/liveMerge/ZegoAdapterFixture.h"

#include <algorithm>
#include <chrono>

#include "dshow/DShowBase.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "livecontrol/LiveControl.h"

namespace VKLiveMergeInter {

// Puts a publish record in place without a publish call. Channel 0 is the main record and any
// other number the auxiliary one. The info is replaced whole, so nothing of an earlier stream
// stays behind, and the lock keeps the adapter's own threads from seeing it half written.
void CVKLiveAPI_ZegoTestPeer::SetPublishRecord(int channel, int type, const std::string& streamId,
                                               bool awaitingFirstState) {
    std::lock_guard<std::mutex> lock(adapter_.publishMutex_);
    CVKLiveAPI_Zego::PublishRecord& record = channel == 0 ? adapter_.mainPublish_ : adapter_.auxPublish_;
    record.info = STREAM_INFO{};
    record.info.type = type;
    record.info.streamId = streamId;
    record.awaitingFirstState = awaitingFirstState;
}

// Appends without looking for an existing entry, so a second call with the same stream id leaves
// two records.
void CVKLiveAPI_ZegoTestPeer::AddPlayRecord(const std::string& streamId, int kind, bool announced, bool playing) {
    std::lock_guard<std::mutex> lock(adapter_.playMutex_);
    PlayRecord record;
    record.streamId = streamId;
    record.requestedKind = kind;
    record.announced = announced;
    record.playing = playing;
    adapter_.plays_.push_back(record);
}

// Returns a copy made under the lock, so a test can look through it while the adapter goes on
// changing its own list.
std::vector<PlayRecord> CVKLiveAPI_ZegoTestPeer::PlayRecords() {
    std::lock_guard<std::mutex> lock(adapter_.playMutex_);
    return adapter_.plays_;
}

// The name, the player and the stopping flag are set one after the other, not in one step, so a
// test calls this before it sends the event that reads them.
void CVKLiveAPI_ZegoTestPeer::SetMedia(const std::string& fileName, bool player, bool stopping) {
    {
        std::lock_guard<std::mutex> lock(adapter_.mediaMutex_);
        adapter_.mediaFileName_ = fileName;
    }
    // Any non-null handle marks a player in use; the handlers never call through it.
    static int handle = 0;
    adapter_.m_pVodPlayer.store(player ? reinterpret_cast<ZEGO::MEDIAPLAYER::ZegoMediaPlayerHandle*>(&handle)
                                       : nullptr);
    adapter_.mediaStopping_.store(stopping);
}

// Passes a picture to the adapter's capture handler as the capture library would, with the adapter
// as user pointer. The strides describe a tightly packed I420 picture, so the width has to be even
// and the data width * height * 3 / 2 bytes long: 36 for 6 x 4.
void CVKLiveAPI_ZegoTestPeer::CapturedFrame(const std::vector<uint8_t>& data, int width, int height,
                                            uint64_t referenceTime) {
    zego_screencapture_frame_format format{};
    format.width = width;
    format.height = height;
    format.strides[0] = width;
    format.strides[1] = width / 2;
    format.strides[2] = width / 2;
    format.pixel_format = 1;
    CVKLiveAPI_Zego::OnCapturedFrame(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()),
                                     &format, referenceTime, 1000, &adapter_);
}

}  // namespace VKLiveMergeInter

namespace onair_test {

// The completion holds a pointer to this log, so the log must outlive it. An entry reads "enter
// 0", with the text added if there is one.
VKLiveMerge::MergeCompletion CompletionLog::Make(const std::string& name) {
    return [this, name](int code, std::string text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(name + " " + std::to_string(code) + (text.empty() ? "" : " " + text));
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        changed_.notify_all();
    };
}

std::vector<std::string> CompletionLog::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

// Counts the entries since the log was made, not since the call, so completions that came earlier
// satisfy it too. Returns false if the time runs out first.
bool CompletionLog::WaitFor(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= count; });
}

// The user pointer must be the FrameLog given along with this callback. The pixels are copied, so
// they stay readable after the frame's own buffer is reused.
int FrameLog::Callback(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user) {
    auto* log = static_cast<FrameLog*>(user);
    {
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->entries_.push_back(std::string(id) + " " + std::to_string(kind) + " " + std::to_string(frame->width) +
                                "x" + std::to_string(frame->height) + " " + std::to_string(frame->size));
        // Added under the same lock as the entry, so one index fits both lists.
        log->data_.emplace_back(frame->data, frame->data + frame->size);
    }
    log->changed_.notify_all();
    return 0;
}

std::vector<std::string> FrameLog::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::vector<uint8_t>> FrameLog::Data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

size_t FrameLog::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool FrameLog::WaitFor(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= count; });
}

// The shared test state is reset before the adapter exists, so nothing of an earlier test reaches
// it. The peer is made from the adapter and therefore comes after it.
void ZegoAdapterTest::SetUp() {
    dshow::test::ResetAll();
    Hub().Reset();
    adapter = std::make_unique<VKLiveMergeInter::CVKLiveAPI_Zego>();
    peer = std::make_unique<VKLiveMergeInter::CVKLiveAPI_ZegoTestPeer>(*adapter);
    adapter->setCallback(&callback);
}

void ZegoAdapterTest::TearDown() {
    // A test may have destroyed the adapter itself, and then there is nothing left to shut down.
    if (adapter) {
        adapter->uninit(nullptr);
        peer.reset();
        adapter.reset();
    }
    Hub().Reset();
    dshow::test::ResetAll();
    Hub().Drain();
    NS_VelkanliveSdk::SetLiveControl(nullptr);
}

std::shared_ptr<dshow::test::DeviceHandle> ZegoAdapterTest::AddCamera(const std::string& id, const std::string& name) {
    dshow::test::CameraSpec spec;
    // Widens character by character, which is right for ASCII ids and names.
    spec.name = std::wstring(name.begin(), name.end());
    spec.path = std::wstring(id.begin(), id.end());
    dshow::test::VideoTypeSpec type;
    type.format = dshow::PixelFormat::I420;
    type.width = 320;
    type.height = 180;
    // The time between two frames at 15 frames per second.
    type.interval = dshow::kUnitsPerSecond / 15;
    spec.types = {type};
    return dshow::test::AddCamera(spec);
}

VKLiveMerge::MergeInitRecord ZegoAdapterTest::Record(const std::string& appKey) {
    VKLiveMerge::MergeInitRecord record;
    record.mergeType = 2;
    record.userId = "u1";
    record.userName = "User One";
    record.appId = "1234";
    record.appKey = appKey;
    return record;
}

// Makes the asynchronous init synchronous. It returns the code init answered with, or 999 if no
// answer came within 10 seconds.
int ZegoAdapterTest::Start(const VKLiveMerge::MergeInitRecord& record) {
    std::mutex mutex;
    std::condition_variable done;
    int result = 1;
    bool answered = false;
    adapter->init(record, [&](int code, std::string) {
        std::lock_guard<std::mutex> lock(mutex);
        result = code;
        answered = true;
        // Notified under the lock, so Start can't return and destroy the condition variable while
        // this call still uses it.
        done.notify_all();
    });
    // Locked after init and not before, because an answer given inside init on this thread would
    // otherwise block on the mutex.
    std::unique_lock<std::mutex> lock(mutex);
    done.wait_for(lock, std::chrono::seconds(10), [&] { return answered; });
    return answered ? result : 999;
}

VKLiveMerge::MergeRoomRecord ZegoAdapterTest::Room(const std::string& room, const std::string& user) {
    VKLiveMerge::MergeRoomRecord record;
    record.appId = "1234";
    record.roomId = room;
    record.userId = user;
    return record;
}

void ZegoAdapterTest::StartInRoom(const std::string& room) {
    ASSERT_EQ(Start(), 0);
    adapter->EnterRoom(Room(room), completions.Make("enter"));
    // Waits for the log's first entry, so this has to be the first use of the completions in a
    // test.
    ASSERT_TRUE(completions.WaitFor(1));
    ASSERT_TRUE(Hub().Drain());
    // The events of starting and entering are dropped, so the test sees those it causes itself.
    callback.Clear();
}

// Gives "id code", with the text added when it isn't empty. The name is left out as the caller
// asked for it.
std::vector<std::string> ZegoAdapterTest::Events(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& e : callback.EventsOf(name)) {
        out.push_back(e.id + " " + std::to_string(e.code) + (e.text.empty() ? "" : " " + e.text));
    }
    return out;
}

}  // namespace onair_test
