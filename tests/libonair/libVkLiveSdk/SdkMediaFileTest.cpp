// The core-library engine's media-file sharing: the open and close of a file as the engine's media device, its status
// callback, and the controls handed to the local engine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "libonair/LogCapture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

// Drives ShareMediaFile, CloseMediaFile and the media controls through SdkProbe while a
// RecordingLiveControl stands in as the local engine, and checks the answers against the calls the
// recorder noted. The fixture installs the engine before a test and takes it away afterwards. A
// successful open has to leave a link in the sdk's list, and the close has to take it out again;
// the list is read under its own lock. PtrText prints a pointer with "%p", so that a callback and
// its user data can be compared with arguments the recorder keeps as text.
std::string PtrText(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// What the status callback received.
struct StatusProbe {
    // Guards seen, which Fn fills and the test reads, so a status delivered on another thread
    // cannot race with the reading.
    std::mutex mutex;
    std::vector<std::string> seen;
    // Static, so it fits the plain function pointer the engine takes. userData has to be a live
    // StatusProbe and text must not be null, as neither is checked. State 3 with "playing" is kept
    // as "3:playing".
    static void Fn(int state, const char* text, void* userData) {
        auto* self = static_cast<StatusProbe*>(userData);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(std::to_string(state) + ":" + text);
    }
};

class SdkMediaFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLiveControl(engine);
        // Set directly, without running an initialisation; while it is false, open and close
        // answer 8000.
        sdk.m_initSdk = true;
    }
    void TearDown() override { SetLiveControl(nullptr); }
    // Finds the first link whose device carries this identifier, or null. Links without a device
    // are passed over. The shared pointer handed back keeps the link alive after the lock is gone.
    std::shared_ptr<StreamDeviceInfo> LinkOf(const std::string& id) {
        std::lock_guard<std::mutex> lock(sdk.m_vtSDInfoListLock);
        for (const auto& link : sdk.m_vtSDInfoList)
            if (link->device != nullptr && link->device->identifier == id) return link;
        return nullptr;
    }

    std::shared_ptr<RecordingLiveControl> engine = std::make_shared<RecordingLiveControl>();
    SdkProbe sdk;
};

TEST_F(SdkMediaFileTest, MissingNameAnswersMinusOneWithoutTheEngine) {
    // The cast gives both list entries one type; a bare nullptr beside "" would leave the loop's
    // list without a deducible type.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        LogCapture log;
        EXPECT_EQ(-1, sdk.ShareMediaFile(name, true, &StatusProbe::Fn, nullptr));
        EXPECT_EQ(-1, sdk.CloseMediaFile(name));
        // A null name has to be printed as '' just like an empty one.
        EXPECT_TRUE(log.Contains("open media file fn:''"));
        EXPECT_TRUE(log.Contains("close media file fn:''"));
        // Counted over both calls above: the open and the close share this text.
        EXPECT_EQ(2u, log.Count("open media file. filename invalid. fn:''"));
    }
    EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(SdkMediaFileTest, FileOpensAsTheMediaDeviceAndItsStatusReachesTheCallback) {
    LocalVideoInfo video;
    video.width = 640;
    video.height = 360;
    engine->SetVideoInfo(E_PushMediaFileStream, video);
    engine->SetAudioInfo(E_PushMediaFileStream, LocalAudioInfo{});
    StatusProbe probe;
    LogCapture log;
    ASSERT_EQ(0, sdk.ShareMediaFile("/media/movie.mp4", true, &StatusProbe::Fn, &probe));
    EXPECT_TRUE(log.Contains("open media file fn:'/media/movie.mp4'"));
    const auto opens = engine->CallsTo("openMediaFile");
    ASSERT_EQ(1u, opens.size());
    // The flag true is noted as "1". Equal pointer texts show that the caller's function and user
    // data reach the engine as they are, without a wrapper between.
    EXPECT_EQ((std::vector<std::string>{"/media/movie.mp4", "1",
                                        PtrText(reinterpret_cast<const void*>(&StatusProbe::Fn)), PtrText(&probe)}),
              opens[0].args);
    const auto link = LinkOf("/media/movie.mp4");
    ASSERT_NE(nullptr, link);
    // All three bits of 0xC1 (0x80, 0x40 and 0x01) must be set, whatever else is: 0x81 alone would
    // fail.
    EXPECT_EQ(0xC1u, link->device->kindBits & 0xC1u);

    engine->RaiseMediaFileStatus(3, "playing");
    engine->RaiseMediaFileStatus(5, "ended");
    // Has to come before the check, as a status still under way would be missing from seen.
    engine->Flush();
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        EXPECT_EQ((std::vector<std::string>{"3:playing", "5:ended"}), probe.seen);
    }

    EXPECT_EQ(9100, sdk.ShareMediaFile("/media/movie.mp4", false, nullptr, nullptr));  // already open
    EXPECT_EQ(0, sdk.CloseMediaFile("/media/movie.mp4"));
    EXPECT_EQ(1u, engine->CallsTo("closeMediaFile").size());
    // The link goes with the close, which is why the second close answers 9101 and not 0.
    EXPECT_EQ(nullptr, LinkOf("/media/movie.mp4"));
    EXPECT_EQ(9101, sdk.CloseMediaFile("/media/movie.mp4"));
}

