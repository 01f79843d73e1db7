// The ask-wall windows over their real layouts, the real chat inputs and the program's emoticons, with a recording
// ask-wall manager: each question parsed and measured once, the rows' templates, heights and placement, the names
// and times, the buttons of each list and what they call, the answer windows (one per question, their prefix, blank
// and repeated sends, Enter, the emoticon picker, closing with the wall), the automatic on-wall switch and the
// minute's reload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Controls/ChatDoubles.h"
#include "Manager/IImQueManager.h"
#include "Manager/IWndManager.h"
#include "Service/Im/ChatText.h"
#include "Service/Im/EmoticonList.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemText.h"
#include "Service/ImQue/ImQueInfo.h"
#include "Small/SmallWndsFixture.h"
#include "UI/Controls/ChatInput.h"
#include "UI/EmoticonSelector.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueAnswerWnd.h"
#include "UI/ImQueRows.h"
#include "UI/ImQueViewerWnd.h"
#include "UI/WndBase.h"
#include "base/TextConv.h"
#include "support/ScopedTz.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::Find;
using toolkit::test::RunUntilIdle;
using toolkit::test::TextUtf8;

// The IM service's chat-text reading over the program's emoticon list; counts the texts it reads.
class ParsingIm : public chattest::ImPictures {
public:
    // Loads the program's own emoticon list, so that a code such as [微笑] in a question becomes an
    // emoticon item and not plain text.
    ParsingIm() { emoticons_.Load(chattest::ResourceFile("emoticon/list.json")); }
    void ParseMsgText(Im::MsgContent* content, std::string text) override {
        // Counted per call, which lets a test tell a question that was read again from one whose
        // earlier result was reused.
        ++parsed;
        Im::ParseChatText(*content, text, emoticons_);
    }
    int parsed = 0;

private:
    Im::EmoticonList emoticons_;
};

// What the windows ask of the manager, answers as their text items joined.
class RecordingManager : public IImQueManager {
public:
    // The static pointer lets the registered module functions capture nothing and look the manager
    // up at each call, so they follow the manager of the running test.
    static RecordingManager*& Current() {
        static RecordingManager* current = nullptr;
        return current;
    }
    void QueryImQue(bool staff) override { queries.push_back(staff); }
    void PutOnWall(const std::string& askId) override { putOnWall.push_back(askId); }
    // Flattens the answer into one string that a test can compare: text as it is, an emoticon as
    // its code in brackets, in item order, after the question's id. Items of other kinds are left
    // out. An example is "k1:@小明,下课[微笑]".
    void ReplyQue(const std::string& askId, Im::MsgContent* content) override {
        std::string text;
        for (int i = 0; i < content->GetItemCount(); ++i) {
            const Im::ImItem* item = content->GetItem(i);
            if (item->GetType() == Im::ImItem::kText) text += static_cast<const Im::ItemText*>(item)->GetText();
            if (item->GetType() == Im::ImItem::kEmoticon)
                text += "[" + static_cast<const Im::ItemEmoticon*>(item)->GetCode() + "]";
        }
        replies.push_back(askId + ":" + text);
    }
    void SetAutoOnWall(bool enable) override { autoOnWall.push_back(enable); }
    std::vector<bool> queries;
    std::vector<std::string> putOnWall;
    std::vector<std::string> replies;
    std::vector<bool> autoOnWall;
};

// Holds the running test's registry for the module functions, in the same way as the manager's
// pointer; null means that no registry is available.
WndManager*& RegistryNow() {
    static WndManager* current = nullptr;
    return current;
}

