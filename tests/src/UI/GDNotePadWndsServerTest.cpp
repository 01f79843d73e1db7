// The group notepad windows over the real group manager and the loopback platform: the list's rows measured from
// the notes, read-only and editable lists, adding and editing through the manager, the list read again after a
// save; the editor's picture checks with picture files of exact sizes made here, the line breaks of a submission,
// the bold switch, the keys, the busy state and the layouts drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Manager/IWndManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/Im/ItemEmoticon.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/ChatInput.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "support/SourcePaths.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/TestDriver.h"
#include "win/FileDialog.h"
#include "win/WindowState.h"

namespace {

using chatroomtest::RoomBody;
using sessiontest::Reply;
using toolkit::test::Find;
using toolkit::test::TextUtf8;

constexpr const char* kDetailPath = "/learn/app/clientapi/live/discuss/note/detail.do";
constexpr const char* kSavePath = "/learn/app/clientapi/live/discuss/note/save.do";

// CRC-32 with the reflected polynomial, the checksum a PNG chunk has to carry. Picture needs it
// because a chunk with a wrong sum may make a decoder refuse the file.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // The subtraction makes a mask from the lowest bit: 1 gives all ones and lets the
        // polynomial in, 0 gives zero. For crc 1 the result is 0 ^ 0xEDB88320.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores lengths and checksums with the highest byte first: 0x00100001 becomes 00 10 00 01.
// The braces build the string from four characters, so zero bytes stay in it.
std::string BigEndian(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// Items as short texts: "t:<text>", "b:<bold text>", "img", "emo:<code>".
std::vector<std::string> Describe(const Im::MsgContent* content) {
    std::vector<std::string> out;
    // A null content gives an empty list, so callers need no check of their own.
    for (int i = 0; content && i < content->GetItemCount(); ++i) {
        const Im::ImItem* item = content->GetItem(i);
        switch (item->GetType()) {
            case Im::ImItem::kText: {
                auto* text = static_cast<const Im::ItemText*>(item);
                out.push_back((text->IsBold() ? "b:" : "t:") + text->GetText());
                break;
            }
            case Im::ImItem::kImage:
                out.push_back("img");
                break;
            case Im::ImItem::kEmoticon:
                out.push_back("emo:" + static_cast<const Im::ItemEmoticon*>(item)->GetCode());
                break;
            default:
                out.push_back("?");
        }
    }
    return out;
}

// Runs the windows over a real GroupManager and the loopback server. Windows are looked up in the
// registry each time, because saving and closing destroy them behind the test's back. Room has to
// run first in tests that read or save notes.
class NotePadWndsTest : public liveroomtest::LiveRoomFixture {
protected:
    // A failure in the base fixture or in loading the UI ends the setup here, before anything
    // below uses them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LiveRoomFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        script = uitest::ModalScript::Install();
        groups = GroupManager::Create();
        registry = Get<IWndManager>();
        PopupTip::ClearShown();
        win::test::ResetOpenFile();
    }
    void TearDown() override {
        // The registry is asked again after each round, because the pointer to a closed editor
        // must not be used any more. Editors go before the list.
        for (GDNotePadEditWnd* e = Editor(); e; e = Editor()) {
            e->Close();
            toolkit::test::RunUntilIdle();
        }
        if (GDNotePadListWnd* l = List()) l->Close();
        toolkit::test::RunUntilIdle();
        // The scripted file choices are shared state and would otherwise reach the next test.
        win::test::ResetOpenFile();
        uitest::ModalScript::Uninstall();
        PopupTip::ClearShown();
        LiveRoomFixture::TearDown();
    }

    // Null when no list window is registered, which the tests use as the sign that it closed.
    GDNotePadListWnd* List() { return IWndManager::Find<GDNotePadListWnd>(registry); }
    GDNotePadEditWnd* Editor() { return IWndManager::Find<GDNotePadEditWnd>(registry); }

    // The room "R1" with the user a viewer and the team t1 (chat room c1).
    void Room() {
        ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", "3"));
        ASSERT_NE(room, nullptr);
        auto* team = new TeamStructInfo;  // the room keeps this reference
        team->teamId = "t1";
        team->teamSeq = 1;
        team->rlDiscussId = "c1";
        // The team gives the notes their chat room: OpenList asks for "t1", whose rlDiscussId is
        // "c1".
        room->teamList.push_back(team);
    }
    static Json::Value Note(const std::string& id, const std::string& content, const std::string& author = "作者",
                            const std::string& date = "10-01 09:30") {
        Json::Value note;
        note["noteId"] = id;
        note["content"] = content;
        note["teamId"] = "t1";
        note["teamSeq"] = "1";
        note["updatedUserName"] = author;
        note["updatedDateStr"] = date;
        return note;
    }
    void ServeNotes(const std::vector<Json::Value>& notes) {
        Json::Value body;
        // Set as an array explicitly, so that without notes the body has an empty list and not
        // null.
        body["list"] = Json::Value(Json::arrayValue);
        for (const Json::Value& note : notes) body["list"].append(note);
        // Calling this again changes what the next read gets, which is how tests simulate notes
        // changed on the server.
        server.Route("POST", kDetailPath, Reply("0", body));
    }
    // Opens the list of t1 through the manager and waits for it to show `rows` rows.
    GDNotePadListWnd* OpenList(bool readOnly, int rows) {
        groups->OpenNotepadListWnd("t1", "1", readOnly);
        EXPECT_TRUE(Until([&] {
            // An open list keeps showing its old rows while the new ones are read. The wait
            // therefore needs something that differs, and tests that open the list twice serve
            // another number of notes the second time.
            return List() && List()->IsWindowVisible() && Rows(List())->GetItemCount() == rows &&
                   List()->IsReadOnly() == readOnly;
        }));
        return List();
    }
    template <class Pred>
    bool Until(Pred done) {
        // Alternates between pumping the network and the UI's idle work until the condition holds.
        // One more idle run afterwards settles what the last answer set off. The result is false
        // when the wait gave up.
        const bool ok = trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return done();
        });
        toolkit::test::RunUntilIdle();
        return ok;
    }
    // Answers the next message box with OK, keeping its text.
    void AnswerBox() {
        // Has to be called before the action that raises the box, since the step runs while that
        // box is modal.
        script->Then([this] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(1);
        });
    }
    toolkit::SListView* Rows(GDNotePadListWnd* list) {
        return static_cast<toolkit::SListView*>(Find(list, "lv_notepad"));
    }
    static bool Visible(toolkit::SHostWnd* host, const char* name) {
        toolkit::SWindow* w = Find(host, name);
        return w && w->IsVisible();
    }
    // A missing control counts as not enabled, and Visible treats it as hidden in the same way.
    static bool Enabled(toolkit::SWindow* w) { return w && !w->IsDisabled(true); }

    // A PNG of `width` by `height` pixels, padded with an ancillary chunk to `bytes` bytes when given.
    std::string Picture(const std::string& name, int width, int height, size_t bytes = 0) {
        // The name may contain folders below the temporary one; they have to exist already.
        const std::string path = tmp.Path() + "/" + name;
        std::shared_ptr<toolkit::IBitmap> bmp =
            toolkit::SApplication::getSingletonPtr()->GetRenderFactory()->CreateBitmap();
        // Four bytes a pixel, all with the same half value, since the checks are about size and
        // not about looks.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x80);
        EXPECT_TRUE(bmp->Init(width, height, pixels.data()));
        EXPECT_TRUE(bmp->SaveToPng(path));
        if (bytes == 0) return path;
        std::ifstream in(path, std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        // 12 bytes are what a chunk costs without data: 4 for the length, 4 for the type, 4 for
        // the checksum. The target has to leave room for them.
        EXPECT_GE(bytes, png.size() + 12);
        // A lowercase first letter marks a PNG chunk as ancillary, so a decoder that does not know
        // it skips it and still reads the picture.
        const std::string kind = "zzPd";
        // For a PNG of 100 bytes and a target of 1048576 the data is 1048464 bytes long, and 100 +
        // 12 + 1048464 is the target again.
        const std::string data(bytes - png.size() - 12, 'p');
        // The checksum covers type and data but not the length in front of them.
        const std::string chunk =
            BigEndian(static_cast<uint32_t>(data.size())) + kind + data + BigEndian(Crc32(kind + data));
        // IEND has no data, so it is exactly the last 12 bytes, and it must stay the last chunk.
        png.insert(png.size() - 12, chunk);  // before IEND
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the path is returned.
        std::ofstream(path, std::ios::binary) << png;
        EXPECT_EQ(png.size(), bytes);
        return path;
    }
    // Opens the editor through the manager on a note of t1 whose content is `items`; the test keeps its reference.
    NotepadDetailInfo* EditNote(std::vector<std::unique_ptr<Im::ImItem>> items) {
        // The count starts with the test's reference, so the caller has to Release the note. When
        // an editor is already open the manager keeps that one, so tests close it before they edit
        // another note.
        auto* note = new NotepadDetailInfo;
        note->noteId = "n1";
        note->teamId = "t1";
        note->teamSeq = "1";
        note->imDiscussId = "c1";
        note->richContent = new Im::MsgContent(std::move(items));
        groups->OpenNotepadEditWnd(note);
        return note;
    }
    // Needs an open editor, so callers check Editor() first.
    ChatInput* EditorInput() { return static_cast<ChatInput*>(Find(Editor(), "cv_content")); }

    std::shared_ptr<uitest::ModalScript> script;
    GroupManager* groups = nullptr;
    IWndManager* registry = nullptr;
    // Texts of the answered message boxes, in order. Tests with several cases clear it before each
    // one.
    std::vector<std::wstring> boxTexts;
};

