// The media shares over the live-room fixture: addresses and local files (probed through the scripted media player's
// answers against the limits of a shared file), the media flow on the loopback platform and the share over the real
// audio/video service and the scripted media library, the microphone's muting and its restored volume, the progress
// timer on the manual clock, play, pause and seek, a player program's accompaniment and the volumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/MainWnd.h"
#include "src/Manager/LiveRoomShareFixture.h"
#include "src/Manager/MainWndOf.h"

namespace {

using liveroomtest::Answer;
using liveroomtest::Into;
using namespace liveroomtest;
using NS_VelkanliveSdk::VKLivePlayerDouble;

constexpr int kDuration = 10;

// A scripted probe answer: video of `width` x `height` at `fps` (0: audio only) and `kbps`.
VKLivePlayerDouble::OpenAnswer Probe(int width, int height, int fps, int kbps) {
    VKLivePlayerDouble::OpenAnswer answer;
    answer.found = true;
    answer.video.frameRate = fps;
    answer.video.width = width;
    answer.video.height = height;
    answer.video.bitRate = kbps;
    answer.audio.sampleRate = 44100;
    answer.audio.channels = 2;
    return answer;
}

class LiveRoomMediaShareTest : public LiveRoomShareFixture {
protected:
    // The room with its media side and the microphone "mic-1" open at `volume`.
    void RoomWithMic(int volume = 70) {
        ASSERT_NO_FATAL_FAILURE(RoomWithAv());
        Answer opened;
        Get<IAVService>()->OpenMic("mic-1", true, false, Into(opened));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return opened.calls > 0; }));
        ASSERT_EQ(opened.code, 0) << opened.text;
        mgr->Shares().SetMicVolume(volume, false);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == volume; }));
        sdk->ScriptResult("GetMediaFileDuration", kDuration);
        sdk->ScriptResult("GetMediaFilePosition", 0);
    }
    // A local file that exists (the media side checks that it does).
    std::string File(const std::string& name) { return tmp.Write(name, "media"); }
    bool Sharing() {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return Peer::MediaSharing(mgr) && !Peer::Busy(mgr);
        });
    }
    // Stops the running media share and waits for its answer.
    int StopMedia() {
        Answer stopped;
        mgr->Shares().ShareMediaFileOff(Into(stopped));
        EXPECT_TRUE(trdtest::PumpUntil([&] { return stopped.calls > 0; }));
        return stopped.code;
    }
    std::vector<std::string> SharedFiles() {
        std::vector<std::string> files;
        for (const auto& call : sdk->CallsOf("ShareMediaFile(")) files.push_back(call.text);
        return files;
    }
    std::string Text(const char* name) { return toolkit::test::TextUtf8(toolkit::test::Find(MainOf(mgr), name)); }
    bool Shown(const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(MainOf(mgr), name);
        return w && w->IsVisible();
    }
};

TEST_F(LiveRoomMediaShareTest, AnHttpsAddressIsPlayedAsGivenAndOverHttpOnlyWithTheSetting) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    const struct {
        std::string address;
        bool downgrade;
        std::string played;
    } rows[] = {
        {"https://media.example/a.mp4", false, "https://media.example/a.mp4"},
        {"https://media.example/a.mp4", true, "http://media.example/a.mp4"},
        {"http://media.example/b.mp4", false, "http://media.example/b.mp4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        Get<IConfig>()->GlobalStore()->SetString(RoomShares::kPlayHttpsAsHttpKey, row.downgrade ? "true" : "false");
        sdk->ClearCalls();
        server.ClearRequests();
        mgr->Shares().ShareMediaFile(row.address);
        ASSERT_TRUE(Sharing()) << log.All();
        EXPECT_EQ(FlowTypes(), std::vector<std::string>{"6"});
        EXPECT_EQ(SharedFiles(), std::vector<std::string>{"ShareMediaFile(" + row.played + ",false,fn)"});
        EXPECT_TRUE(sdk->PlayerOpens().empty()) << "an address is not probed";
        EXPECT_EQ(StopMedia(), 0);
    }
}

