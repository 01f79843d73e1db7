// The chat pane on the manual clock: the burst limit, trimming of the oldest lines, the prefix and colours of each
// situation read back from the rich edit's runs, pictures from real files, and clearing.
#include <gtest/gtest.h>

#include "ChatDoubles.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/ChatViewer.h"
#include "base/TextConv.h"
#include "src/UI/UiTestEnv.h"
#include "win/Clock.h"

namespace chattest {
namespace {

// A message of `sender` in `situation` holding `text` (and an emoticon when given).
Im::ImMsg* NewMsg(const std::string& sender, const std::string& text, int situation, const std::string& emoticon = "") {
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>(text));
    if (!emoticon.empty()) content->AppendItem(std::make_unique<Im::ItemEmoticon>(emoticon));
    content->SetSituation(situation);
    auto* msg = new Im::ImMsg;
    msg->SetSenderName(sender);
    msg->SetContent(content);
    content->Release();
    return msg;
}

class ChatViewerTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        clock_ = win::ManualClock::Install();
        RegisterPictures(&im_, &gift_);
        app_->RegisterWindowClass<ChatViewer>();
        host_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_TRUE(host_->Create(nullptr, 0, 0, 400, 300));
        ASSERT_TRUE(host_->CreateChildren(R"(<chatviewer name="v" pos="0,0,@300,@200" maxBuf="64000"/>)"));
        toolkit::test::RunUntilIdle();
        viewer_ = host_->FindChildByName2<ChatViewer>("v");
        ASSERT_NE(viewer_, nullptr);
    }
    void TearDown() override {
        host_.reset();
        win::ManualClock::Uninstall();
        uitest::UiFixture::TearDown();
    }
    // Adds a new message and lets go of the test's reference.
    void Add(Im::ImMsg* msg) {
        viewer_->AddMsg(msg);
        msg->Release();
    }
    std::string Text() const { return base::WideToUtf8(viewer_->GetWindowText()); }

    std::shared_ptr<win::ManualClock> clock_;
    ImPictures im_;
    GiftPictures gift_;
    std::unique_ptr<toolkit::SHostWnd> host_;
    ChatViewer* viewer_ = nullptr;
};

TEST_F(ChatViewerTest, ABurstShowsTwentyAndTheNextWindowStartsAfterHalfASecond) {
    for (int i = 1; i <= 25; ++i) {
        Add(NewMsg("u", "m" + std::to_string(i), 1));
        clock_->Advance(4);
    }
    EXPECT_EQ(viewer_->GetMessages().size(), 20u);
    EXPECT_EQ(Text().find("m21"), std::string::npos);
    // 600 ms after the first: a new window whose count starts at 0, so it takes 21.
    clock_->Advance(600 - 100);
    for (int i = 1; i <= 25; ++i) Add(NewMsg("u", "n" + std::to_string(i), 1));
    EXPECT_EQ(viewer_->GetMessages().size(), 41u);
    EXPECT_NE(Text().find("u: n21\n"), std::string::npos);
    EXPECT_EQ(Text().find("n22"), std::string::npos);
}

TEST_F(ChatViewerTest, TheFirstMessageAtTickZeroStartsTheWindow) {
    win::ManualClock::Uninstall();
    clock_ = win::ManualClock::Install(0);
    for (int i = 1; i <= 25; ++i) Add(NewMsg("u", "m", 1));
    EXPECT_EQ(viewer_->GetMessages().size(), 20u);
}

TEST_F(ChatViewerTest, ThreeHundredAndOneMessagesLeaveTheLastHundredAndOne) {
    for (int i = 1; i <= 301; ++i) {
        Add(NewMsg("u", "m" + std::to_string(i), 1));
        clock_->Advance(30);
    }
    ASSERT_EQ(viewer_->GetMessages().size(), 101u);
    std::string expected = "\n";
    for (int i = 201; i <= 301; ++i) expected += "u: m" + std::to_string(i) + "\n";
    EXPECT_EQ(Text(), expected);
    // The held messages are the shown ones.
    auto* first = static_cast<Im::ItemText*>(viewer_->GetMessages().front()->GetContent()->GetItem(0));
    EXPECT_EQ(first->GetText(), "m201");
}