// Takes ownership of raw item pointers. They are pushed one by one because an initializer list can
// only be copied from, which unique_ptr forbids.
template <class... Ts>
std::vector<std::unique_ptr<Im::ImItem>> Items(Ts... items) {
    std::vector<std::unique_ptr<Im::ImItem>> out;
    (out.push_back(std::unique_ptr<Im::ImItem>(items)), ...);
    return out;
}

// The new item has no owner yet; it is meant to go straight into Items.
Im::ImItem* Text(const char* text, bool bold = false) { return new Im::ItemText(text, bold); }

// ---- The list -----------------------------------------------------------------------------------------------------

TEST_F(NotePadWndsTest, EachNoteIsARowAsHighAsItsMeasuredContent) {
    Room();
    // The contents are chosen for their heights: nothing, two lines, one line. The authors' names
    // lie on both sides of the length at which a name is cut.
    ServeNotes({Note("n1", "", "六个字的名字"), Note("n2", "one<br>two", "七个字的名字呀", "10-02 08:00"),
                Note("n3", "<b>bold</b>",
                     "\xF0\x9F\x98\x80"
                     "五个字名字")});
    GDNotePadListWnd* list = OpenList(false, 3);
    ASSERT_NE(list, nullptr);
    toolkit::SListView* lv = Rows(list);
    ASSERT_EQ(lv->GetItemCount(), 3);
    const auto& rows = list->Rows();
    EXPECT_EQ(rows[0]->noteId, "n1");
    EXPECT_EQ(rows[0]->height, 6);  // an empty content
    // 6 for the empty content and 30 for the line with author and time above it.
    EXPECT_EQ(lv->GetRowHeight(0), 36);
    // The height of one text line, taken from the one-line note so that the test does not depend
    // on the font.
    const int line = rows[2]->height - 6;
    ASSERT_GT(line, 0);
    // Two lines share a single margin of 6; it is not added for each line.
    EXPECT_EQ(rows[1]->height, 2 * line + 6);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lv->GetRowHeight(i), rows[i]->height + 30);
        toolkit::SWindow* content = lv->GetItemPanel(i)->FindChildByName("cv_content");
        ASSERT_NE(content, nullptr);
        // The control has exactly the measured height, so the text is neither cut nor followed by
        // a gap, and it starts below the 30 pixels of the head line.
        EXPECT_EQ(content->GetWindowRect().Height(), rows[i]->height);
        EXPECT_EQ(content->GetWindowRect().top - lv->GetItemPanel(i)->GetWindowRect().top, 30);
        EXPECT_EQ(content->GetWindowRect().Width(), 407);
        EXPECT_TRUE(Enabled(lv->GetItemPanel(i)->FindChildByName("btn_edit")));
    }
    auto text = [&](int row, const char* name) { return TextUtf8(lv->GetItemPanel(row)->FindChildByName(name)); };
    EXPECT_EQ(text(0, "txt_asker_name"), "六个字的名字");
    // Seven characters are cut to six and three dots, while the six of row 0 stay whole.
    EXPECT_EQ(text(1, "txt_asker_name"), "七个字的名字...");
    // The emoji counts two, so with five more characters the name has seven. Six units stay: the
    // emoji and four characters.
    EXPECT_EQ(text(2, "txt_asker_name"), "\xF0\x9F\x98\x80五个字名...");  // a pair counts two and is kept whole
    EXPECT_EQ(text(1, "txt_time"), "10-02 08:00");
    EXPECT_EQ(text(1, "cv_content"), "one\ntwo");
    // The time stands to the right of the name with at least 20 pixels between them.
    EXPECT_GE(lv->GetItemPanel(1)->FindChildByName("txt_time")->GetWindowRect().left,
              lv->GetItemPanel(1)->FindChildByName("txt_asker_name")->GetWindowRect().right + 20);
    EXPECT_EQ(TextUtf8(Find(list, "txt_title")), "1");
    EXPECT_TRUE(Visible(list, "btn_add"));
    EXPECT_FALSE(list->IsReadOnly());
}

