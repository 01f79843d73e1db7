// The handle table: adding, removing and the routing of callback registrations, over handle doubles.
#include <gtest/gtest.h>

#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/tIAudioHandle.h"
#include "avmanager/avhandle/tIVideoHandle.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/avhandle/HandleDoubles.h"

using avmanager::AVDeviceEntry;
using avmanager::AVHandle;
using avmanager::AVHandleCallback;
using onair_test::HandleCalls;
using onair_test::LogCapture;

namespace {

// Drives the handle table with doubles in place of the engine's handles. The fixture gives
// AVHandle a factory that makes a double for a device kind and passes it the shared call record,
// so tests can add, look up and remove devices and then compare the counters, the table and the
// log. The last test leaves the doubles aside and asks the engine's own factory which handle
// belongs to each kind.
class AVHandleTest : public ::testing::Test {
protected:
    AVDeviceEntry* Device(int kind) {
        devices_.push_back(std::make_unique<AVDeviceEntry>());
        devices_.back()->kind = kind;
        return devices_.back().get();
    }

    HandleCalls calls_;
    // The factory hands out a pointer to calls_, so that member is declared first and outlives the
    // table and the handles in it.
    AVHandle handles_{[this](int kind) { return onair_test::MakeDouble(&calls_, kind); }};
    std::vector<std::unique_ptr<AVDeviceEntry>> devices_;
};

TEST_F(AVHandleTest, CallbacksAreRoutedByDeviceKindAndType) {
    for (int kind : {1, 2, 4, 8, 16, 32}) ASSERT_TRUE(handles_.addDevice(Device(kind)));
    struct Case {
        int kind;
        int type;
        bool result;
        const char* lands;  // "audio", "video", "pretreatment" or none
    };
    // For kinds 4, 8 and 16, type 2 lands as a video callback and type 3 as a pretreatment one.
    // Kinds 1 and 2 take the types tried here as audio whatever the number. Kind 32 sends type 1
    // to audio and type 2 to video but refuses 3.
    const Case cases[] = {
        {4, 1, false, nullptr},        {4, 2, true, "video"},   {4, 3, true, "pretreatment"}, {8, 2, true, "video"},
        {16, 3, true, "pretreatment"}, {16, 4, false, nullptr}, {32, 1, true, "audio"},       {32, 2, true, "video"},
        {32, 3, false, nullptr},       {1, 1, true, "audio"},   {1, 3, true, "audio"},        {2, 2, true, "audio"},
        {64, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        {
            // The record is shared by all cases, so it is emptied first; whatever is found
            // afterwards came from this one registration.
            std::lock_guard<std::mutex> lock(calls_.mutex);
            calls_.audioCallbacks.clear();
            calls_.videoCallbacks.clear();
            calls_.pretreatmentCallbacks.clear();
        }
        LogCapture log;
        EXPECT_EQ(handles_.addDeviceCallback(AVHandleCallback{c.kind, c.type, nullptr, nullptr}), c.result)
            << c.kind << "/" << c.type;
        const std::string lands = !calls_.audioCallbacks.empty()          ? "audio"
                                  : !calls_.videoCallbacks.empty()        ? "video"
                                  : !calls_.pretreatmentCallbacks.empty() ? "pretreatment"
                                                                          : "";
        EXPECT_EQ(lands, c.lands != nullptr ? c.lands : "") << c.kind << "/" << c.type;
        // Kind 64 is not in the table and gets a line of its own. The usual line appears for the
        // other kinds even when the handle then refuses the type, as with kind 4 and type 1.
        const std::string line =
            c.kind == 64 ? "invalid device for add cb - devType:64 cbType:2"
                         : "add device cb - devType:" + std::to_string(c.kind) + " cbType:" + std::to_string(c.type);
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

TEST_F(AVHandleTest, AddingAnUnknownOrOpenKindFailsAndKeepsTheTable) {
    LogCapture log;
    EXPECT_FALSE(handles_.addDevice(Device(64)));
    EXPECT_TRUE(log.Contains("[INFO] add device - type:64 fail!"));

    ASSERT_TRUE(handles_.addDevice(Device(4)));
    EXPECT_TRUE(log.Contains("add device - type:4 success!"));
    auto first = handles_.getHandle(4);
    EXPECT_FALSE(handles_.addDevice(Device(4)));
    EXPECT_EQ(log.Count("add device - type:4 fail!"), 1u);
    EXPECT_EQ(handles_.getHandle(4), first);
    // A single init in all: neither the unknown kind nor the second device of kind 4 got as far as
    // initialising a handle.
    EXPECT_EQ(calls_.init, 1);
}

TEST_F(AVHandleTest, AFailedInitLeavesNoHandleAndUndoesAnAudioHandle) {
    calls_.initSucceeds = false;
    LogCapture log;
    EXPECT_FALSE(handles_.addDevice(Device(1)));
    EXPECT_EQ(calls_.uninit, 1) << "the audio handle is undone";
    EXPECT_FALSE(handles_.addDevice(Device(8)));
    EXPECT_EQ(calls_.uninit, 1) << "a video handle is only dropped";
    EXPECT_EQ(handles_.getHandle(1), nullptr);
    EXPECT_EQ(handles_.getHandle(8), nullptr);
    // Counts the doubles that still exist; 0 shows that nobody holds on to either failed handle.
    EXPECT_EQ(calls_.alive.load(), 0);
    EXPECT_EQ(log.Count("add device - type:1 fail!") + log.Count("add device - type:8 fail!"), 2u);
}

TEST_F(AVHandleTest, RemovingStopsTheHandleWhichLivesWhileACallerSharesIt) {
    ASSERT_TRUE(handles_.addDevice(Device(16)));
    std::shared_ptr<avmanager::tHandle> held = handles_.getHandle(16);
    LogCapture log;
    handles_.removeDevice(16);
    // Removal stops the handle at once, even though it is still shared. A caller that kept the
    // pointer may go on calling it but has a stopped handle.
    EXPECT_EQ(calls_.uninit, 1);
    EXPECT_EQ(handles_.getHandle(16), nullptr);
    EXPECT_EQ(calls_.alive.load(), 1) << "the caller's handle stays alive";
    EXPECT_EQ(held->category(), avmanager::kCategoryVideo);
    held.reset();
    EXPECT_EQ(calls_.alive.load(), 0);
    EXPECT_TRUE(log.Contains("[WARN] remove device - type:16"));
    EXPECT_TRUE(log.Contains("[WARN] remove device - type:16  #finish."));

    // The earlier lines are dropped so that the second removal can be shown to log exactly one
    // line.
    log.Clear();
    handles_.removeDevice(16);
    EXPECT_EQ(calls_.uninit, 1) << "a closed kind changes nothing";
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("[WARN] invalid device for remove! - type:16"));
}

TEST_F(AVHandleTest, TheEngineMakesTheHandleOfEachDeviceKind) {
    struct Case {
        int kind;
        int category;
        bool audio;
        bool video;
    };
    for (const Case c :
         {Case{4, avmanager::kCategoryVideo, false, true}, Case{8, avmanager::kCategoryVideo, false, true},
          Case{16, avmanager::kCategoryVideo, false, true}, Case{1, avmanager::kCategoryAudio, true, false},
          Case{2, avmanager::kCategoryAudio, true, false}, Case{32, avmanager::kCategoryMedia, true, true}}) {
        // The factory is static and needs no table. The casts below show that a media handle
        // offers both the audio and the video interface, while the others offer just one.
        auto handle = AVHandle::MakeEngineHandle(c.kind);
        ASSERT_NE(handle, nullptr) << c.kind;
        EXPECT_EQ(handle->category(), c.category) << c.kind;
        EXPECT_EQ(dynamic_cast<avmanager::tIAudioHandle*>(handle.get()) != nullptr, c.audio) << c.kind;
        EXPECT_EQ(dynamic_cast<avmanager::tIVideoHandle*>(handle.get()) != nullptr, c.video) << c.kind;
    }
    // Kinds are single bits: 3 would be 1 and 2 together, and such a combination gets no handle,
    // just like 0 or the unknown 64.
    for (int kind : {0, 3, 64}) EXPECT_EQ(AVHandle::MakeEngineHandle(kind), nullptr) << kind;
}

}  // namespace