class ImQueWndsTest : public smalltest::SmallWndsFixture {
protected:
    // The base fixture comes first because it makes the registry that is registered below. The
    // owner window is made last, once the modules are in place.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SmallWndsFixture::SetUp());
        chattest::RegisterPictures(&im_, &gift_);
        RecordingManager::Current() = &manager_;
        // The cast to the interface has to come before the one to void*, since the pointer is
        // stored under the interface's type and must point at that part of the object. The last
        // function reports the module as absent once TearDown has cleared the pointer.
        ModuleManager::Register(
            typeid(IImQueManager),
            [] { return static_cast<void*>(static_cast<IImQueManager*>(RecordingManager::Current())); },
            [] { return static_cast<IModule*>(nullptr); }, [] { return RecordingManager::Current() != nullptr; });
        RegistryNow() = registry_.get();
        ModuleManager::Register(
            typeid(IWndManager), [] { return static_cast<void*>(static_cast<IWndManager*>(RegistryNow())); },
            [] { return static_cast<IModule*>(nullptr); }, [] { return RegistryNow() != nullptr; });
        owner_ = new OwnerWnd();
        ownerHwnd_ = owner_->Create(nullptr, 100, 100, 900, 700);
        ASSERT_NE(ownerHwnd_, nullptr);
    }
    // Windows close first and get their messages run, then the owner goes, and only then are the
    // shared pointers cleared, so code that runs while a window closes can still reach the manager
    // and the registry.
    void TearDown() override {
        // Gives up the test's one reference to each record.
        for (ImQueInfo* record : records_) record->Release();
        for (const WndKey key : {IWndManager::KeyOf<ImQueAnchorWnd>(), IWndManager::KeyOf<ImQueViewerWnd>(),
                                 IWndManager::KeyOf<EmoticonSelector>()}) {
            if (const WndEntry* entry = registry_->FindWnd(key)) entry->wnd->Close();
        }
        if (WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>())) {
            // A copy of the group's windows, because closing a window takes it out of the group
            // and would disturb a loop over the group itself.
            const auto open = group->Windows();
            for (const auto& [name, wnd] : open) wnd->Close();
        }
        RunUntilIdle();
        if (win::IsWindow(ownerHwnd_)) owner_->DestroyWindow();
        RegistryNow() = nullptr;
        RecordingManager::Current() = nullptr;
        chattest::ImPictures::Current() = nullptr;
        chattest::GiftPictures::Current() = nullptr;
        SmallWndsFixture::TearDown();
    }

    // A record the test keeps one reference on until its end.
    ImQueInfo* Question(const std::string& askId, const std::string& ask, const std::string& reply = "",
                        bool onWall = false, const std::string& name = "学员") {
        auto* record = new ImQueInfo;
        record->askId = askId;
        record->askContent = ask;
        record->replyContent = reply;
        record->userName = name;
        // The flag is stored as the status: 1 for a question on the wall, 0 for one that is not.
        record->status = onWall;
        record->createTime = 1700000000000;  // 22:13:20 UTC
        records_.push_back(record);
        return record;
    }
    ImQueAnchorWnd* Anchor() { return IWndManager::GetOrCreate<ImQueAnchorWnd>(registry_.get(), ownerHwnd_); }
    ImQueViewerWnd* Viewer() { return IWndManager::GetOrCreate<ImQueViewerWnd>(registry_.get(), ownerHwnd_); }
    static toolkit::SListView* List(toolkit::SHostWnd* wnd, const char* name) {
        return wnd->FindChildByName2<toolkit::SListView>(name);
    }
    // Null stands for a missing row or a control that the row's template does not have; several
    // tests rely on this to check that a button is absent.
    static toolkit::SWindow* RowCtl(toolkit::SListView* list, int row, const char* name) {
        toolkit::SItemPanel* panel = list->GetItemPanel(row);
        return panel ? panel->FindChildByName(name) : nullptr;
    }
    // The row's control's rectangle relative to its row.
    static toolkit::CRect InRow(toolkit::SListView* list, int row, const char* name) {
        toolkit::CRect rc = RowCtl(list, row, name)->GetWindowRect();
        const toolkit::CRect panel = list->GetItemPanel(row)->GetWindowRect();
        // Moves the rectangle by the row's own corner: a control at top 307 in a row at top 300
        // comes out at 7. The row and the control must exist.
        rc.OffsetRect(-panel.left, -panel.top);
        return rc;
    }
    // Null when no answer window was made yet or when this question has none, so callers need not
    // tell the two apart.
    ImQueAnswerWnd* AnswerWnd(const std::string& askId) {
        WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>());
        return group ? dynamic_cast<ImQueAnswerWnd*>(group->Find(askId)) : nullptr;
    }
    // A group that does not exist counts as no windows.
    size_t AnswerWndCount() {
        WndGroup* group = registry_->FindGroup(IWndManager::KeyOf<ImQueAnswerWnd>());
        return group ? group->Windows().size() : 0;
    }
    // Opens the on-wall question at `row` for answering.
    ImQueAnswerWnd* OpenAnswer(ImQueAnchorWnd* wnd, int row, const std::string& askId) {
        // The button is there only on rows for unanswered questions, so the row given has to be
        // one of those.
        EXPECT_TRUE(toolkit::test::Click(RowCtl(List(wnd, "lv_question_show"), row, "btn_answer")));
        RunUntilIdle();
        return AnswerWnd(askId);
    }

    class OwnerWnd : public WndBase {};
    // Fixes the zone, so that the records' time reads 22:13 wherever the tests run.
    vktest::ScopedTz tz_{"UTC"};
    ParsingIm im_;
    chattest::GiftPictures gift_;
    RecordingManager manager_;
    OwnerWnd* owner_ = nullptr;  // deletes itself at its final message
    win::HWND ownerHwnd_ = nullptr;
    std::vector<ImQueInfo*> records_;
};