// The probe's answer decides: an unreadable file and one above the limits show their boxes and share nothing; an
// audio-only file shares whatever its bitrate; a path with a drive letter's colon is a local file.
TEST_F(LiveRoomMediaShareTest, TheProbeRefusesUnreadableAndTooLargeFilesAndSharesTheRest) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    const struct {
        std::string path;
        bool found;
        VKLivePlayerDouble::OpenAnswer answer;
        std::wstring box;
        std::wstring title;
    } rows[] = {
        {"missing.mp4", false, {}, L"无法解析当前文件", L"提示"},
        {"D:/media/clip.mp4", false, {}, L"无法解析当前文件", L"提示"},
        {"big.mp4", true, Probe(1920, 1080, 25, 800),
         L"您分享的文件分辨率或码率过高(分辨率为1920*1080,码率为800Kbps),可能出现卡顿,建议分辨率不高于720p(1280*720),"
         L"码率不高于2000Kbps.",
         L"提示"},
        {"fast.mp4", true, Probe(1280, 720, 25, 2500),
         L"您分享的文件分辨率或码率过高(分辨率为1280*720,码率为2500Kbps),可能出现卡顿,建议分辨率不高于720p(1280*720),"
         L"码率不高于2000Kbps.",
         L"提示"},
        {"song.mp3", true, Probe(0, 0, 0, 3000), L"", L""},
        {"lesson.mp4", true, Probe(1280, 720, 25, 1500), L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const std::string path = row.path.find(':') != std::string::npos ? row.path : File(row.path);
        sdk->ScriptPlayerOpen(row.answer);
        sdk->ClearCalls();
        server.ClearRequests();
        boxTexts.clear();
        boxTitles.clear();
        if (!row.box.empty()) AnswerBox(1);
        const size_t probes = sdk->PlayerOpens().size();
        mgr->Shares().ShareMediaFile(path);
        ASSERT_EQ(sdk->PlayerOpens().size(), probes + 1);
        EXPECT_EQ(sdk->PlayerOpens().back(), path);
        EXPECT_EQ(sdk->LivePlayers().size(), 0u) << "the probe's player is destroyed";
        if (row.box.empty()) {
            ASSERT_TRUE(Sharing());
            EXPECT_EQ(SharedFiles(), std::vector<std::string>{"ShareMediaFile(" + path + ",false,fn)"});
            EXPECT_TRUE(boxTexts.empty());
            EXPECT_EQ(StopMedia(), 0);
        } else {
            EXPECT_EQ(boxTexts, std::vector<std::wstring>{row.box});
            EXPECT_EQ(boxTitles, std::vector<std::wstring>{row.title});
            Turns();
            EXPECT_EQ(Requests(kFlowOpenPath), 0u);
            EXPECT_FALSE(Peer::Busy(mgr));
        }
    }
}

TEST_F(LiveRoomMediaShareTest, AFailedMediaOpenClosesTheFlowAndShowsItsBox) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    sdk->ScriptPlayerOpen(Probe(0, 0, 0, 128));
    sdk->ScriptResult("ShareMediaFile", 5);
    AnswerBox(1);
    mgr->Shares().ShareMediaFile(File("song.mp3"));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return !boxTexts.empty() && !Peer::Busy(mgr) && Requests(kFlowClosePath) == 1;
    }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"分享媒体文件失败"});
    EXPECT_EQ(ShareRequests(), (std::vector<std::string>{"flowOpen.do", "flowClose.do"}));
    EXPECT_FALSE(Peer::MediaSharing(mgr));
    EXPECT_EQ(Peer::MediaProgressTimer(mgr), 0u);
    EXPECT_EQ(sdk->MicVolume("mic-1"), 70) << "the microphone was not touched";
}