TEST_F(SdkMediaFileTest, OpenAnswersTheDeviceRoutinesCode) {
    engine->SetResult("openMediaFile", -3);
    // The engine's -3 is not passed on; the caller gets 9102, and no link stays behind for the
    // failed open.
    EXPECT_EQ(9102, sdk.ShareMediaFile("bad.mp4", false, nullptr, nullptr));
    EXPECT_EQ(nullptr, LinkOf("bad.mp4"));
    sdk.m_initSdk = false;
    EXPECT_EQ(8000, sdk.ShareMediaFile("a.mp4", false, nullptr, nullptr));
    EXPECT_EQ(8000, sdk.CloseMediaFile("a.mp4"));
    // Still the one call from the failed open: the open refused with 8000 never got as far as the
    // engine.
    EXPECT_EQ(1u, engine->CallsTo("openMediaFile").size());
}

TEST_F(SdkMediaFileTest, ControlsForwardToTheEngineAndAnswerItsResult) {
    // The rows compare text, and std::to_string prints "1" for the int 1 and for true alike, so
    // the return types are pinned here. The calls inside decltype are not run.
    static_assert(std::is_same_v<decltype(sdk.SetMediaFilePosition(nullptr, 0)), int>);
    static_assert(std::is_same_v<decltype(sdk.SeekSharedMediaFile(0)), bool>);
    struct Row {
        const char* op;
        int scripted;
        // Turns the result into text, so int, bool and float controls fit one table.
        std::function<std::string(SdkProbe&)> call;
        std::vector<std::string> args;
        std::string answer;
        std::string withoutEngine;
    };
    // SetMediaFilePosition and SeekSharedMediaFile both end in seekMediaFile, and the file name
    // given to the first does not show in the arguments. Without an engine they differ: -1 from
    // the int one, 0 (false) from the bool one. Floats print with six decimals, so 0.5f is noted
    // as "0.500000" and a scripted 70 comes back as "70.000000".
    const std::vector<Row> rows = {
        {"seekMediaFile",
         1,
         [](SdkProbe& s) { return std::to_string(s.SetMediaFilePosition("ignored", 42)); },
         {"42"},
         "1",
         "-1"},
        {"seekMediaFile",
         0,
         [](SdkProbe& s) { return std::to_string(s.SetMediaFilePosition(nullptr, 7)); },
         {"7"},
         "0",
         "-1"},
        {"seekMediaFile", 1, [](SdkProbe& s) { return std::to_string(s.SeekSharedMediaFile(30)); }, {"30"}, "1", "0"},
        {"seekMediaFile", 0, [](SdkProbe& s) { return std::to_string(s.SeekSharedMediaFile(31)); }, {"31"}, "0", "0"},
        {"pauseMediaFile", 0, [](SdkProbe& s) { return std::to_string(s.PauseShareMediaFile()); }, {}, "0", "0"},
        {"resumeMediaFile", 1, [](SdkProbe& s) { return std::to_string(s.ResumeShareMediaFile()); }, {}, "1", "0"},
        {"getMediaFileBitrate",
         800,
         [](SdkProbe& s) { return std::to_string(s.GetMediaFileBitrate()); },
         {},
         "800",
         "-1"},
        {"getMediaFileDuration",
         90000,
         [](SdkProbe& s) { return std::to_string(s.GetMediaFileDuration()); },
         {},
         "90000",
         "-1"},
        {"getMediaFilePosition",
         1500,
         [](SdkProbe& s) { return std::to_string(s.GetMediaFilePosition()); },
         {},
         "1500",
         "-1"},
        {"setMediaFileVolume",
         1,
         [](SdkProbe& s) { return std::to_string(s.SetMediaFileVolume(0.5f)); },
         {"0.500000"},
         "1",
         "0"},
        {"getMediaFileVolume",
         70,
         [](SdkProbe& s) { return std::to_string(s.GetMediaFileVolume()); },
         {},
         "70.000000",
         "-1.000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op + (" -> " + row.answer));
        // The row before ended without an engine, so it is installed again; the cleared record
        // makes calls[0] this row's own.
        SetLiveControl(engine);
        engine->ClearCalls();
        engine->SetResult(row.op, row.scripted);
        EXPECT_EQ(row.answer, row.call(sdk));
        const auto calls = engine->Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(row.op, calls[0].op);
        EXPECT_EQ(row.args, calls[0].args);
        SetLiveControl(nullptr);
        EXPECT_EQ(row.withoutEngine, row.call(sdk));
    }
    sdk.EnableStreamRecord("s1", true);  // does nothing
    // The one call left is the last row's getMediaFileVolume, noted while the engine was
    // installed; the query made without an engine added none.
    EXPECT_TRUE(engine->Calls().size() == 1u);
}

}  // namespace