TEST_F(NotePadWndsTest, AnEmptyListStillShowsTheWindow) {
    Room();
    ServeNotes({});
    // OpenList waits for a visible window with no rows, so a manager that skipped the window for
    // an empty answer would fail here.
    GDNotePadListWnd* list = OpenList(true, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsWindowVisible());
    EXPECT_EQ(Rows(list)->GetItemCount(), 0);
}

TEST_F(NotePadWndsTest, ReadOnlyRowsTakeNoClicksUntilTheListIsEditableAndBoundAgain) {
    Room();
    ServeNotes({Note("n1", "first"), Note("n2", "second")});
    GDNotePadListWnd* list = OpenList(true, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(Visible(list, "btn_add"));
    // The second row is used so that a wrong mapping from row to note would be noticed further
    // down.
    toolkit::SWindow* edit = Rows(list)->GetItemPanel(1)->FindChildByName("btn_edit");
    EXPECT_FALSE(Enabled(edit));
    // The click's result is not checked; what counts is that no editor opens.
    toolkit::test::Click(edit);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Editor(), nullptr);

    list->SetReadOnly(false);
    EXPECT_TRUE(Visible(list, "btn_add"));  // at once
    EXPECT_FALSE(Enabled(edit));            // until bound again
    // Three notes instead of two, so that OpenList can tell the new rows from the old ones.
    ServeNotes({Note("n1", "first"), Note("n2", "second"), Note("n3", "third")});
    list = OpenList(false, 3);
    // Looked up again, because opening the list has bound its rows anew.
    edit = Rows(list)->GetItemPanel(1)->FindChildByName("btn_edit");
    EXPECT_TRUE(Enabled(edit));
    ASSERT_TRUE(toolkit::test::Click(edit));
    toolkit::test::RunUntilIdle();
    GDNotePadEditWnd* editor = Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->Note(), nullptr);
    // Row 1 holds the second note, so the editor must have got that row's note.
    EXPECT_EQ(editor->Note()->noteId, "n2");
    EXPECT_EQ(TextUtf8(Find(editor, "cv_content")), "second");
    EXPECT_EQ(TextUtf8(Find(editor, "txt_title")), "1");
}

