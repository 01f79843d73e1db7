// The service's media-file share: the refusals, the open's state and duration, a close right after the open, the
// close's event and push state, a close the SDK answers 9151 (file in use) that keeps the file for a second close,
// the pause's completion on the calling thread before it returns, and resume, seek and progress.
#include "src/Service/AV/AVShareFixture.h"
#include "support/TempDir.h"

namespace avtest {
namespace {

struct MediaResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    int64_t value = -1;
};

class MediaShareTest : public ShareTest {
protected:
    // The callback keeps a reference to `r`, so the record must outlive the completion. The note
    // puts the code into `order`, for example "media:0", where its place among the events can be
    // checked.
    MediaCallback Media(MediaResult& r) {
        return [this, &r](int code, std::string text, int64_t value) {
            Note("media:" + std::to_string(code));
            ++r.calls;
            r.code = code;
            r.text = std::move(text);
            r.value = value;
        };
    }
    // Leaves traces that callers must allow for: "media:0" in `order` and one "OpenMediaShare"
    // among the manager's operations.
    void MediaOpen() {
        MediaResult r;
        av->OpenMediaShare(file, false, Media(r));
        ASSERT_TRUE(Wait(r));
        ASSERT_EQ(r.code, 0) << r.text;
        ASSERT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);
    }
    // Declared before `file`, whose initialiser writes into this directory. The file has to exist
    // because an open that does not skip the check refuses a missing path.
    vktest::TempDir dir{"mediashare"};
    std::string file = dir.Write("clip one;2.mp4", "not really a film");
};

TEST_F(MediaShareTest, RefusalsAnswerAtOnceWithValueZeroAndLeaveTheManagerAlone) {
    // Another share open.
    RegionShared();
    MediaResult overScreen;
    // No `Wait` follows: the refusal must have completed by the time the call returns.
    av->OpenMediaShare(file, false, Media(overScreen));
    EXPECT_EQ(overScreen.calls, 1);
    EXPECT_EQ(overScreen.code, -1);
    EXPECT_EQ(overScreen.text, "share has opened");
    EXPECT_EQ(overScreen.value, 0);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_REGION_SCREEN_OK);
    Result close;
    av->CloseScreenshare(Into(close));
    ASSERT_TRUE(Wait(close));
    // The region share has already used the manager, so later counts are taken relative to this
    // one.
    const size_t asked = mgr.Ops().size();

    // A missing file, its check not skipped.
    MediaResult missing;
    av->OpenMediaShare(dir.File("gone.mp4"), false, Media(missing));
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.text, "media file not existed");
    EXPECT_EQ(missing.value, 0);

    // An open in flight.
    mgr.hold = true;
    MediaResult first, second;
    av->OpenMediaShare(file, false, Media(first));
    av->OpenMediaShare(file, false, Media(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, -9999);
    EXPECT_EQ(second.text, "shareMedia is blocking");
    EXPECT_EQ(second.value, 0);
    ASSERT_TRUE(Asked(asked + 1));
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(first));
    Settle();
    // One more operation than before, the first open's: neither the missing file nor the blocked
    // second open reached the manager.
    EXPECT_EQ(mgr.Ops().size(), asked + 1);

    // No media share open: nothing to close.
    Result closeMedia;
    // This close ends the share that `first` opened, so that the next close finds nothing open.
    av->CloseMediaShare(Into(closeMedia));
    ASSERT_TRUE(Wait(closeMedia));
    EXPECT_EQ(closeMedia.code, 0);
    Result none;
    av->CloseMediaShare(Into(none));
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.code, -1);
    EXPECT_EQ(none.text, "media share not opened");
}

TEST_F(MediaShareTest, AnOpenSetsTheStateWithTheDurationAndFiresNothingSkippingTheCheckReachesTheManager) {
    mgr.mediaValue = 2;
    MediaResult r;
    av->OpenMediaShare(file, false, Media(r));
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);
    // Only the completion was noted. An event fired by the open would stand here as a further
    // entry.
    EXPECT_EQ(order, (std::vector<std::string>{"media:0"}));
    Result close;
    av->CloseMediaShare(Into(close));
    ASSERT_TRUE(Wait(close));

    // Skipped check: the manager decides, and its failure leaves nothing shared.
    const std::string gone = dir.File("gone.mp4");
    mgr.code = 9150;
    MediaResult skipped;
    av->OpenMediaShare(gone, true, Media(skipped));
    ASSERT_TRUE(Wait(skipped));
    EXPECT_EQ(skipped.code, 9150);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    // The middle, empty id belongs to the close. The last one shows that the missing path did
    // reach the manager when the check was skipped.
    EXPECT_EQ(mgr.Ids(), (std::vector<std::string>{file + "|1", "", gone + "|1"}));
}