TEST_F(ImQueWndsTest, ListsShowTheirQuestionsOrEmptyTextsAndMeasureEachQuestionOnce) {
    ImQueAnchorWnd* wnd = Anchor();
    ASSERT_NE(wnd, nullptr);
    ImQueInfo* open = Question("k1", "什么时候下课[微笑]", "", true);
    ImQueInfo* answered = Question("k2", "第二题", "马上就讲", true);
    // The wall list is empty and the full list has two rows, so one window shows the empty text on
    // one tab and hides it on the other.
    wnd->SetLists({}, {open, answered});
    RunUntilIdle();
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_TRUE(Find(wnd, "txt_no_data_show")->IsVisible());
    EXPECT_FALSE(Find(wnd, "txt_no_data_all")->IsVisible());
    // The open question has no answer, and its empty reply is not read: two questions plus one
    // reply make three.
    EXPECT_EQ(im_.parsed, 3) << "two questions and one answer";
    // The measuring input holds nothing afterwards; each height is the content's plus the margin.
    EXPECT_EQ(TextUtf8(Find(wnd, "cv_measure")), "");
    EXPECT_GT(open->askHeight, 6);
    EXPECT_GT(answered->replyHeight, 6);
    // The words are the first item and the emoticon code the second.
    ASSERT_EQ(open->askMsg.GetItemCount(), 2);
    EXPECT_EQ(open->askMsg.GetItem(1)->GetType(), Im::ImItem::kEmoticon);

    toolkit::SListView* all = List(wnd, "lv_question_all");
    ASSERT_EQ(all->GetItemCount(), 2);
    // Row height follows the template: a question measured at 30 gives a row of 65, and with an
    // answer of 20 the row is 30 + 20 + 46 = 96.
    EXPECT_EQ(all->GetRowHeight(0), open->askHeight + 35);
    EXPECT_EQ(all->GetRowHeight(1), answered->askHeight + answered->replyHeight + 46);
    EXPECT_EQ(RowCtl(all, 0, "answer_bg"), nullptr) << "questionOnly";
    EXPECT_NE(RowCtl(all, 1, "answer_bg"), nullptr) << "questionWithAnswer";

    // A second fill, with a new unanswered question, reads and measures the new one only.
    ImQueInfo* later = Question("k3", "还有一题");
    const int height = open->askHeight;
    // Both old questions now stand in both lists and still keep their parsed content and height in
    // the record, so the count rises only from 3 to 4, for k3.
    wnd->SetLists({open, answered}, {open, answered, later});
    RunUntilIdle();
    EXPECT_EQ(im_.parsed, 4);
    EXPECT_EQ(open->askHeight, height);
    EXPECT_FALSE(Find(wnd, "txt_no_data_show")->IsVisible());
    EXPECT_EQ(List(wnd, "lv_question_show")->GetItemCount(), 2);
    wnd->SetLists({}, {});
    RunUntilIdle();
    // Emptying the lists has to bring both texts back, not just leave them as the first fill set
    // them.
    EXPECT_TRUE(Find(wnd, "txt_no_data_show")->IsVisible());
    EXPECT_TRUE(Find(wnd, "txt_no_data_all")->IsVisible());
    EXPECT_EQ(List(wnd, "lv_question_all")->GetItemCount(), 0);
}