TEST_F(NotePadWndsTest, AddingOpensTheEditorOnANewNoteOfTheTeamSetSoFar) {
    // Made without the manager, so no team has been set and the new note's team fields are all
    // empty.
    GDNotePadListWnd* list = IWndManager::GetOrCreate<GDNotePadListWnd>(registry);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(toolkit::test::Click(Find(list, "btn_add")));
    toolkit::test::RunUntilIdle();
    ASSERT_NE(Editor(), nullptr);
    NotepadDetailInfo* note = Editor()->Note();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->noteId, "");
    EXPECT_EQ(note->teamId, "");
    EXPECT_EQ(note->teamSeq, "");
    EXPECT_EQ(note->imDiscussId, "");
    EXPECT_EQ(TextUtf8(Find(Editor(), "cv_content")), "");
    // Only one editor can be open at a time; left open, it would keep the first note when
    // "btn_add" is clicked again.
    Editor()->Close();
    toolkit::test::RunUntilIdle();

    // A new team changes the title at once, and notes added from now on carry its id, number and
    // chat room.
    list->SetTeam("t7", "7", "c7");
    EXPECT_EQ(TextUtf8(Find(list, "txt_title")), "7");
    ASSERT_TRUE(toolkit::test::Click(Find(list, "btn_add")));
    toolkit::test::RunUntilIdle();
    ASSERT_NE(Editor(), nullptr);
    // The earlier pointer belonged to the closed editor, so the note is fetched again.
    note = Editor()->Note();
    EXPECT_EQ(note->teamId, "t7");
    EXPECT_EQ(note->teamSeq, "7");
    EXPECT_EQ(note->imDiscussId, "c7");
    EXPECT_EQ(TextUtf8(Find(Editor(), "txt_title")), "7");
}

TEST_F(NotePadWndsTest, ASavedNoteComesBackInTheListReadAgainAndAFailedReadKeepsTheList) {
    Room();
    ServeNotes({Note("n1", "old")});
    GDNotePadListWnd* list = OpenList(false, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(toolkit::test::Click(Rows(list)->GetItemPanel(0)->FindChildByName("btn_edit")));
    toolkit::test::RunUntilIdle();
    ASSERT_NE(Editor(), nullptr);
    ChatInput* input = EditorInput();
    // An empty selection at the end, so the new text is appended as a bold run after "old".
    input->SetSel(input->GetTextLength(), input->GetTextLength());
    input->InsertText(" and new", true);

    server.Route("POST", kSavePath, Reply("0", Json::Value()));
    // Set before the click, since the save is followed by a new read of the list. The second note
    // and the changed author show that the rows come from that read and not from the editor.
    ServeNotes({Note("n1", "old<b> and new</b>", "我"), Note("n2", "other")});
    ASSERT_TRUE(toolkit::test::Click(Find(Editor(), "btn_send")));
    ASSERT_TRUE(Until([&] { return Editor() == nullptr && List() && Rows(List())->GetItemCount() == 2; }));
    // Exactly one request, so one click does not save twice.
    const auto saves = server.RequestsTo(kSavePath);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].Form("noteId"), "n1");
    EXPECT_NE(saves[0].Form("content").find(" and new"), std::string::npos);
    EXPECT_NE(saves[0].Form("content"), "old and new");  // the bold run stays marked
    EXPECT_EQ(List(), list);                             // the same window, rows replaced
    EXPECT_EQ(TextUtf8(Rows(list)->GetItemPanel(0)->FindChildByName("txt_asker_name")), "我");

    // A list that cannot be read again says so and keeps what it shows.
    server.Route("POST", kDetailPath, Reply("5", Json::Value(), "busy"));
    AnswerBox();
    groups->OpenNotepadListWnd("t1", "1", false);
    ASSERT_TRUE(Until([&] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts.back(), L"获取记事本列表失败");
    ASSERT_EQ(List(), list);
    EXPECT_EQ(Rows(list)->GetItemCount(), 2);
}

// ---- The editor ---------------------------------------------------------------------------------------------------

