// The chat input over the layer's rich edit: the Enter key table, content to message items and back with bold runs,
// emoticon and image pictures from real files, and the content height in lines of the program's font.
#include <gtest/gtest.h>

#include "ChatDoubles.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemGift.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "src/UI/UiTestEnv.h"
#include "support/SourcePaths.h"
#include "toolkit/KeyState.h"

namespace chattest {
namespace {

// One item as text: "t:" text (with "*" when bold), "e:" code, "i:" tags, path, size, maximum.
std::string Describe(const Im::ImItem& item) {
    // The casts below rely on GetType alone, so a kind must match the class it is cast to.
    switch (item.GetType()) {
        case Im::ImItem::kText: {
            auto& t = static_cast<const Im::ItemText&>(item);
            return "t:" + t.GetText() + (t.IsBold() ? "*" : "");
        }
        case Im::ImItem::kEmoticon:
            return "e:" + static_cast<const Im::ItemEmoticon&>(item).GetCode();
        case Im::ImItem::kImage: {
            auto& i = static_cast<const Im::ItemImage&>(item);
            return "i:" + i.GetTag1() + "," + i.GetTag2() + "," + i.GetTag3() + "," + i.GetPath() + "," +
                   std::to_string(i.GetWidth()) + "x" + std::to_string(i.GetHeight()) + "," +
                   std::to_string(i.GetMaxWidth()) + "x" + std::to_string(i.GetMaxHeight());
        }
        default:
            // Kinds not handled above still give an entry, so an item that should have been left
            // out shows up as a difference in the compared list.
            return "?";
    }
}

std::vector<std::string> Describe(const std::vector<std::unique_ptr<Im::ImItem>>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(Describe(*item));
    return out;
}

// A host with two chat inputs: one visible for most tests and one hidden and without size for
// measuring. The picture services are registered before the controls exist, and the number of
// sends is counted through the input's callback.
class ChatInputTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        RegisterPictures(&im_, &gift_);
        // The class must be known before CreateChildren, which has to turn the chatinput tags into
        // controls.
        app_->RegisterWindowClass<ChatInput>();
        host_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_TRUE(host_->Create(nullptr, 0, 0, 400, 300));
        ASSERT_TRUE(host_->CreateChildren(R"(<chatinput name="in" pos="0,0,@300,@200"/>)"
                                          R"(<chatinput name="cv_measure" pos="0,0,@0,@0" visible="0"/>)"));
        toolkit::test::RunUntilIdle();
        input_ = host_->FindChildByName2<ChatInput>("in");
        ASSERT_NE(input_, nullptr);
        input_->SetSendFunc([this] { ++sends_; });
    }
    void TearDown() override {
        // A test that fails between pressing and releasing Ctrl returns early, and the key would
        // otherwise stay down for the next test.
        toolkit::test::SetControlDown(false);
        // The controls go before the base fixture is torn down, because they were made while its
        // application was running.
        host_.reset();
        uitest::UiFixture::TearDown();
    }

    ImPictures im_;
    GiftPictures gift_;
    std::unique_ptr<toolkit::SHostWnd> host_;
    // Belongs to host_, so it must not be used once the host has been reset.
    ChatInput* input_ = nullptr;
    int sends_ = 0;
};

TEST_F(ChatInputTest, EnterAndCtrlEnterByTable) {
    struct Case {
        bool ctrlEnterSend;
        bool ctrl;
        int sends;
        const wchar_t* text;
    } cases[] = {
        {false, false, 1, L"x"},
        {false, true, 0, L"x\n"},
        {true, false, 0, L"x\n"},
        {true, true, 1, L"x"},
    };
    // Enter sends when the state of Ctrl equals the setting and otherwise inserts a line break.
    // Sending does not clear the text: the control leaves that to its callback, which only counts
    // here, so "x" stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ctrlEnterSend) + "/" + std::to_string(c.ctrl));
        input_->ClearWindowText();
        input_->InsertText("x", false);
        input_->SetCtrlEnterSend(c.ctrlEnterSend);
        input_->SetFocus();
        sends_ = 0;
        if (c.ctrl) ASSERT_TRUE(toolkit::test::KeyDown(host_.get(), toolkit::VK_CONTROL));
        ASSERT_TRUE(toolkit::test::SendKey(host_.get(), toolkit::VK_RETURN));
        if (c.ctrl) ASSERT_TRUE(toolkit::test::KeyUp(host_.get(), toolkit::VK_CONTROL));
        EXPECT_EQ(sends_, c.sends);
        EXPECT_EQ(input_->GetWindowText(), c.text);
    }
}