// A share mutes the microphone; its timer shows the position every 500 ms and ends the share at the duration, and the
// microphone gets its volume back, unless the user set one meanwhile.
TEST_F(LiveRoomMediaShareTest, TheShareMutesTheMicrophoneShowsItsProgressAndEndsAtTheDuration) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    sdk->ScriptPlayerOpen(Probe(0, 0, 0, 128));
    for (bool userSetVolume : {false, true}) {
        SCOPED_TRACE(userSetVolume);
        mgr->Shares().SetMicVolume(70, false);
        server.ClearRequests();
        sdk->ScriptResult("GetMediaFilePosition", 0);
        mgr->Shares().ShareMediaFile(File("song.mp3"));
        ASSERT_TRUE(Sharing());
        EXPECT_EQ(Peer::LastMicVol(mgr), 70);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == 0; }));
        EXPECT_TRUE(Shown("btn_mic_tip"));
        EXPECT_EQ(ShareButtonState("btn_share_media"), 1);
        // The one progress timer: the media item's open event finds it running and starts none.
        const uint64_t timer = Peer::MediaProgressTimer(mgr);
        ASSERT_NE(timer, 0u);
        Peer::StartMediaTimer(mgr);
        EXPECT_EQ(Peer::MediaProgressTimer(mgr), timer);

        const int position = userSetVolume ? 6 : 4;
        const std::string shown = "   0:0" + std::to_string(position);
        sdk->ScriptResult("GetMediaFilePosition", position);
        clock->Advance(499);
        Turns();
        EXPECT_NE(Text("play_pos"), shown);
        clock->Advance(1);
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return Text("play_pos") == shown;
        }));
        if (userSetVolume) mgr->Shares().SetMicVolume(40, true);

        sdk->ScriptResult("GetMediaFilePosition", kDuration);
        clock->Advance(500);
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::MediaSharing(mgr) && !Peer::Busy(mgr);
        }));
        EXPECT_EQ(Peer::MediaProgressTimer(mgr), 0u);
        EXPECT_EQ(av->GetShareState(true), 0);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kFlowClosePath) == 1; }));
        const int restored = userSetVolume ? 40 : 70;
        ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == restored; }));
        Turns();
        EXPECT_EQ(sdk->MicVolume("mic-1"), restored);
        Peer::ControlByUI(mgr) = false;
    }
}

TEST_F(LiveRoomMediaShareTest, StoppingTheShareRestoresTheMicrophoneAndStopsTheAuxStream) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic(55));
    sdk->ScriptPlayerOpen(Probe(1280, 720, 25, 900));
    mgr->Shares().ShareMediaFile(File("lesson.mp4"));
    ASSERT_TRUE(Sharing());
    Peer::PushMedia(mgr) = true;
    server.ClearRequests();
    EXPECT_EQ(StopMedia(), 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kStopAuxPath) == 1; }));
    EXPECT_EQ(ShareRequests(), (std::vector<std::string>{"flowClose.do", "stopAuxStream.do"}));
    EXPECT_FALSE(Peer::MediaSharing(mgr));
    EXPECT_FALSE(Peer::PushMedia(mgr));
    EXPECT_EQ(ShareButtonState("btn_share_media"), -1);
    EXPECT_EQ(av->GetShareState(true), 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == 55; }));
    // No room or a busy controller: (1, "") without a request.
    Peer::Busy(mgr) = true;
    Answer busy;
    mgr->Shares().ShareMediaFileOff(Into(busy));
    EXPECT_EQ(busy.code, 1);
    Peer::Busy(mgr) = false;
    LeaveParsedRoom();
    Answer noRoom;
    mgr->Shares().ShareMediaFileOff(Into(noRoom));
    EXPECT_EQ(noRoom.code, 1);
    Turns();
    EXPECT_EQ(Requests(kFlowClosePath), 1u);
}

// Play needs a paused file or a running push; pause needs a playing, pushed file; seek passes the low 32 bits.
TEST_F(LiveRoomMediaShareTest, PlayPauseAndSeekFollowTheShareState) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    sdk->ScriptPlayerOpen(Probe(0, 0, 0, 128));
    const std::string file = File("song.mp3");
    mgr->Shares().ShareMediaFile(file);
    ASSERT_TRUE(Sharing());
    const struct {
        int command;
        int state;
        bool pushed;
        bool result;
        std::wstring box;
        const char* sdkCall;  // the library's call it makes, or null
    } rows[] = {
        {0, 1, false, false, L"正在暂停中，请稍候再试", nullptr},
        {0, 2, false, true, L"", "ResumeShareMediaFile"},
        {1, 1, false, false, L"", nullptr},
        {1, 2, true, false, L"", nullptr},
        {1, 1, true, true, L"", "PauseShareMediaFile"},
        {7, 1, true, true, L"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "command " << row.command << " state " << row.state);
        Peer::MediaShareState(mgr) = row.state;
        Peer::PushMedia(mgr) = row.pushed;
        sdk->WaitIdle();
        sdk->ClearCalls();
        boxTexts.clear();
        if (!row.box.empty()) AnswerBox(1);
        EXPECT_EQ(mgr->Shares().ShareMediaControl(row.command, 0), row.result);
        EXPECT_EQ(boxTexts, row.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.box});
        Turns();
        for (const char* op : {"ResumeShareMediaFile", "PauseShareMediaFile"}) {
            EXPECT_EQ(SdkCount(op), row.sdkCall && std::string(row.sdkCall) == op ? 1u : 0u) << op;
        }
    }
    sdk->ClearCalls();
    EXPECT_TRUE(mgr->Shares().ShareMediaControl(2, (int64_t{1} << 32) + 42));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount("SetMediaFilePosition") == 1; }));
    EXPECT_EQ(sdk->CallsOf("SetMediaFilePosition(")[0].text, "SetMediaFilePosition(" + file + ",42)");
    EXPECT_TRUE(log.Contains("ShareMediaControl cmd_pause:1,1!")) << log.All();
}