TEST_F(NotePadWndsTest, PicturesAreCheckedWhenInsertedAndPlacedOnALineOfTheirOwn) {
    NotepadDetailInfo* note = EditNote({});
    ASSERT_NE(Editor(), nullptr);
    ChatInput* input = EditorInput();
    // Grows the folder until the path is longer than 300 characters, beyond the 256 of the file
    // dialog's buffer. Each folder name stays at 40, short enough for a file system.
    std::string deep = tmp.Path();
    while (deep.size() < 300) deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    // Picture puts the temporary folder in front itself, so that prefix and the slash after it are
    // cut off.
    const std::string tooLong = Picture(deep.substr(tmp.Path().size() + 1) + "/p.png", 4, 4);
    struct Case {
        const char* name;
        std::string path;  // empty: cancelled
        // Null when no message is expected; the case then checks that none came up.
        const wchar_t* box;
    };
    const Case cases[] = {
        {"exactly 1 MB", Picture("mb.png", 16, 16, 1048576), nullptr},
        {"one byte more", Picture("mb1.png", 16, 16, 1048577), L"图片大小不能超过1MB"},
        {"2048 by 2048", Picture("square.png", 2048, 2048), nullptr},
        {"2049 by 2048", Picture("wide.png", 2049, 2048), L"图片尺寸太大"},
        {"not a picture",
         [&] {
             std::ofstream(tmp.Path() + "/text.png") << "plain text";
             return tmp.Path() + "/text.png";
         }(),
         L"加载图片失败，请确认文件是正确的图片"},
        {"cancelled", "", nullptr},
        {"longer than the buffer", tooLong, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty input, so the text afterwards comes from that picture
        // alone.
        input->ClearWindowText();
        boxTexts.clear();
        // Without a value the dialog reports that the user cancelled.
        win::test::ScriptOpenFile(c.path.empty() ? std::nullopt
                                                 : std::optional<std::wstring>(base::Utf8ToWide(c.path)));
        // Scripted only when a box is due, since an unused step would answer the box of a later
        // case.
        if (c.box) AnswerBox();
        ASSERT_TRUE(toolkit::test::Click(Find(Editor(), "btn_image")));
        toolkit::test::RunUntilIdle();
        if (c.box) {
            EXPECT_EQ(boxTexts, std::vector<std::wstring>{c.box});
        } else {
            EXPECT_TRUE(boxTexts.empty());
        }
        // A cancelled dialog and a path too long for the buffer insert nothing and raise no box
        // either.
        const bool inserted = !c.box && !c.path.empty() && c.path != tooLong;
        // An inserted picture is a single placeholder character in the text, followed by its line
        // break.
        const std::wstring expected = inserted ? std::wstring(1, toolkit::WCH_EMBEDDING) + L"\n" : L"";
        EXPECT_EQ(input->GetWindowText(), expected);
    }
    const auto calls = win::test::OpenFileCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().owner, Editor()->GetHwnd());
    ASSERT_EQ(calls.back().filters.size(), 1u);
    EXPECT_EQ(calls.back().filters[0].first, L"图片文件");
    EXPECT_EQ(calls.back().filters[0].second, L"*.png;*.jpg;*.gif;*.bmp");
    EXPECT_EQ(calls.back().filterIndex, 1u);
    // The buffer size that the "longer than the buffer" case exceeds.
    EXPECT_EQ(calls.back().maxFile, 256u);
    EXPECT_EQ(calls.back().flags, 530440u);

    // A line break comes before a picture only after a character that is none; one always follows it.
    const std::string small = Picture("small.png", 8, 8);
    struct Place {
        const char* before;
        std::wstring text;
    };
    const std::wstring obj(1, toolkit::WCH_EMBEDDING);
    // Nothing before the picture needs no break; after "a" one is added; after "a\n" the one
    // already there is enough.
    const Place places[] = {{"", obj + L"\n"}, {"a", L"a\n" + obj + L"\n"}, {"a\n", L"a\n" + obj + L"\n"}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.before);
        input->ClearWindowText();
        // The picture goes in at the caret, which stands behind the text just inserted.
        input->InsertText(p.before, false);
        win::test::ScriptOpenFile(base::Utf8ToWide(small));
        ASSERT_TRUE(toolkit::test::Click(Find(Editor(), "btn_image")));
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(input->GetWindowText(), p.text);
    }
    // The picture goes to the manager with its file and its name for the upload.
    Editor()->Submit();
    // The input still holds the last place tried, "a\n" with the picture and a break. The final
    // break is dropped and leaves an empty text behind.
    EXPECT_EQ(Describe(note->richContent), (std::vector<std::string>{"t:a\n", "img", "t:"}));
    auto* picture = static_cast<Im::ItemImage*>(note->richContent->GetItem(1));
    EXPECT_EQ(picture->GetLocalPath(), small);
    // The address is empty because nothing has been uploaded yet; the local path tells where the
    // bytes are.
    EXPECT_EQ(picture->GetUrl(), "");
    EXPECT_EQ(picture->GetExtra(), "small.png");
    note->Release();
}

TEST_F(NotePadWndsTest, ASubmissionKeepsOneLineBreakAroundPicturesAndRefusesAnEmptyNote) {
    const std::string pic = Picture("pic.png", 8, 8);
    // The program's picture of the emoticon inserted, in the app's emoticon folder.
    const std::filesystem::path emoticons = Get<IApp>()->GetEmoticonDir();
    // The emoticon case needs the picture file in this folder, and the folder may not exist in a
    // fresh test directory.
    std::filesystem::create_directories(emoticons);
    std::filesystem::copy_file(std::filesystem::path(vktest::SourceRoot()) / "resources/emoticon/0005@2x.png",
                               emoticons / "0005@2x.png", std::filesystem::copy_options::overwrite_existing);
    // Makes a new item on each call, because each content owns and deletes its items.
    auto Pic = [&] { return new Im::ItemImage(pic, "pic.png", "", pic); };
    struct Case {
        const char* name;
        // Moved into the note by the loop, so the table cannot be const and each case runs once.
        std::vector<std::unique_ptr<Im::ImItem>> content;
        std::vector<std::string> stored;  // empty: refused
    };
    Case cases[] = {
        {"runs collapse", Items(Text("a\n\n\nb")), {"t:a\nb"}},
        {"a leading run goes", Items(Text("\n\nx")), {"t:x"}},
        {"two pictures", Items(Pic(), Pic()), {"img", "t:\n", "img"}},
        {"text around a picture", Items(Text("a"), Pic(), Text("b")), {"t:a\n", "img", "t:\nb"}},
        {"runs around a picture", Items(Text("a\n\n\n"), Pic(), Text("\n\n\nb")), {"t:a\n", "img", "t:\nb"}},
        {"the last text loses its run", Items(Text("x"), Text("y\n\n", true)), {"t:x", "b:y"}},
        {"bold runs stay", Items(Text("plain "), Text("B", true), Text(" tail")), {"t:plain ", "b:B", "t: tail"}},
        {"one picture", Items(Pic()), {"img"}},
        {"an emoticon and the item before it", Items(Text("hi"), new Im::ItemEmoticon("0005")), {"t:hi", "emo:0005"}},
        {"blanks and line breaks", Items(Text("  \n \n  ")), {}},
        {"blank runs of both kinds", Items(Text(" \n"), Text(" ", true)), {}},
        {"nothing", Items(), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupTip::ClearShown();
        NotepadDetailInfo* note = EditNote(std::move(c.content));
        ASSERT_NE(Editor(), nullptr);
        // A refused submission has to leave the very same content object in the note, which
        // comparing the pointers shows.
        Im::MsgContent* before = note->richContent;
        ASSERT_TRUE(toolkit::test::Click(Find(Editor(), "btn_send")));
        toolkit::test::RunUntilIdle();
        if (c.stored.empty()) {
            EXPECT_EQ(note->richContent, before);
            ASSERT_EQ(PopupTip::Shown().size(), 1u);
            // An empty note is refused with a tip instead of a message box, so no answer is
            // scripted.
            EXPECT_EQ(PopupTip::Shown().back().text, L"内容不能为空");
            EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kWarning);
        } else {
            // For "a", a picture and "b" the editor adds a break on each side, giving "a\n", the
            // picture, "\nb". With three breaks on each side the result is the same.
            EXPECT_EQ(Describe(note->richContent), c.stored);
            EXPECT_TRUE(PopupTip::Shown().empty());
        }
        Editor()->Close();
        toolkit::test::RunUntilIdle();
        // Any count above one would mean that something still holds the note after the close.
        EXPECT_EQ(note->RefCount(), 1);  // the closed editor let its reference go
        note->Release();
    }
}