TEST_F(ChatViewerTest, PrefixAndColoursBySituation) {
    const toolkit::COLORREF light = toolkit::RGBA(204, 204, 204, 255), red = toolkit::RGBA(255, 89, 89, 255),
                            grey = toolkit::RGBA(102, 102, 102, 255), orange = toolkit::RGBA(255, 136, 57, 255),
                            pale = toolkit::RGBA(153, 153, 153, 255);
    struct Case {
        int situation;
        const char* prefix;
        toolkit::COLORREF name, text;
    } cases[] = {
        {0, "张三: ", grey, pale},     {1, "张三: ", grey, pale},     {2, "张三: ", light, light},
        {3, "张三: ", red, red},       {4, "张三: ", red, red},       {5, "张三: ", grey, orange},
        {6, "张三: ", orange, orange}, {7, "张三: ", red, red},       {8, "张三", grey, grey},
        {9, "张三", red, red},         {12, "张三: ", grey, pale},    {16, "张三", red, red},
        {20, "公告:", orange, orange}, {21, "公告:", orange, orange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        viewer_->Clear();
        clock_->Advance(1000);
        Add(NewMsg("张三", "文字", c.situation));
        const std::wstring prefix = base::Utf8ToWide(c.prefix);
        EXPECT_EQ(viewer_->GetWindowText(), prefix + L"文字\n");
        // Runs: the prefix in the name colour, the text in the text colour.
        for (int cp = 0; cp < static_cast<int>(prefix.size()); ++cp)
            EXPECT_EQ(viewer_->GetCharFormat(cp).color, c.name) << cp;
        for (int cp = static_cast<int>(prefix.size()); cp < static_cast<int>(prefix.size()) + 2; ++cp)
            EXPECT_EQ(viewer_->GetCharFormat(cp).color, c.text) << cp;
    }
}

TEST_F(ChatViewerTest, EmoticonsArePicturesInTheLine) {
    Add(NewMsg("u", "看", 1, "0002"));
    Add(NewMsg("u", "x", 1, "9999"));  // no such picture: nothing inserted
    EXPECT_EQ(viewer_->GetWindowText(), std::wstring(L"u: 看") + toolkit::WCH_EMBEDDING + L"\nu: x\n");
    toolkit::REOBJECT ro;
    ASSERT_EQ(viewer_->GetOle()->GetObjectCount(), 1);
    ASSERT_EQ(viewer_->GetOle()->GetObject(0, &ro), toolkit::S_OK);
    EXPECT_EQ(ro.cp, 4);
    EXPECT_EQ(ro.obj->GetLayoutSize(), toolkit::CSize(24, 24));
    EXPECT_EQ(ro.obj->AsSmiley()->GetPath(), im_.GetEmoticonPath2x("0002"));
}

TEST_F(ChatViewerTest, RendersItsLinesWithTheEmoticonWhereItsObjectLies) {
    Add(NewMsg("张三", "看", 5, "0002"));
    Add(NewMsg("李四", "好", 1));
    std::shared_ptr<toolkit::IBitmap> bmp = host_->Render();
    ASSERT_NE(bmp, nullptr);
    const char* out = std::getenv("VK_TEST_PNG_DIR");
    if (out) bmp->SaveToPng(std::string(out) + "/chat_viewer.png");
    const toolkit::CRect area = viewer_->GetChildrenLayoutRect();
    const toolkit::COLORREF paper = uitest::PixelAt(*bmp, toolkit::CPoint(area.right - 2, area.bottom - 2));
    // The emoticon's box: 24 x 24 at the bottom of the first line, after "张三: 看".
    const toolkit::CPoint at = viewer_->PosFromChar(5);
    const toolkit::CPoint next = viewer_->PosFromChar(7);  // the second line
    const toolkit::CRect emoticon(area.left + at.x, area.top + next.y - 24, area.left + at.x + 24, area.top + next.y);
    EXPECT_GT(uitest::InkIn(*bmp, emoticon, paper), 24 * 24 / 4);
    // The name and the second line's text are drawn too; beyond the lines the view is empty.
    EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top, area.left + at.x, area.top + next.y), paper), 0);
    const toolkit::CPoint end = viewer_->PosFromChar(viewer_->GetTextLength());
    EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top + next.y, area.right, area.top + end.y), paper),
              0);
    EXPECT_EQ(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top + end.y + 1, area.right, area.bottom), paper), 0);
}

