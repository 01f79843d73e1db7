// Detaching the IM receiver while the IM SDK's thread is inside a call to it: setIMCallback returns only after that
// call, so the caller may delete the receiver at once; a receiver that detaches itself from inside a call does not
// wait for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "im/ImHub.h"
#include "libim/TXIM.h"
#include "libonair/ImTestSupport.h"

namespace {

constexpr char kPrefix[] = "biz_";

// A receiver whose text calls wait at a gate; it notes when a call has entered and when it has returned.
class GatedReceiver : public onair_test::RecordingReceiver {
public:
    void onTextMsg(const IMSender& sender, const char* text) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
        }
        if (onEntered) onEntered();
        RecordingReceiver::onTextMsg(sender, text);
        returned_ = true;
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool Returned() const { return returned_.load(); }
    // Runs inside the call, after the gate opened.
    std::function<void()> onEntered;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    std::atomic<bool> returned_{false};
};

class IMReceiverDetachTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub().Reset();
        IMManager::setIMCallback(nullptr);
        ASSERT_EQ(0, m()->init("1400000001", "", nullptr, nullptr, nullptr, nullptr, "/tmp/imlog", kPrefix));
        IMManager::setIMCallback(&starter_);
        m()->login(onair_test::LoginInfo("biz_me"));
        m()->EntryChatGroup("room");
        ASSERT_TRUE(m()->WaitEntryThreads(10'000));
        ASSERT_TRUE(hub().Drain());
        ASSERT_EQ(2u, starter_.Take().size());
    }
    void TearDown() override {
        IMManager::setIMCallback(nullptr);
        IMManagerTestAccess::SetEntryTime(m(), 0);
        m()->Uninit();  // joins the entry thread, so none outlives the suite
        hub().Reset();
    }
    static im::ImHub& hub() { return im::ImHub::Instance(); }
    static TXIM* m() { return static_cast<TXIM*>(IMManager::getInstance()); }
    static void InjectText() {
        hub().InjectMessages(
            "[{\"message_elem_array\":[{\"elem_type\":0,\"text_elem_content\":\"t\"}],\"message_sender\":\"biz_p\","
            "\"message_server_time\":1,\"message_conv_id\":\"biz_room\",\"message_conv_type\":2,"
            "\"message_is_read\":true}]");
    }

    onair_test::RecordingReceiver starter_;
};

TEST_F(IMReceiverDetachTest, DetachReturnsOnlyAfterTheRunningCallEnds) {
    auto receiver = std::make_unique<GatedReceiver>();
    IMManager::setIMCallback(receiver.get());
    InjectText();
    ASSERT_TRUE(receiver->WaitEntered());

    std::mutex mutex;
    std::condition_variable changed;
    bool detached = false;
    bool callEndedFirst = false;
    std::thread detacher([&] {
        IMManager::setIMCallback(nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        callEndedFirst = receiver->Returned();
        detached = true;
        changed.notify_all();
    });
    {
        // While the call is held the detach must not come back; give it a moment to show it would.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return detached; }));
    }
    receiver->Open();
    detacher.join();
    EXPECT_TRUE(callEndedFirst);
    receiver.reset();  // safe now: nothing can call it any more
    ASSERT_TRUE(hub().Drain());
}

TEST_F(IMReceiverDetachTest, AReceiverDetachingItselfInsideACallDoesNotWaitForItself) {
    GatedReceiver receiver;
    receiver.onEntered = [] { IMManager::setIMCallback(nullptr); };
    IMManager::setIMCallback(&receiver);
    receiver.Open();
    InjectText();
    ASSERT_TRUE(hub().Drain());
    EXPECT_TRUE(receiver.Returned());
    InjectText();
    ASSERT_TRUE(hub().Drain());
    EXPECT_EQ(1u, receiver.Take().size());
}

TEST_F(IMReceiverDetachTest, ReplacingReceiversWhileMessagesFlowNeverCallsADeletedOne) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 300; ++i) InjectText();
        done = true;
    });
    while (!done) {
        auto receiver = std::make_unique<onair_test::RecordingReceiver>();
        IMManager::setIMCallback(receiver.get());
        std::this_thread::yield();
        IMManager::setIMCallback(nullptr);
        receiver.reset();
    }
    sender.join();
    ASSERT_TRUE(hub().Drain());
}

}  // namespace