TEST_F(NotePadWndsTest, LineBreaksCollapseAndCount) {
    struct Case {
        const char* text;
        const char* collapsed;
        int leading;
        int trailing;
    };
    // A run of breaks shrinks to its first character, also when it mixes both kinds: "x\r\n\r\n"
    // becomes "x\r". The counts go by character, so that same run counts 4, and a text made of
    // breaks alone counts in full from both ends.
    const Case cases[] = {{"a\r\r\rb", "a\rb", 0, 0}, {"\n\nx", "x", 2, 0},       {"\n\n", "\n", 2, 2},
                          {"\nx\n", "\nx\n", 1, 1},   {"x\r\n\r\n", "x\r", 0, 4}, {"", "", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GDNotePadEditWnd::CollapseLineBreaks(c.text), c.collapsed);
        EXPECT_EQ(GDNotePadEditWnd::CountLeadingLineBreaks(c.text), c.leading);
        EXPECT_EQ(GDNotePadEditWnd::CountTrailingLineBreaks(c.text), c.trailing);
    }
}

TEST_F(NotePadWndsTest, TheBoldButtonsFollowTheSelectionAndTheKeysSubmitOrBreakTheLine) {
    // Offsets 0 to 2 are plain and 2 to 4 bold, which the selections below rely on.
    NotepadDetailInfo* note = EditNote(Items(Text("ab"), Text("cd", true)));
    GDNotePadEditWnd* editor = Editor();
    ASSERT_NE(editor, nullptr);
    ChatInput* input = EditorInput();
    input->SetSel(2, 4);
    // The two buttons share one role: the visible one names what a click would do, so a bold
    // selection shows "btn_bold_off".
    EXPECT_FALSE(Visible(editor, "btn_bold_on"));
    EXPECT_TRUE(Visible(editor, "btn_bold_off"));
    input->SetSel(0, 1);
    EXPECT_TRUE(Visible(editor, "btn_bold_on"));

    // Bold on the selection "ab", then off again on "a".
    input->SetSel(0, 2);
    // The whole text is bold after this click; the next one takes it off "a" again, which leaves
    // "a" plain and "bcd" bold for the submission below.
    ASSERT_TRUE(toolkit::test::Click(Find(editor, "btn_bold_on")));
    EXPECT_TRUE(Visible(editor, "btn_bold_off"));
    input->SetSel(0, 1);
    ASSERT_TRUE(toolkit::test::Click(Find(editor, "btn_bold_off")));
    EXPECT_TRUE(Visible(editor, "btn_bold_on"));

    // Enter breaks the line, Ctrl+Enter submits.
    input->SetFocus();
    input->SetSel(input->GetTextLength(), input->GetTextLength());
    ASSERT_TRUE(toolkit::test::SendKey(editor, toolkit::VK_RETURN));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(input->GetWindowText(), L"abcd\n");
    // Ctrl is held down around the Return and let go afterwards, so that later keys are plain
    // again.
    ASSERT_TRUE(toolkit::test::KeyDown(editor, toolkit::VK_CONTROL));
    ASSERT_TRUE(toolkit::test::SendKey(editor, toolkit::VK_RETURN));
    ASSERT_TRUE(toolkit::test::KeyUp(editor, toolkit::VK_CONTROL));
    toolkit::test::RunUntilIdle();
    // The break typed before is at the end of the note, so the submission drops it and an empty
    // text remains.
    EXPECT_EQ(Describe(note->richContent), (std::vector<std::string>{"t:a", "b:bcd", "t:"}));
    note->Release();
}