TEST_F(ImQueWndsTest, RowsPlaceTheirControlsAfterTheMeasuredHeightsWithShortNamesAndLocalTimes) {
    // Both names have seven characters, one more than is shown, and the second question has three
    // lines, so that the two rows differ in height.
    ImQueInfo* open = Question("k1", "一个问题", "", true, "一二三四五六七");
    ImQueInfo* answered = Question("k2", "第一行\n第二行\n第三行", "答案[大笑]", true, "abcdefg");
    ImQueAnchorWnd* anchor = Anchor();
    ImQueViewerWnd* viewer = Viewer();
    ASSERT_NE(anchor, nullptr);
    ASSERT_NE(viewer, nullptr);
    anchor->SetLists({open, answered}, {});
    viewer->SetList({open, answered});
    RunUntilIdle();
    EXPECT_GT(answered->askHeight, open->askHeight) << "three lines are higher than one";

    // The two walls share the row arithmetic and differ in where the question starts and how much
    // room is left on its right.
    struct Case {
        const char* what;
        toolkit::SListView* list;
        int contentTop;
        int contentRightGap;
    };
    // The staff row leaves 90 on the right and the viewers' row 10: in a row 380 wide the question
    // ends at 290 and at 370.
    for (const Case& c : {Case{"anchor", List(anchor, "lv_question_show"), 7, 90},
                          Case{"viewer", List(viewer, "lv_question_show"), 11, 10}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.list->GetItemCount(), 2);
        const int width = c.list->GetItemPanel(0)->GetWindowRect().Width();
        for (int row = 0; row < 2; ++row) {
            const ImQueInfo* q = row == 0 ? open : answered;
            SCOPED_TRACE(row);
            const toolkit::CRect content = InRow(c.list, row, "cv_content");
            // The question is exactly as high as it was measured; measured at 30, it runs from 7
            // to 37 on the staff wall, and the name and time start at 40.
            EXPECT_EQ(content, toolkit::CRect(0, c.contentTop, width - c.contentRightGap, c.contentTop + q->askHeight));
            EXPECT_EQ(InRow(c.list, row, "txt_asker_name").top, q->askHeight + 10);
            EXPECT_EQ(InRow(c.list, row, "txt_time").top, q->askHeight + 10);
            EXPECT_EQ(TextUtf8(RowCtl(c.list, row, "txt_time")), "22:13");
            auto* question = dynamic_cast<ChatInput*>(RowCtl(c.list, row, "cv_content"));
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(question->IsReadOnly());
            EXPECT_EQ(question->GetContentItems().size(), static_cast<size_t>(q->askMsg.GetItemCount()));
        }
        EXPECT_EQ(TextUtf8(RowCtl(c.list, 0, "txt_asker_name")), "一二三四五六");
        EXPECT_EQ(TextUtf8(RowCtl(c.list, 1, "txt_asker_name")), "abcdef");
        const int rowHeight = c.list->GetRowHeight(1);
        // The answer's background is placed from the bottom of the row: it ends 9 above it and is
        // 5 higher than the measured answer. With a row of 96 and an answer of 20 it runs from 62
        // to 87.
        EXPECT_EQ(InRow(c.list, 1, "answer_bg"),
                  toolkit::CRect(0, rowHeight - answered->replyHeight - 14, width - 10, rowHeight - 9));
        auto* reply = dynamic_cast<ChatInput*>(RowCtl(c.list, 1, "cv_answer"));
        ASSERT_NE(reply, nullptr);
        EXPECT_TRUE(reply->IsReadOnly());
        const std::vector<toolkit::test::Run> runs = toolkit::test::Runs(reply);
        ASSERT_FALSE(runs.empty());
        // Only the first two characters are compared, as the emoticon follows the words.
        EXPECT_EQ(runs.front().text.substr(0, 2), L"答案");
        // The mask drops the top byte, so the comparison is about the color and not its alpha.
        EXPECT_EQ(runs.front().color & 0xFFFFFF, toolkit::RGBA(14, 141, 231, 0));
    }

    // The time is the local one.
    vktest::ScopedTz shanghai("Asia/Shanghai");
    // The list is filled again under the new zone; 22:13 UTC plus eight hours is 06:13 on the next
    // day.
    anchor->SetLists({open}, {});
    RunUntilIdle();
    EXPECT_EQ(TextUtf8(RowCtl(List(anchor, "lv_question_show"), 0, "txt_time")), "06:13");
}