TEST_F(ChatInputTest, AHeldEnterSendsOnceAndOtherKeysReachTheEdit) {
    input_->SetFocus();
    ASSERT_TRUE(toolkit::test::KeyDown(host_.get(), toolkit::VK_RETURN));
    // The repeats of a held key neither send again nor slip a line break into the text.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(toolkit::test::KeyRepeat(host_.get(), toolkit::VK_RETURN));
    ASSERT_TRUE(toolkit::test::KeyUp(host_.get(), toolkit::VK_RETURN));
    EXPECT_EQ(sends_, 1);
    EXPECT_EQ(input_->GetWindowText(), L"");
    // Typed text, then Home moves the caret through the edit's own key handling.
    ASSERT_TRUE(toolkit::test::Type(input_, L"ab"));
    ASSERT_TRUE(toolkit::test::SendKey(host_.get(), toolkit::VK_HOME));
    // Starting from -1 makes sure that the zeros below were really written by GetSel.
    int a = -1, b = -1;
    input_->GetSel(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(sends_, 1);
}

TEST_F(ChatInputTest, ContentBecomesItems) {
    const std::string picture = ResourceFile("emoticon/0010@2x.png");
    struct Case {
        const char* what;
        std::function<void(ChatInput*)> fill;
        std::vector<std::string> items;
    } cases[] = {
        {"empty", [](ChatInput*) {}, {}},
        {"second character bold",
         [](ChatInput* in) {
             in->InsertText("a", false);
             // The change to bold splits the text, so two insertions in a row become two items.
             in->InsertText("b", true);
         },
         {"t:a", "t:b*"}},
        {"text, emoticon, text",
         [](ChatInput* in) {
             in->InsertText("你好", false);
             in->InsertEmoticon("0003");
             in->InsertText("!", false);
         },
         {"t:你好", "e:0003", "t:!"}},
        {"a gift is left out",
         [](ChatInput* in) {
             // The gift sits between a plain and a bold text; it disappears from the items while
             // the texts around it keep their order and weight.
             Im::MsgContent content;
             content.AppendItem(std::make_unique<Im::ItemText>("a"));
             content.AppendItem(std::make_unique<Im::ItemGift>("10001", "花", 1, 1));
             content.AppendItem(std::make_unique<Im::ItemText>("b", true));
             in->AppendContent(&content);
         },
         {"t:a", "t:b*"}},
        {"an image with its tags and laid-out size",
         [&](ChatInput* in) { in->InsertImage(picture, "t1", "t2", "", -1, -1, 20, -1); },
         {"i:t1,t2,," + picture + ",20x20,20x-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_->ClearWindowText();
        c.fill(input_);
        // In the image case neither width nor height is given, only a largest width of 20. The
        // item reports the laid-out 20x20, while the unset largest height comes back as -1.
        EXPECT_EQ(Describe(input_->GetContentItems()), c.items);
    }
}

TEST_F(ChatInputTest, TypedTextKeepsItsBoldRunsInTheItems) {
    // Both formats carry the bold mask; with the effect bit at 0 the first one turns bold off
    // explicitly instead of leaving it as it was.
    const toolkit::CHARFORMAT plain{toolkit::CFM_BOLD, 0}, bold{toolkit::CFM_BOLD, toolkit::CFE_BOLD};
    ASSERT_TRUE(toolkit::test::TypeFormatted(input_, L"ab", plain));
    ASSERT_TRUE(toolkit::test::TypeFormatted(input_, L"粗", bold));
    input_->InsertEmoticon("0001");
    ASSERT_TRUE(toolkit::test::TypeFormatted(input_, L"c", plain));
    // Neighbouring letters of the same weight stay together as "ab"; a change of weight or a
    // picture ends the run.
    EXPECT_EQ(Describe(input_->GetContentItems()), (std::vector<std::string>{"t:ab", "t:粗*", "e:0001", "t:c"}));
}

TEST_F(ChatInputTest, AppendedContentComesBackAsItems) {
    const std::string picture = ResourceFile("emoticon/0010@2x.png");
    Im::MsgContent content;
    content.AppendItem(std::make_unique<Im::ItemText>("前"));
    content.AppendItem(std::make_unique<Im::ItemEmoticon>("0001"));
    content.AppendItem(std::make_unique<Im::ItemText>("粗", true));
    content.AppendItem(std::make_unique<Im::ItemImage>("a", "b", "c", picture, 30, 30, -1, -1));
    content.AppendItem(std::make_unique<Im::ItemGift>("10001", "花", 1, 1));
    content.AppendItem(std::make_unique<Im::ItemText>("后"));
    input_->AppendContent(&content);
    EXPECT_EQ(Describe(input_->GetContentItems()),
              (std::vector<std::string>{"t:前", "e:0001", "t:粗*", "i:a,b,c," + picture + ",30x30,-1x-1", "t:后"}));
    // The gift's picture is in the text as an object of its own.
    EXPECT_EQ(input_->GetTextLength(), 6);
}

TEST_F(ChatInputTest, AnUnloadablePictureInsertsNothing) {
    input_->InsertText("ab", false);
    // One path does not exist and the other is a real file that is no picture, this test's own
    // source, so both ways of failing are covered.
    for (const std::string& path :
         {ResourceFile("no-such.png"), vktest::SourceRoot() + "/tests/src/UI/Controls/ChatInputTest.cpp"}) {
        SCOPED_TRACE(path);
        input_->InsertImage(path, "", "", "", -1, -1, -1, -1);
        EXPECT_EQ(input_->GetWindowText(), L"ab");
    }
    // A code without a picture file must not leave a placeholder either.
    input_->InsertEmoticon("9999");
    EXPECT_EQ(input_->GetWindowText(), L"ab");
    EXPECT_EQ(Describe(input_->GetContentItems()), (std::vector<std::string>{"t:ab"}));
}

TEST_F(ChatInputTest, ContentHeightCountsLinesOfTheProgramsFont) {
    auto* measure = host_->FindChildByName2<ChatInput>("cv_measure");
    ASSERT_NE(measure, nullptr);
    toolkit::FontDesc font;
    font.face = "微软雅黑";
    // 200 twips are 10 points, which at 96 dots per inch is 13.3 pixels, cut to 13.
    font.size = 13;  // 200 twips
    const int lineHeight = app_->MeasureText(font, L"a").cy;
    ASSERT_GT(lineHeight, 0);
    for (int lines = 1; lines <= 3; ++lines) {
        SCOPED_TRACE(lines);
        // The second control is hidden and has no size, so equal results show that the height
        // depends on neither.
        for (ChatInput* in : {input_, measure}) {
            in->ClearWindowText();
            std::string text = "行";
            // The first line is already there, so the loop adds one line fewer than asked for.
            for (int i = 1; i < lines; ++i) text += "\n行";
            in->InsertText(text, false);
            // Measuring leaves a further line holding "a" at the end of the text, yet that line is
            // not counted: three lines of text still give three line heights.
            EXPECT_EQ(in->MeasureContentHeight(), lines * lineHeight);
            // The marker stays in the control.
            EXPECT_EQ(in->GetTextRangeUtf8(in->GetTextLength() - 2, -1), "\na");
        }
    }
    // An empty control has no height.
    measure->ClearWindowText();
    EXPECT_EQ(measure->MeasureContentHeight(), 0);
}

TEST_F(ChatInputTest, RendersItsTextAndTheEmoticonWhereItsObjectLies) {
    input_->InsertText("mm", false);
    input_->InsertText("mm", true);
    input_->InsertEmoticon("0005");
    input_->InsertText("\n第二行", false);
    std::shared_ptr<toolkit::IBitmap> bmp = host_->Render();
    ASSERT_NE(bmp, nullptr);
    // With the environment variable set, the rendered picture is also saved for looking at; the
    // checks do not depend on it.
    if (const char* out = std::getenv("VK_TEST_PNG_DIR")) bmp->SaveToPng(std::string(out) + "/chat_input.png");
    const toolkit::CRect area = input_->GetChildrenLayoutRect();
    // The background is read near the lower right corner, which this short text does not reach.
    const toolkit::COLORREF paper = uitest::PixelAt(*bmp, toolkit::CPoint(area.right - 2, area.bottom - 2));
    // The four letters take positions 0 to 3, so the emoticon is character 4; the line break is 5
    // and the second line starts at 6.
    const toolkit::CPoint at = input_->PosFromChar(4);
    const toolkit::CPoint second = input_->PosFromChar(6);
    // The emoticon stands at the bottom of the first line, so its 24 by 24 square is measured
    // upwards from the top of the second.
    const toolkit::CRect emoticon(area.left + at.x, area.top + second.y - 24, area.left + at.x + 24,
                                  area.top + second.y);
    // A quarter of the square, 144 pixels, must differ from the background, since an emoticon may
    // have transparent parts.
    EXPECT_GT(uitest::InkIn(*bmp, emoticon, paper), 24 * 24 / 4);
    // Both lines carry text.
    EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top, area.left + at.x, area.top + second.y), paper),
              0);
    EXPECT_GT(uitest::InkIn(*bmp, toolkit::CRect(area.left, area.top + second.y, area.right, area.top + second.y + 20),
                            paper),
              0);
}