TEST_F(NotePadWndsTest, AStoredPictureThatCouldNotBeHadShowsAPlaceholderAndKeepsItsAddressWhenSaved) {
    Room();
    // A note read back with a picture whose download failed: its address, no file.
    const std::string url = server.HttpUrl() + "/notes/lost.png?width=200&height=120";
    // The placeholder is expected at 200 by 120, the numbers in the address, and not at the 400 by
    // 350 passed here.
    auto* lost = new Im::ItemImage(url, "", url, "", Im::ItemImage::kOwnSize, Im::ItemImage::kOwnSize, 400, 350);
    NotepadDetailInfo* note = EditNote(Items(Text("before\n"), lost, Text("\nafter")));
    ASSERT_NE(Editor(), nullptr);
    ChatInput* input = EditorInput();
    // The picture keeps its place, shown as the placeholder at the size it was stored with.
    ASSERT_EQ(input->GetOle()->GetObjectCount(), 1);
    toolkit::REOBJECT shown;
    ASSERT_EQ(input->GetOle()->GetObject(0, &shown), toolkit::S_OK);
    toolkit::ISmileyCtrl* placeholder = shown.obj->AsSmiley();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetPath(), "imgx:notepad_picture_missing");
    EXPECT_EQ(placeholder->GetLayoutSize(), toolkit::CSize(200, 120));
    EXPECT_EQ(input->GetWindowText(), L"before\n" + std::wstring(1, toolkit::WCH_EMBEDDING) + L"\nafter");
    // Drawn in the editor: the placeholder's light card where the picture stands.
    std::shared_ptr<toolkit::IBitmap> shot = Editor()->Render();
    ASSERT_NE(shot, nullptr);
    // "before\n" has seven characters, so the picture is the character at index 7.
    const toolkit::CPoint at = input->PosFromChar(7);
    const toolkit::CRect area = input->GetChildrenLayoutRect();
    // 100 to the right and 10 down from the picture's corner is still well inside its 200 by 120.
    // The position is relative to the input's layout area, so that area's corner is added.
    const toolkit::CPoint inside(area.left + at.x + 100, area.top + at.y + 10);
    // The rows are stored one after another with four bytes a pixel.
    const uint8_t* px = shot->GetPixelBits() + (static_cast<size_t>(inside.y) * shot->Width() + inside.x) * 4;
    // All three colours are equal, so the order of the channels does not matter.
    EXPECT_EQ(std::vector<int>({px[0], px[1], px[2]}), std::vector<int>({242, 242, 242}));

    // Saved as it is: the stored picture goes out with its address again; nothing is uploaded.
    server.Route("POST", kSavePath, Reply("0", Json::Value()));
    // The list is read after the save and needs an answer too.
    ServeNotes({Note("n1", "x")});
    ASSERT_TRUE(toolkit::test::Click(Find(Editor(), "btn_send")));
    ASSERT_TRUE(Until([&] { return server.RequestsTo(kSavePath).size() == 1u && Editor() == nullptr; }));
    const std::string saved = server.RequestsTo(kSavePath)[0].Form("content");
    // The query with width and height has to survive as well, since the next display takes the
    // size from it.
    EXPECT_NE(saved.find(server.HttpUrl() + "/notes/lost.png?width=200&height=120"), std::string::npos) << saved;
    EXPECT_NE(saved.find("before"), std::string::npos) << saved;
    EXPECT_NE(saved.find("after"), std::string::npos) << saved;
    note->Release();
}