TEST_F(ImQueWndsTest, NamesAreCutToSixWholeCharacters) {
    // Characters are counted whole. The mixed name has seven, and its sixth is an emoji of four
    // UTF-8 bytes that must survive uncut; counting UTF-16 units would stop after the fourth
    // character. Shorter and empty names stay as they are.
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"一二三四五六七", "一二三四五六"},
        {"abcdefg", "abcdef"},
        {"abcdef", "abcdef"},
        {"张三", "张三"},
        {"a😀b😀c😀d", "a😀b😀c😀"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(imque::ShortName(c.name), c.shown) << c.name;
}

TEST_F(ImQueWndsTest, OnlyUnansweredQuestionsOnTheWallCanBeAnsweredAndTheFullListPutsOnTheWall) {
    ImQueInfo* open = Question("k1", "问题一", "", true);
    ImQueInfo* answered = Question("k2", "问题二", "答了", true);
    ImQueInfo* waiting = Question("k3", "问题三", "", false);
    ImQueAnchorWnd* wnd = Anchor();
    ASSERT_NE(wnd, nullptr);
    wnd->SetLists({open, answered}, {open, answered, waiting});
    RunUntilIdle();

    toolkit::SListView* onWall = List(wnd, "lv_question_show");
    // The answer button depends on the row's template, so it is missing, not hidden, on the
    // answered row; the wall list has no button for putting questions up either.
    EXPECT_NE(RowCtl(onWall, 0, "btn_answer"), nullptr);
    EXPECT_EQ(RowCtl(onWall, 1, "btn_answer"), nullptr);
    EXPECT_EQ(RowCtl(onWall, 0, "btn_show_on"), nullptr);

    auto* tabs = wnd->FindChildByName2<toolkit::STabCtrl>("tab_question");
    ASSERT_NE(tabs, nullptr);
    // The full list is on the second tab, which has to be selected before its rows can be clicked.
    tabs->SetCurSel(1);
    RunUntilIdle();
    toolkit::SListView* all = List(wnd, "lv_question_all");
    ASSERT_EQ(all->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // The first two questions are on the wall. Exactly one of the two buttons shows on each
        // row, and btn_show_off is a disabled label even where it is hidden.
        const bool isOn = row < 2;
        EXPECT_EQ(RowCtl(all, row, "btn_show_on")->IsVisible(), !isOn);
        EXPECT_EQ(RowCtl(all, row, "btn_show_off")->IsVisible(), isOn);
        EXPECT_TRUE(RowCtl(all, row, "btn_show_off")->IsDisabled());
        EXPECT_EQ(TextUtf8(RowCtl(all, row, "btn_show_off")), "已上墙");
        EXPECT_EQ(RowCtl(all, row, "btn_answer"), nullptr);
    }
    ASSERT_TRUE(toolkit::test::Click(RowCtl(all, 2, "btn_show_on")));
    RunUntilIdle();
    EXPECT_EQ(manager_.putOnWall, (std::vector<std::string>{"k3"}));

    // Refilled in another order, each row's button calls for its new question, once.
    ImQueInfo* other = Question("k4", "问题四");
    // Row 0 showed k1 and row 1 showed k2 before. A handler left over from the earlier fill would
    // add a call for the old question or call twice, and the exact list below would not match.
    wnd->SetLists({open}, {other, waiting});
    RunUntilIdle();
    // Drops the earlier k3, so that the comparison sees the two new clicks alone.
    manager_.putOnWall.clear();
    ASSERT_TRUE(toolkit::test::Click(RowCtl(all, 0, "btn_show_on")));
    ASSERT_TRUE(toolkit::test::Click(RowCtl(all, 1, "btn_show_on")));
    RunUntilIdle();
    EXPECT_EQ(manager_.putOnWall, (std::vector<std::string>{"k4", "k3"}));
}