TEST_F(MediaShareTest, ACloseRightAfterTheOpenCompletesOnceAfterItWithTheClosesResult) {
    mgr.hold = true;
    MediaResult open;
    av->OpenMediaShare(file, false, Media(open));
    Result close;
    // Called while the open is still unanswered, so the close has to wait for it.
    av->CloseMediaShare(Plain(close));
    ASSERT_TRUE(Asked(1));
    Advance(100);
    EXPECT_EQ(close.calls, 0);
    // Answers the open only. Holding stays on, so the close will be held as well and needs its own
    // release below.
    ASSERT_TRUE(mgr.Release());
    ASSERT_TRUE(Wait(open));
    // Set after the open has completed, so this text can only come from the close.
    mgr.text = "closed it";
    // The clock is manual, so a waiting close sees time pass only through `Advance`. The loop
    // gives it at most 40 steps of 50 ms, 2000 ms in all.
    for (int i = 0; i < 40 && mgr.Ops().size() < 2; ++i) Advance(50);
    ASSERT_TRUE(Asked(2));
    ASSERT_TRUE(mgr.Release(/*stopHolding=*/true));
    ASSERT_TRUE(Wait(close));
    // Gives a wrongly repeated completion the time to show up before the count is checked.
    Advance(200);
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(close.text, "closed it");
    EXPECT_EQ(order, (std::vector<std::string>{"media:0", "closed:256", "done:0"}));
}

TEST_F(MediaShareTest, ACloseFiresClosedFirstAndStopsThePushFileInUseKeepsTheFileForASecondClose) {
    MediaOpen();
    av->SetSecondPushState(AVCAMERA_PUSH_START);
    // Drops the "media:0" left by the open, so the sequence below starts with the first close.
    order.clear();
    mgr.code = 9151;
    mgr.text = "close media file error ,media file is using...";
    Result busy;
    av->CloseMediaShare(Plain(busy));
    ASSERT_TRUE(Wait(busy));
    EXPECT_EQ(busy.code, 9151);
    EXPECT_EQ(busy.text, mgr.text);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);
    EXPECT_EQ(av->GetSharePushState(), AVCAMERA_PUSH_START);

    mgr.code = 0;
    Result close;
    av->CloseMediaShare(Plain(close));
    ASSERT_TRUE(Wait(close));
    EXPECT_EQ(close.code, 0);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_EXIT_OK);
    EXPECT_EQ(av->GetSharePushState(), AVCAMERA_PUSH_STOP);
    // The refused close has no closed event before its "done:9151"; the successful one fires the
    // event before it completes.
    EXPECT_EQ(order, (std::vector<std::string>{"done:9151", "closed:256", "done:0"}));
    EXPECT_EQ(mgr.Ops(), (std::vector<std::string>{"OpenMediaShare", "CloseMediaShare", "CloseMediaShare"}));
}

TEST_F(MediaShareTest, PauseCompletesOnTheCallingThreadBeforeItReturnsALateAnswerOnTheUiThread) {
    MediaOpen();
    mgr.code = 1;
    mgr.text = "Pause media file";
    Result paused;
    av->PauseMediaShare(Into(paused));
    // Checked without pumping: a completion merely posted to the UI thread would still be
    // outstanding here.
    EXPECT_EQ(paused.calls, 1);
    EXPECT_EQ(paused.code, 1);
    EXPECT_EQ(paused.text, "Pause media file");
    EXPECT_EQ(paused.thread, uiThread);

    mgr.hold = true;
    Result late;
    av->PauseMediaShare(Into(late));
    EXPECT_EQ(late.calls, 0);
    // There is no wait for the request first, so the pause must already have reached the manager
    // when the call returned.
    ASSERT_TRUE(mgr.Release());
    ASSERT_TRUE(Wait(late));
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.thread, uiThread);
    EXPECT_EQ(av->GetShareState(true), AV_SHARE_MEDIA_FILE_OK);
}

// Before Start there is no device manager: the pause still answers, before it returns, instead of never.
TEST_F(AVServiceTest, PauseWithoutADeviceManagerAnswersNotImplBeforeItReturns) {
    ASSERT_EQ(av->CurrentDeviceMgr(), nullptr);
    Result paused;
    av->PauseMediaShare(Into(paused));
    EXPECT_EQ(paused.calls, 1);
    EXPECT_EQ(paused.code, 9102);
    EXPECT_EQ(paused.text, "not impl");
    EXPECT_EQ(paused.thread, uiThread);
}

TEST_F(MediaShareTest, ResumeAndSeekAskTheManagerProgressAsksTheSdkOnTheAvThread) {
    // No media share is opened in this test: resume and seek are passed on to the manager all the
    // same.
    mgr.code = 0;
    EXPECT_TRUE(av->PlayMediaShare());
    EXPECT_TRUE(av->SetMediaSharePos(42));
    mgr.code = 5;
    // A code other than 0 turns into false, yet the position was still passed on, as the "7" below
    // shows.
    EXPECT_FALSE(av->SetMediaSharePos(7));
    EXPECT_EQ(mgr.Ids(), (std::vector<std::string>{"", "42", "7"}));

    // Clears earlier calls so that the count of 3 below covers the progress queries alone.
    sdk->ClearCalls();
    sdk->ScriptResult("GetMediaFilePosition", 3);
    sdk->ScriptResult("GetMediaFileDuration", 9);
    int position = -1;
    int duration = -1;
    EXPECT_TRUE(av->GetMediaShareProgress(&position, &duration));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(duration, 9);
    position = -1;
    // A null duration skips that query: two calls from the first request and one from this make 3.
    EXPECT_TRUE(av->GetMediaShareProgress(&position, nullptr));
    EXPECT_EQ(position, 3);
    const auto calls = sdk->CallRecords();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(sdk->CallsOf("GetMediaFileDuration").size(), 1u);
    for (const auto& call : calls) EXPECT_EQ(call.thread, avThread) << call.text;
}

}  // namespace
}  // namespace avtest