// The room's chat panel in small: a view above an input, both filled, rendered as one window.
TEST_F(ChatViewerTest, OneWindowShowsAFilledViewAndInputWithTheirEmoticons) {
    app_->RegisterWindowClass<ChatInput>();
    toolkit::SHostWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, 0, 0, 320, 260));
    ASSERT_TRUE(wnd.CreateChildren(R"(<chatviewer name="view" pos="0,0,@320,@160" maxBuf="64000"/>)"
                                   R"(<chatinput name="input" pos="0,170,@320,@90"/>)"));
    toolkit::test::RunUntilIdle();
    auto* view = wnd.FindChildByName2<ChatViewer>("view");
    auto* input = wnd.FindChildByName2<ChatInput>("input");
    ASSERT_TRUE(view && input);
    Im::ImMsg* msg = NewMsg("张三", "看", 5, "0002");
    view->AddMsg(msg);
    msg->Release();
    const toolkit::CHARFORMAT plain{toolkit::CFM_BOLD, 0}, bold{toolkit::CFM_BOLD, toolkit::CFE_BOLD};
    ASSERT_TRUE(toolkit::test::TypeFormatted(input, L"好", plain));
    ASSERT_TRUE(toolkit::test::TypeFormatted(input, L"棒", bold));
    input->InsertEmoticon("0005");
    input->InsertText("\n", false);

    // The view's line: a grey name, then orange text with the emoticon; the input's bold run as typed (the emoticon
    // inserted after it takes its format).
    const toolkit::COLORREF grey = toolkit::RGBA(102, 102, 102, 255), orange = toolkit::RGBA(255, 136, 57, 255);
    const std::vector<toolkit::test::Run> viewRuns = toolkit::test::Runs(view);
    ASSERT_GE(viewRuns.size(), 2u);
    EXPECT_EQ(viewRuns[0], (toolkit::test::Run{L"张三: ", false, grey}));
    // The line break takes the format of the character before it.
    EXPECT_EQ(viewRuns[1], (toolkit::test::Run{std::wstring(L"看") + toolkit::WCH_EMBEDDING + L"\n", false, orange}));
    const std::vector<toolkit::test::Run> inputRuns = toolkit::test::Runs(input);
    ASSERT_GE(inputRuns.size(), 2u);
    EXPECT_EQ(inputRuns[0].text, L"好");
    EXPECT_FALSE(inputRuns[0].bold);
    EXPECT_EQ(inputRuns[1].text, std::wstring(L"棒") + toolkit::WCH_EMBEDDING);
    EXPECT_TRUE(inputRuns[1].bold);

    std::shared_ptr<toolkit::IBitmap> bmp = wnd.Render();
    ASSERT_NE(bmp, nullptr);
    if (const char* out = std::getenv("VK_TEST_PNG_DIR")) bmp->SaveToPng(std::string(out) + "/chat_panel.png");
    // Each control's emoticon: 24 x 24 ending at the top of the line after it.
    struct Object {
        toolkit::SRichEdit* edit;
        int cp;
    } objects[] = {{view, 5}, {input, 2}};
    for (const Object& o : objects) {
        SCOPED_TRACE(o.edit->GetName());
        const toolkit::CRect area = o.edit->GetChildrenLayoutRect();
        const toolkit::COLORREF paper = uitest::PixelAt(*bmp, toolkit::CPoint(area.right - 2, area.bottom - 2));
        const toolkit::CPoint at = o.edit->PosFromChar(o.cp);
        const toolkit::CPoint next = o.edit->PosFromChar(o.cp + 2);
        ASSERT_GT(next.y, at.y);
        const toolkit::CRect box(area.left + at.x, area.top + next.y - 24, area.left + at.x + 24, area.top + next.y);
        EXPECT_GT(uitest::InkIn(*bmp, box, paper), 24 * 24 / 4);
        EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top, area.left + at.x, area.top + next.y), paper),
                  0);
    }
}

TEST_F(ChatViewerTest, ClearOnAnEmptyViewThenAFirstLine) {
    viewer_->Clear();
    EXPECT_EQ(Text(), "");
    Add(NewMsg("u", "a", 1));
    Add(NewMsg("u", "b", 1));
    viewer_->Clear();
    EXPECT_TRUE(viewer_->GetMessages().empty());
    Add(NewMsg("u", "c", 1));
    EXPECT_EQ(Text(), "u: c\n");
    EXPECT_EQ(viewer_->GetMessages().size(), 1u);
}

TEST_F(ChatViewerTest, HeldMessagesAreReleasedWithTheView) {
    Im::ImMsg* kept = NewMsg("u", "a", 1);
    viewer_->AddMsg(kept);
    EXPECT_EQ(kept->AddRef(), 3);
    kept->Release();
    host_.reset();  // the view goes with its host
    EXPECT_EQ(kept->AddRef(), 2);
    kept->Release();
    kept->Release();
}

}  // namespace
}  // namespace chattest
