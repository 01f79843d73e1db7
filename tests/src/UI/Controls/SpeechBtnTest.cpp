// The microphone button: click toggle, push-to-talk while F2 is held (through the thread key hook), the two
// triggers excluding each other, CloseSpeech, painting by state, and which button the key drives.
#include "InputControlsFixture.h"
#include "UI/Controls/EventCloseSpeech.h"
#include "UI/Controls/EventOpenSpeech.h"
#include "toolkit/SRichEdit.h"

namespace inputctl {
namespace {

// Drives a speech button in a host window and compares the ordered log of its open and close
// events with what is expected. Make builds the window, finds the button and subscribes two
// handlers that append to events_; the tests then send mouse and key input and read the log along
// with the button's own flags. An open entry carries the event's iData, 0 after a click and 1
// after F2. Buttons made in the same test share the log, so a test clears it between phases or
// looks only at its last entry.
class SpeechBtnTest : public InputControlsFixture {
protected:
    toolkit::SpeechBtn* Make(toolkit::SHostWnd** hostOut = nullptr) {
        auto* host = Host(R"(<speechbtn name="mic" pos="10,10,@40,@40" skin="skin_face"/>)", CSize(200, 100));
        if (!host) return nullptr;
        // The host is handed out before the button is looked up, so it can be set even when Make
        // answers null; callers check the button.
        if (hostOut) *hostOut = host;
        auto* btn = Find<toolkit::SpeechBtn>(host, "mic");
        if (!btn) return nullptr;
        btn->SubscribeEvent(toolkit::EVT_OPEN_SPEECH, [this](toolkit::EventArgs* e) {
            // The cast relies on this event id carrying an EventOpenSpeech.
            events_.push_back("open" + std::to_string(static_cast<toolkit::EventOpenSpeech*>(e)->iData));
            return true;
        });
        btn->SubscribeEvent(toolkit::EVT_CLOSE_SPEECH, [this](toolkit::EventArgs*) {
            events_.push_back("close");
            return true;
        });
        return btn;
    }
    std::vector<std::string> events_;
};

TEST_F(SpeechBtnTest, HoldingF2OpensOnceAndReleasingClosesOnce) {
    toolkit::SHostWnd* host = nullptr;
    auto* btn = Make(&host);
    ASSERT_NE(btn, nullptr);
    for (int i = 0; i < 5; ++i) toolkit::test::KeyDown(host, toolkit::VK_F2);  // the key repeats
    EXPECT_EQ(events_, std::vector<std::string>{"open1"});
    EXPECT_TRUE(btn->IsPushToTalk());
    EXPECT_TRUE(btn->IsCaptured());
    EXPECT_TRUE(btn->GetState() & toolkit::WndState_Hover);
    toolkit::test::KeyUp(host, toolkit::VK_F2);
    EXPECT_EQ(events_, (std::vector<std::string>{"open1", "close"}));
    EXPECT_FALSE(btn->IsPushToTalk());
    EXPECT_FALSE(btn->IsCaptured());
    EXPECT_FALSE(btn->GetState() & toolkit::WndState_Hover);
    // A release with no hold in progress must not log a second close, so the count stays at 2.
    toolkit::test::KeyUp(host, toolkit::VK_F2);
    toolkit::test::SendKey(host, 0x70);  // F1: not ours
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(SpeechBtnTest, AClickTogglesAndAClickWhileF2IsHeldDoesNothing) {
    toolkit::SHostWnd* host = nullptr;
    auto* btn = Make(&host);
    ASSERT_NE(btn, nullptr);
    ASSERT_TRUE(toolkit::test::Click(btn));
    EXPECT_EQ(events_, std::vector<std::string>{"open0"});
    EXPECT_TRUE(btn->IsOpenByClick());
    // F2 is ignored while speech is open by click.
    toolkit::test::KeyDown(host, toolkit::VK_F2);
    toolkit::test::KeyUp(host, toolkit::VK_F2);
    EXPECT_EQ(events_.size(), 1u);
    ASSERT_TRUE(toolkit::test::Click(btn));
    EXPECT_EQ(events_, (std::vector<std::string>{"open0", "close"}));
    EXPECT_FALSE(btn->IsOpenByClick());
    // The pointer is still over the button after the closing click, so hover stays, unlike after
    // CloseSpeech, which clears it.
    EXPECT_TRUE(btn->GetState() & toolkit::WndState_Hover);
    events_.clear();
    toolkit::test::KeyDown(host, toolkit::VK_F2);
    // Click still reports success here; only the log shows that the button ignored it while F2 was
    // held.
    ASSERT_TRUE(toolkit::test::Click(btn));
    EXPECT_EQ(events_, std::vector<std::string>{"open1"});
    toolkit::test::KeyUp(host, toolkit::VK_F2);
    EXPECT_EQ(events_, (std::vector<std::string>{"open1", "close"}));
    // A press released outside the button cancels the click.
    events_.clear();
    Down(host, {20, 20});
    Up(host, {150, 80});
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(btn->IsCaptured());
}

TEST_F(SpeechBtnTest, F2OverAHiddenButtonDoesNothing) {
    toolkit::SHostWnd* host = nullptr;
    auto* btn = Make(&host);
    ASSERT_NE(btn, nullptr);
    btn->SetVisible(false);
    toolkit::test::KeyDown(host, toolkit::VK_F2);
    toolkit::test::KeyUp(host, toolkit::VK_F2);
    EXPECT_TRUE(events_.empty());
}

TEST_F(SpeechBtnTest, CloseSpeechClosesEitherKindOnce) {
    toolkit::SHostWnd* host = nullptr;
    auto* btn = Make(&host);
    ASSERT_NE(btn, nullptr);
    btn->CloseSpeech();
    EXPECT_TRUE(events_.empty());
    toolkit::test::Click(btn);
    btn->CloseSpeech();
    EXPECT_EQ(events_, (std::vector<std::string>{"open0", "close"}));
    // One mask covers both flags, so comparing with 0 proves that neither is left.
    EXPECT_EQ(btn->GetState() & (toolkit::WndState_Hover | toolkit::WndState_PushDown), 0u);
    btn->CloseSpeech();
    EXPECT_EQ(events_.size(), 2u);
    events_.clear();
    toolkit::test::KeyDown(host, toolkit::VK_F2);
    btn->CloseSpeech();
    EXPECT_EQ(events_, (std::vector<std::string>{"open1", "close"}));
    EXPECT_FALSE(btn->IsPushToTalk());
    EXPECT_FALSE(btn->IsCaptured());
    toolkit::test::KeyUp(host, toolkit::VK_F2);  // already closed
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(SpeechBtnTest, PaintsItsSkinByState) {
    toolkit::SHostWnd* host = nullptr;
    auto* btn = Make(&host);
    ASSERT_NE(btn, nullptr);
    // The point 30,30 is the middle of the button, which spans 10 to 50 both ways. The frames are,
    // in order, normal, hover, open and disabled.
    EXPECT_EQ(Pixel(host->Render(), 30, 30), kFrame[0]);
    Move(host, {30, 30});
    EXPECT_EQ(Pixel(host->Render(), 30, 30), kFrame[1]);
    toolkit::test::Click(btn);
    EXPECT_EQ(Pixel(host->Render(), 30, 30), kFrame[2]);
    btn->CloseSpeech();
    btn->EnableWindow(false);
    EXPECT_EQ(Pixel(host->Render(), 30, 30), kFrame[3]);
}

// Current answers the button made last. Destroying the older one must leave that pointer alone,
// and destroying the newer one must reset it to null, or F2 would be sent to a button that is
// gone.
TEST_F(SpeechBtnTest, DestroyingAnOlderButtonKeepsF2OnTheNewerOne) {
    toolkit::SHostWnd* oldHost = nullptr;
    auto* older = Make(&oldHost);
    ASSERT_NE(older, nullptr);
    toolkit::SHostWnd* newHost = nullptr;
    auto* newer = Make(&newHost);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(toolkit::SpeechBtn::Current(), newer);
    oldHost->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(toolkit::SpeechBtn::Current(), newer);
    toolkit::test::KeyDown(newHost, toolkit::VK_F2);
    EXPECT_EQ(events_.back(), "open1");
    EXPECT_TRUE(newer->IsPushToTalk());
    toolkit::test::KeyUp(newHost, toolkit::VK_F2);
    EXPECT_EQ(events_.back(), "close");
    newHost->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(toolkit::SpeechBtn::Current(), nullptr);
}

}  // namespace
}  // namespace inputctl