TEST_F(ImQueWndsTest, AnswerWindowsAreOnePerQuestionSendOnceAndCloseWithTheWall) {
    ImQueInfo* first = Question("k1", "问题一[微笑]", "", true, "小明");
    ImQueInfo* second = Question("k2", "问题二", "", true, "小红");
    ImQueAnchorWnd* wnd = Anchor();
    ASSERT_NE(wnd, nullptr);
    wnd->SetLists({first, second}, {});
    RunUntilIdle();

    // Goes through the wall's button and not the registry, so that the wall supplies the question,
    // the asker's name and the send handler.
    ImQueAnswerWnd* answer = OpenAnswer(wnd, 0, "k1");
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->IsWindowVisible());
    EXPECT_EQ(answer->GetOwner(), ownerHwnd_) << "the wall's own owner";
    auto* question = answer->FindChildByName2<ChatInput>("cv_content");
    auto* input = answer->FindChildByName2<ChatInput>("cv_answer");
    ASSERT_NE(question, nullptr);
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(question->IsReadOnly());
    // The question's words and its emoticon, taken over as separate items.
    EXPECT_EQ(question->GetContentItems().size(), 2u);
    // The answer starts with the asker's name as a prefix, and the input has the focus so that
    // typing goes on after it.
    EXPECT_EQ(TextUtf8(input), "@小明,");
    EXPECT_TRUE(input->IsFocused());
    EXPECT_EQ(OpenAnswer(wnd, 0, "k1"), answer) << "a second click brings the same window";
    ImQueAnswerWnd* other = OpenAnswer(wnd, 1, "k2");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, answer);
    EXPECT_EQ(AnswerWndCount(), 2u);

    // Blank answers stay here and send nothing.
    for (const std::wstring blank : {L"", L"   ", L"\r\n \n"}) {
        // Clearing also removes the prefix, so the input holds nothing but the blank text under
        // test; the empty case skips the insertion.
        input->ClearWindowText();
        if (!blank.empty()) input->InsertText(base::WideToUtf8(blank), false);
        answer->SendAnswer();
        RunUntilIdle();
    }
    EXPECT_TRUE(manager_.replies.empty());
    ASSERT_EQ(AnswerWnd("k1"), answer);

    // Enter sends the answer, prefix included, and the window goes.
    input->InsertText("@小明,下课[微笑]", false);
    // The key's release finds the window gone.
    ASSERT_TRUE(toolkit::test::KeyDown(answer, toolkit::VK_RETURN));
    RunUntilIdle();
    // The release goes to the wall because the answer window is gone by now and its pointer must
    // not be used.
    toolkit::test::KeyUp(wnd, toolkit::VK_RETURN);
    // The test does not clear the last blank text before it types, and still the reply has to
    // begin at the prefix.
    EXPECT_EQ(manager_.replies, (std::vector<std::string>{"k1:@小明,下课[微笑]"}));
    EXPECT_EQ(AnswerWnd("k1"), nullptr);

    // Closing the wall closes the answer windows left.
    wnd->Close();
    RunUntilIdle();
    // The window for k2 was still open and goes with the wall, while the owner that both windows
    // share stays.
    EXPECT_EQ(AnswerWndCount(), 0u);
    EXPECT_TRUE(win::IsWindow(ownerHwnd_));
}