// The player program's sound: the media side starts the program and opens the accompaniment, the microphone is muted
// and the user told; the stop restores the microphone. A missing program shows its box.
TEST_F(LiveRoomMediaShareTest, TheAccompanimentOpensMutesAndClosesWithTheVolumeRule) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic(65));
    AnswerBox(1);
    mgr->Shares().ShareMediaProcess("/bin/true");
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return !boxTexts.empty();
    }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"当前分享音乐是通过录入系统声音实现"});
    EXPECT_EQ(av->GetShareState(false), 64);
    EXPECT_EQ(Peer::LastMicVol(mgr), 65);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == 0; }));
    EXPECT_EQ(ShareButtonState("btn_share_media"), 1);
    EXPECT_TRUE(log.Contains("ShareMedia OpenAppAccompany code:0")) << log.All();

    Answer closed;
    mgr->Shares().ShareMediaProcessOff(Into(closed));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return closed.calls > 0; }));
    EXPECT_EQ(closed.code, 0);
    EXPECT_EQ(av->GetShareState(false), 0);
    EXPECT_EQ(ShareButtonState("btn_share_media"), -1);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->MicVolume("mic-1") == 65; }));

    // Nothing to close: answered at once.
    Answer nothing;
    mgr->Shares().ShareMediaProcessOff(Into(nothing));
    EXPECT_EQ(nothing.calls, 1);
    EXPECT_EQ(nothing.code, 0);

    boxTexts.clear();
    AnswerBox(1);
    mgr->Shares().ShareMediaProcess(tmp.Path() + "/no-player");
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return !boxTexts.empty();
    }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"分享音乐失败"});
    EXPECT_EQ(av->GetShareState(false), 0);
}

TEST_F(LiveRoomMediaShareTest, VolumesAreSetReadBackAndTheUsersChoiceIsKept) {
    ASSERT_NO_FATAL_FAILURE(RoomWithMic());
    // The media side sets a volume in a later turn of its own thread.
    auto readsBack = [this](int volume) {
        return trdtest::PumpUntil([&] { return mgr->Shares().GetMicVolume() == volume; });
    };
    mgr->Shares().SetMicVolume(37, true);
    EXPECT_TRUE(readsBack(37));
    EXPECT_TRUE(Peer::ControlByUI(mgr));
    EXPECT_FALSE(Shown("btn_mic_tip"));
    mgr->Shares().SetMicVolume(0, false);
    EXPECT_TRUE(readsBack(0));
    EXPECT_FALSE(Peer::ControlByUI(mgr));
    EXPECT_TRUE(Shown("btn_mic_tip"));
    mgr->Shares().SetMicVolume(50, false);
    EXPECT_TRUE(readsBack(50));
    mgr->Shares().SetMicVolume(-5, true);
    EXPECT_TRUE(readsBack(0)) << "a negative volume is silence";
    EXPECT_TRUE(log.Contains("m_bControlByUI :1")) << log.All();

    mgr->Shares().SetSpeakerVolume(30);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return SdkCount("SetPullStreamVolume") == 1; }));
    EXPECT_EQ(sdk->CallsOf("SetPullStreamVolume(").back().text, "SetPullStreamVolume(3000)");
    sdk->ScriptDouble("GetPullStreamVolume", 55);
    EXPECT_EQ(mgr->Shares().GetSpeakerVolume(), 55);
}

}  // namespace