TEST_F(NotePadWndsTest, TheUsersCloseOfAChangedNoteAsksToSave) {
    Room();
    struct Case {
        const char* name;
        bool change;
        bool byWindowManager;  // the window manager's close request instead of the close button
        int answer;            // 0: no question expected; 1 save, 7 do not save, 2 the question's own close
        bool closed;
        // Save requests this case adds, counted from where the previous case left off.
        size_t saves;
    } cases[] = {
        {"unchanged: closes without a question", false, false, 0, true, 0},
        {"changed, do not save", true, false, 7, true, 0},
        {"changed, the question closed: editing goes on", true, false, 2, false, 0},
        {"changed, save", true, false, 1, true, 1},
        {"the window manager's close asks too", true, true, 7, true, 0},
    };
    server.Route("POST", kSavePath, Reply("0", Json::Value()));
    ServeNotes({Note("n1", "kept")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxTexts.clear();
        // The server keeps its requests across the cases, so only the difference belongs to this
        // one.
        const size_t savesBefore = server.RequestsTo(kSavePath).size();
        NotepadDetailInfo* note = EditNote(Items(Text("kept")));
        GDNotePadEditWnd* editor = Editor();
        ASSERT_NE(editor, nullptr);
        if (c.change) {
            ChatInput* input = EditorInput();
            input->SetSel(input->GetTextLength(), input->GetTextLength());
            input->InsertText(" more", false);
        }
        EXPECT_EQ(editor->HasChanges(), c.change);
        if (c.answer != 0) {
            // The answer is copied into the step, which runs later, inside the question's own
            // loop.
            script->Then([this, answer = c.answer] {
                auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
                ASSERT_NE(box, nullptr);
                boxTexts.push_back(box->GetContent());
                if (answer == 2) {
                    // Closing the question is its Cancel and not one of its buttons; the editor
                    // must then stay open with the text unsaved.
                    box->Cancel();
                } else {
                    box->OnBtnClick(answer);
                }
            });
        }
        if (c.byWindowManager) {
            // The message is only queued here; the idle run below delivers it and the question
            // comes up within it.
            win::PostMessage(editor->GetHwnd(), win::WM_CLOSE, 0, 0);
            toolkit::test::RunUntilIdle();
        } else {
            ASSERT_TRUE(toolkit::test::Click(Find(editor, "btn_close")));
        }
        // Also waits until the scripted step was used, so a question that was expected but not
        // asked fails here.
        ASSERT_TRUE(Until([&] { return (Editor() == nullptr) == c.closed && script->StepsLeft() == 0u; }));
        // A save reaches the server on its own time, so the count is waited for. For the cases
        // without a save it holds at once.
        EXPECT_TRUE(Until([&] { return server.RequestsTo(kSavePath).size() == savesBefore + c.saves; }));
        EXPECT_EQ(boxTexts, c.answer == 0 ? std::vector<std::wstring>{}
                                          : std::vector<std::wstring>{L"记事本内容已修改，是否保存？"});
        if (!c.closed) {
            EXPECT_EQ(TextUtf8(Find(Editor(), "cv_content")), "kept more");
            // Close called by the program does not ask, although the text has changed; only the
            // user's ways of closing do.
            Editor()->Close();
            toolkit::test::RunUntilIdle();
        }
        // A list that the case left open is closed too, so the next case starts without one.
        if (GDNotePadListWnd* l = List()) l->Close();
        toolkit::test::RunUntilIdle();
        note->Release();
    }
}

TEST_F(NotePadWndsTest, BusyDisablesAllButCloseAndASecondEditorBringsTheFirstForward) {
    NotepadDetailInfo* first = EditNote(Items(Text("first")));
    GDNotePadEditWnd* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_FALSE(Visible(editor, "gif_loading"));
    // The state while a save runs: nothing can be changed or sent twice, but the user can still
    // leave.
    editor->SetBusy(true);
    for (const char* name : {"btn_image", "btn_bold_on", "btn_bold_off", "btn_send", "cv_content"})
        EXPECT_FALSE(Enabled(Find(editor, name))) << name;
    EXPECT_TRUE(Enabled(Find(editor, "btn_close")));
    EXPECT_TRUE(Visible(editor, "gif_loading"));
    editor->SetBusy(false);
    for (const char* name : {"btn_image", "btn_bold_on", "btn_send", "cv_content"})
        EXPECT_TRUE(Enabled(Find(editor, name))) << name;
    EXPECT_FALSE(Visible(editor, "gif_loading"));

    auto* other = new NotepadDetailInfo;
    other->teamSeq = "2";
    GDNotePadListWnd* list = IWndManager::GetOrCreate<GDNotePadListWnd>(registry);
    list->ShowWindow(win::SW_SHOW);
    // The list is made the active window first, so that the change of the active window below can
    // be seen.
    win::SetActiveWindow(list->GetHwnd());
    // The request for another note must leave the open one untouched: same window, same note, same
    // text.
    groups->OpenNotepadEditWnd(other);
    EXPECT_EQ(Editor(), editor);
    EXPECT_EQ(editor->Note(), first);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_NE(win::GetActiveWindow(), list->GetHwnd());  // the editor came forward, then the warning
    EXPECT_EQ(TextUtf8(Find(editor, "cv_content")), "first");
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().back().text, L"有其他记事本内容在编辑中！");

    // Closing by the button lets the note go and the registry forgets the editor.
    ASSERT_TRUE(toolkit::test::Click(Find(editor, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Editor(), nullptr);
    // One is the test's own reference, so the closed editor has let go of the note.
    EXPECT_EQ(first->RefCount(), 1);
    first->Release();
    other->Release();
}

TEST_F(NotePadWndsTest, TheLayoutsDrawAtTheirSizes) {
    GDNotePadListWnd* list = IWndManager::GetOrCreate<GDNotePadListWnd>(registry);
    auto* note = new NotepadDetailInfo;
    note->updatedUserName = "作者";
    note->updatedDateStr = "10-01 09:30";
    note->richContent = new Im::MsgContent(Items(Text("记事本的内容"), Text(" 加粗", true)));
    list->SetTeam("t1", "3", "c1");
    // The notes are given directly, so the drawing needs neither a room nor the server.
    list->SetNotes({note});
    NotepadDetailInfo* edited = EditNote(Items(Text("正在编辑的记事")));
    // Both windows share one size and one check.
    for (toolkit::SHostWnd* wnd : std::vector<toolkit::SHostWnd*>{list, Editor()}) {
        std::shared_ptr<toolkit::IBitmap> bmp = wnd->Render();
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->Width(), 460);
        EXPECT_EQ(bmp->Height(), 560);
        // With this variable set the pictures are also written to that folder, to be looked at by
        // hand; without it nothing is saved.
        if (const char* out = std::getenv("VK_TEST_PNG_DIR"))
            bmp->SaveToPng(std::string(out) + (wnd == list ? "/gd_notepad_list.png" : "/gd_notepad_edit.png"));
        int visible = 0;
        const uint8_t* bits = bmp->GetPixelBits();
        // The fourth byte of a pixel is its alpha, so this counts the pixels that are not fully
        // transparent.
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += bits[i * 4 + 3] != 0;
        // More than half of the 257600 pixels, so more than 128800, must be covered; a window that
        // drew nothing would stay near zero.
        EXPECT_GT(visible, 460 * 560 / 2);
    }
    note->Release();
    edited->Release();
}

}  // namespace