TEST_F(ImQueWndsTest, AnAnswerWindowSendsAtMostOnceAndTakesEmoticonsFromThePicker) {
    ImQueAnswerWnd* wnd = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry_.get(), ownerHwnd_, "k9");
    ASSERT_NE(wnd, nullptr);
    Im::MsgContent question(std::make_unique<Im::ItemText>("问题"));
    int sends = 0;
    wnd->ShowQuestion("学员", &question, [&](Im::MsgContent* content) {
        ++sends;
        // The prefix text and the picked emoticon make the two items.
        EXPECT_EQ(content->GetItemCount(), 2);
    });
    auto* input = wnd->FindChildByName2<ChatInput>("cv_answer");
    ASSERT_NE(input, nullptr);

    toolkit::SWindow* button = Find(wnd, "btn_emoticon");
    ASSERT_TRUE(toolkit::test::Click(button));
    RunUntilIdle();
    // The lookup's result is used without a null check, so the click before it must have opened
    // the picker.
    auto* picker = dynamic_cast<EmoticonSelector*>(registry_->FindWnd(IWndManager::KeyOf<EmoticonSelector>())->wnd);
    ASSERT_NE(picker, nullptr);
    const toolkit::CRect wndRect = wnd->GetNativeWindowRect();
    const toolkit::CRect buttonRect = button->GetWindowRect();
    // The button's rectangle is relative to its window, so the window's corner is added, and the
    // picker stands 100 further right: a window at 500 with a button at 20 gives 620.
    EXPECT_EQ(picker->GetPoppedAt(),
              toolkit::CPoint(wndRect.left + buttonRect.left + 100, wndRect.top + buttonRect.top));
    picker->Select("0002");
    RunUntilIdle();
    const std::vector<std::unique_ptr<Im::ImItem>> items = input->GetContentItems();
    // The picked emoticon goes in behind the prefix and does not replace it.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->GetType(), Im::ImItem::kEmoticon);

    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_send")));
    RunUntilIdle();
    EXPECT_EQ(sends, 1);
    input->InsertText("再发一次", false);
    // The window is still there after its first send, and the new text is not blank, so the
    // missing handler alone keeps the count at 1.
    wnd->SendAnswer();
    EXPECT_EQ(sends, 1) << "the handler went with the first answer";

    // A pick after the window went reaches nothing.
    wnd->Close();
    RunUntilIdle();
    // The picker outlives the window that opened it, so its callback has to cope with a target
    // that is gone. TearDown closes the picker.
    picker->Select("0003");
    RunUntilIdle();
}

TEST_F(ImQueWndsTest, TheSwitchAsksTheManagerAndOnlyFollowsTheRoomsMode) {
    ImQueAnchorWnd* wnd = Anchor();
    ASSERT_NE(wnd, nullptr);
    wnd->SetLists({}, {});
    auto* tabs = wnd->FindChildByName2<toolkit::STabCtrl>("tab_question");
    ASSERT_NE(tabs, nullptr);
    tabs->SetCurSel(1);
    RunUntilIdle();
    toolkit::SWindow* box = Find(wnd, "chk_auto_show");

    ASSERT_TRUE(toolkit::test::Click(box));
    RunUntilIdle();
    EXPECT_FALSE(wnd->AutoOnWallCheck()) << "a click leaves the box";
    // The box was off, so the click asks the manager for on; the box waits until the room reports
    // its mode.
    EXPECT_EQ(manager_.autoOnWall, (std::vector<bool>{true}));

    wnd->SetAutoOnWallCheck(true);
    RunUntilIdle();
    EXPECT_TRUE(wnd->AutoOnWallCheck());
    // If setting the box from the room counted as a click, each report from the room would send a
    // new request back to it.
    EXPECT_EQ(manager_.autoOnWall.size(), 1u) << "the room's mode is no user action";

    ASSERT_TRUE(toolkit::test::Click(box));
    RunUntilIdle();
    EXPECT_TRUE(wnd->AutoOnWallCheck());
    // The box is on now, so the same click asks for off, again without changing the tick.
    EXPECT_EQ(manager_.autoOnWall, (std::vector<bool>{true, false}));
}