TEST_F(ChatInputTest, SelectionChangesAreReported) {
    std::vector<std::pair<int, int>> changes;
    input_->SetSelChangeFunc([&](int a, int b) { changes.emplace_back(a, b); });
    input_->InsertText("abc", false);
    input_->SetSel(1, 2);
    ASSERT_FALSE(changes.empty());
    // Inserting the text may report changes of its own, so just the last one is compared.
    EXPECT_EQ(changes.back(), std::make_pair(1, 2));
}

TEST(ChatInputLifetime, TheTextIsClearedAtDestruction) {
    uitest::ThreadTimerDouble timer;
    ModuleManager::TestScope scope;
    toolkit::SApplication app(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
    std::vector<int> changes;
    {
        // The block ends the input's life while the application, the timer and the list are still
        // there, because the handler writes to the list during destruction.
        ChatInput input;
        input.InsertText("abc", false);
        // Subscribed after the insertion, so the recorded changes come from the end of the input's
        // life and not from putting in the text.
        input.SubscribeEvent(toolkit::EVT_RE_NOTIFY, [&](toolkit::EventArgs* e) {
            changes.push_back(static_cast<toolkit::EventRENotify*>(e)->iNotify);
            return false;
        });
    }
    // Asserted first because back() on an empty vector is undefined.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), toolkit::EN_CHANGE);
}

}  // namespace
}  // namespace chattest