TEST_F(ImQueWndsTest, TheStaffWallReloadsEveryMinuteWhileOpenAndTheRefreshButtonsRunTheirHandlers) {
    ImQueAnchorWnd* anchor = Anchor();
    ImQueViewerWnd* viewer = Viewer();
    ASSERT_NE(anchor, nullptr);
    ASSERT_NE(viewer, nullptr);
    // One millisecond short of the interval, so the check finds a timer that fires early; the next
    // single millisecond completes it.
    clock_->Advance(ImQueAnchorWnd::kReloadMs - 1);
    RunUntilIdle();
    EXPECT_TRUE(manager_.queries.empty());
    clock_->Advance(1);
    RunUntilIdle();
    // The value true marks a staff query. The timer runs from the window's making, as no list has
    // been set yet.
    EXPECT_EQ(manager_.queries, (std::vector<bool>{true}));
    clock_->Advance(ImQueAnchorWnd::kReloadMs);
    RunUntilIdle();
    EXPECT_EQ(manager_.queries, (std::vector<bool>{true, true})) << "the viewers' wall runs no timer";

    int anchorRefreshes = 0, viewerRefreshes = 0;
    anchor->SetRefreshHandler([&] { ++anchorRefreshes; });
    viewer->SetRefreshHandler([&] { ++viewerRefreshes; });
    // Filling the lists shows the windows, which are made hidden, so that their refresh buttons
    // can be clicked.
    anchor->SetLists({}, {});
    viewer->SetList({});
    RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(Find(anchor, "btn_refresh")));
    ASSERT_TRUE(toolkit::test::Click(Find(viewer, "btn_refresh")));
    RunUntilIdle();
    EXPECT_EQ(anchorRefreshes, 1);
    EXPECT_EQ(viewerRefreshes, 1);

    // Closed any way, the wall stops reloading.
    registry_->FindWnd(IWndManager::KeyOf<ImQueAnchorWnd>())->wnd->Close();
    RunUntilIdle();
    // Three more intervals would bring the count to five if the timer outlived the window; it has
    // to stay at two.
    clock_->Advance(3 * ImQueAnchorWnd::kReloadMs);
    RunUntilIdle();
    EXPECT_EQ(manager_.queries.size(), 2u);
}

TEST_F(ImQueWndsTest, FilledWallsRender) {
    ImQueInfo* open = Question("k1", "什么时候下课[微笑]", "", true, "小明");
    ImQueInfo* answered = Question("k2", "第二题", "马上就讲[大笑]", true, "小红");
    ImQueAnchorWnd* anchor = Anchor();
    ImQueViewerWnd* viewer = Viewer();
    ASSERT_NE(anchor, nullptr);
    ASSERT_NE(viewer, nullptr);
    // An open and an answered question in each wall, so that the pictures show both kinds of row.
    anchor->SetLists({open, answered}, {open, answered});
    viewer->SetList({open, answered});
    RunUntilIdle();
    for (toolkit::SHostWnd* wnd : {static_cast<toolkit::SHostWnd*>(anchor), static_cast<toolkit::SHostWnd*>(viewer)}) {
        toolkit::CSize size;
        // Again more than half of the window's 190,080 pixels must be drawn, now with rows in
        // place of the empty texts.
        EXPECT_GT(VisiblePixels(wnd, wnd == anchor ? "im_que_anchor_rows.png" : "im_que_viewer_rows.png", &size),
                  396 * 480 / 2);
        EXPECT_EQ(size, toolkit::CSize(396, 480));
    }
}

}  // namespace
