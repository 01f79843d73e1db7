// The speech stage and the group notes of the discussion over the real modules of the live-room fixture: the main
// window's speech controls, the panels as the manager feeds them, note lists with pictures from the loopback server,
// and submissions with their uploads and saves.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SpeechBtn.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GDCtrlViewerWnd.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/TextConv.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "support/ReplyGate.h"
#include "support/SourcePaths.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using chatroomtest::RoomBody;
using sessiontest::Reply;

// The save and upload paths serve twice: they script the server's answers and pick the recorded
// requests that the tests count and read back.
constexpr const char* kDetailPath = "/learn/app/clientapi/live/discuss/note/detail.do";
constexpr const char* kSavePath = "/learn/app/clientapi/live/discuss/note/save.do";
constexpr const char* kUploadPath = "/learn/app/uploadPublicImage.do";
constexpr const char* kSimpleListPath = "/learn/app/clientapi/live/discuss/note/simpleList.do";

// Makes the room's speech list: (viewer id, state) pairs.
void Speeches(ChatRoomDetail* room, const std::vector<std::pair<std::string, int>>& rows) {
    // State 0 is a viewer who is speaking and state 1 a request still waiting for approval: the
    // rows v1=0, v2=0, v3=1 give two speakers and one open request. Every row is put in team 1,
    // whatever the viewer's id.
    std::vector<ViewerSpeechInfo*> list;
    for (const auto& [id, state] : rows) {
        auto* info = new ViewerSpeechInfo;
        info->viewerId = id;
        info->requestState = state;
        info->teamId = "t1";
        info->teamSeq = "1";
        list.push_back(info);
    }
    room->SetViewerSpeeches(list);
    // The test gives up its own references once the room has the list, so the pointers in `list`
    // must not be used after this.
    for (ViewerSpeechInfo* info : list) info->Release();
}

// Runs the speech and note features against the real main window and the group manager, while a
// modal script stands in for the user at message boxes. Tests set the room's data by hand and then
// fire the service events themselves, since nothing else tells the windows that the data changed.
class GroupSpeechTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        // A failed ASSERT inside the base SetUp only returns from that function. The wrapper makes
        // this one stop too, before it uses a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(LiveRoomFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        // Installed before any window is shown, so that a message box opened from here on already
        // meets the script.
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        main = MainOf(mgr);
        ASSERT_NE(main, nullptr);
        groups = GroupManager::Create();
        registry = Get<IWndManager>();
        Get<IConfig>()->GlobalStore()->Get("server.quibra.env").SetString("");
        // The shown tips are kept in a static list that outlives a test. Several tests wait for
        // that list to become non-empty, and a leftover tip would end such a wait at once.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // Queued steps capture this fixture, so the script goes first, while the fixture and its
        // windows still exist.
        uitest::ModalScript::Uninstall();
        PopupTip::ClearShown();
        LiveRoomFixture::TearDown();
    }

    // Room "R1" with the user as `identity`, `live` the live user's id, two teams ("t1"/"c1", "t2"/"c2") and the
    // viewer's own team t2.
    ChatRoomDetail* Room(const std::string& identity, const std::string& live) {
        ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", identity));
        // Overwrites whatever the parsed body said, so a test chooses who is live independently of
        // the user's own identity.
        room->liveAnchor.userId = live;
        for (int seq = 1; seq <= 2; ++seq) {
            auto* team = new TeamStructInfo;  // the room keeps this reference
            team->teamId = "t" + std::to_string(seq);
            team->teamSeq = seq;
            team->rlDiscussId = "c" + std::to_string(seq);
            team->rlVoipId = "m" + std::to_string(seq);
            room->teamList.push_back(team);
        }
        // The own team is t2 while the speech rows and the stored notes belong to t1. A check can
        // therefore tell the user's own team from the team of the row or note it looks at.
        room->teamId = "t2";
        room->teamSeq = 2;
        return room;
    }
    template <class Wnd>
    Wnd* Single() {
        // Looks the window up by type at every call, so the answer follows windows that open and
        // close during a test. Null means that none is registered, which is how the tests check
        // that nothing opened.
        return IWndManager::Find<Wnd>(registry);
    }
    // Answers the next box with `button`, keeping its text.
    void AnswerBox(int button = 1) {
        // Must be queued before the action that opens the box: the box runs its own modal loop,
        // and the test body gets no turn until it is answered. `button` is captured by value
        // because the step runs long after this call has returned.
        script->Then([this, button] {
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            // The text is taken before the click, as the click ends the box.
            boxTexts.push_back(box->GetContent());
            box->OnBtnClick(button);
        });
    }
    // A fixed number of turns, for checks that something did not happen or that a posted update
    // has run. Where there is a condition to wait for, the tests use PumpUntil instead.
    void Turns(int n = 6) {
        for (int i = 0; i < n; ++i) trdtest::PumpOnce();
    }
    static toolkit::SWindow* RowCtl(toolkit::SHostWnd* host, const char* list, int row, const char* name) {
        // Each step of the lookup tolerates a null from the one before, so a missing list, row or
        // control is reported as "list[row].name" by the check below rather than crashing here.
        auto* lv = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(host, list));
        toolkit::SItemPanel* item = lv ? lv->GetItemPanel(row) : nullptr;
        toolkit::SWindow* ctl = item ? item->FindChildByName(name) : nullptr;
        EXPECT_NE(ctl, nullptr) << list << "[" << row << "]." << name;
        return ctl;
    }
    static std::string RowText(toolkit::SHostWnd* host, const char* list, int row, const char* name) {
        return toolkit::test::TextUtf8(RowCtl(host, list, row, name));
    }
    std::string MainText(const char* name) { return toolkit::test::TextUtf8(toolkit::test::Find(main, name)); }
    bool MainVisible(const char* name) {
        toolkit::SWindow* ctl = toolkit::test::Find(main, name);
        // A control that is not found counts as hidden, so a false answer means something only
        // beside a true one for the same name.
        return ctl && ctl->IsVisible();
    }

    // One stored note of team t1 whose HTML is `content`.
    static Json::Value Note(const std::string& id, const std::string& content) {
        // The JSON carries no chat room id. Where a test later finds "c1" on a loaded note, it
        // must have come from the room's team t1.
        Json::Value note;
        note["noteId"] = id;
        note["content"] = content;
        note["teamId"] = "t1";
        note["teamSeq"] = "1";
        return note;
    }
    void ServeNotes(const std::vector<Json::Value>& notes) {
        Json::Value body;
        // Set to an array explicitly, so that with no notes the reply holds an empty list and not
        // a null value.
        body["list"] = Json::Value(Json::arrayValue);
        for (const Json::Value& note : notes) body["list"].append(note);
        server.Route("POST", kDetailPath, Reply("0", body));
    }
    std::string Picture(const std::string& name) { return server.HttpUrl() + "/notes/" + name; }
    // A note of team t1 being edited: `text`, then the pictures (local file, URL) given.
    NotepadDetailInfo* EditedNote(const std::string& text,
                                  const std::vector<std::pair<std::string, std::string>>& pictures = {}) {
        // The caller gets the note with its one reference and releases it at the end of the test.
        // The message content assigned below belongs to the note.
        auto* note = new NotepadDetailInfo;
        note->noteId = "n1";
        note->teamId = "t1";
        note->teamSeq = "1";
        note->imDiscussId = "c1";
        note->richContent = new Im::MsgContent;
        note->richContent->AppendItem(std::make_unique<Im::ItemText>(text));
        for (const auto& [file, url] : pictures) {
            auto picture = std::make_unique<Im::ItemImage>("", "", url, file);
            // The number is the item count before the picture is appended. The text is item 0, so
            // the first picture becomes "name-1.png" and the second "name-2.png"; the upload
            // handler uses this name to tell the pictures apart.
            picture->SetExtra("name-" + std::to_string(note->richContent->GetItemCount()) + ".png");
            note->richContent->AppendItem(std::move(picture));
        }
        return note;
    }
    std::string LocalPicture(const std::string& name) {
        const std::string path = tmp.Path() + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is handed out.
        std::ofstream(path) << "PNG";
        return path;
    }

    std::shared_ptr<uitest::ModalScript> script;
    MainWnd* main = nullptr;
    GroupManager* groups = nullptr;
    IWndManager* registry = nullptr;
    // Collects the text of every answered box in order. It grows until a test clears it, so a wait
    // for a second box needs a clear() first.
    std::vector<std::wstring> boxTexts;
};

TEST_F(GroupSpeechTest, SpeakingCountAndTheAnchorsBadgeFollowTheSpeechList) {
    ChatRoomDetail* room = Room("1", "u1");
    room->discussStatus = Discuss_Speech;
    // The status is set on the room and passed to the window separately, as no event carries it
    // from one to the other here.
    main->OnGroupDiscussStatus(Discuss_Speech);
    // Two rows with state 0 give the "2人正在发言" text, and the single row with state 1 gives the
    // badge its "1".
    Speeches(room, {{"v1", 0}, {"v2", 0}, {"v3", 1}});
    Get<IGroupDiscuss>()->OnSpeechListChanged.Fire();
    Turns();
    EXPECT_EQ(MainText("speech_text"), "2人正在发言");

    Get<IChatRoom>()->OnRoomDetailRefreshed.Fire();
    // No turn is run between firing the event and these checks, so the badge has to be updated
    // within Fire itself.
    EXPECT_TRUE(MainVisible("speech_count"));
    EXPECT_EQ(MainText("speech_count"), "1");
    // In any other status the badge is cleared.
    for (int status : {Discuss_Running, Discuss_None}) {
        room->discussStatus = status;
        Get<IChatRoom>()->OnRoomDetailRefreshed.Fire();
        EXPECT_FALSE(MainVisible("speech_count")) << status;
        // Returning to the speech status makes the badge visible again, so the next round's hidden
        // check starts from a shown badge and proves a change.
        room->discussStatus = Discuss_Speech;
        Get<IChatRoom>()->OnRoomDetailRefreshed.Fire();
        EXPECT_TRUE(MainVisible("speech_count")) << status;
    }
    // An anchor who is not the live one sees no requests.
    room->liveAnchor.userId = "someone";
    Get<IChatRoom>()->OnRoomDetailRefreshed.Fire();
    EXPECT_FALSE(MainVisible("speech_count"));
}

TEST_F(GroupSpeechTest, TheCongratulationShowsOnlyForTheApprovedUser) {
    ChatRoomDetail* room = Room("3", "a1");
    Speeches(room, {{"u1", 0}});
    ViewerSpeechInfo other;
    other.viewerId = "v9";
    // No answer is queued for this one, because for another viewer's approval no box may appear at
    // all.
    Get<IGroupDiscuss>()->OnSpeechAllowed.Fire(&other);
    Turns();
    EXPECT_TRUE(boxTexts.empty());

    ViewerSpeechInfo own;
    own.viewerId = "u1";
    // Queued before the event, since the box blocks the pump until it is answered.
    AnswerBox();
    Get<IGroupDiscuss>()->OnSpeechAllowed.Fire(&own);
    EXPECT_TRUE(boxTexts.empty());  // shown on the next turn
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"恭喜你，获得上台发言的机会，可按住F2在直播间语音发言了"});
    // The one queued step was used up, so the recorded text came from a box that the script really
    // answered.
    EXPECT_EQ(script->StepsLeft(), 0u);
}

TEST_F(GroupSpeechTest, TheViewerPanelOpensOnlyWhileSomebodyIsLiveWithTheOwnRowAndPreviews) {
    ChatRoomDetail* room = Room("3", "");
    // Opening is refused while nobody is live. The lookup directly afterwards finds no window.
    groups->OpenViewerCtrlWnd();
    EXPECT_EQ(Single<GDCtrlViewerWnd>(), nullptr);

    room->liveAnchor.userId = "a1";
    // The user u1 is in neither row, so his own row has to be built from the room's record of him.
    Speeches(room, {{"v1", 0}, {"v2", 1}});
    Json::Value previews;
    Json::Value group;
    group["teamId"] = "t1";
    group["teamSeq"] = "1";
    previews["data"].append(group);
    // Both routes are in place before the panel opens, because opening it already asks for the
    // previews.
    server.Route("POST", kSimpleListPath, Reply("0", previews));
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/apply.do", Reply("0", Json::Value()));
    groups->OpenViewerCtrlWnd();
    GDCtrlViewerWnd* panel = Single<GDCtrlViewerWnd>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsWindowVisible());
    // Lays out the lists, so that the row panels looked up by RowText and RowCtl exist.
    toolkit::test::RunUntilIdle();
    // The own row on top (from the own record: not applied), then the speaker; v2's request is not listed.
    ASSERT_EQ(panel->Members().size(), 2u);
    // Valid only until the rows are rebuilt. After the speech event further down, the test reads
    // Members() afresh instead of using this pointer.
    const GDCtrlViewerWnd::MemberViewData* own = panel->Members()[0];
    EXPECT_TRUE(own->isSelf);
    EXPECT_EQ(own->viewerId, "u1");
    // -1 stands for no entry in the speech list, apart from 0 for speaking and 1 for waiting.
    EXPECT_EQ(own->state, -1);
    EXPECT_EQ(own->teamId, "t2");
    EXPECT_EQ(own->teamSeq, "2");
    EXPECT_EQ(panel->Members()[1]->viewerId, "v1");
    // The own row takes its group from the room's teamSeq 2, while v1's row takes it from his
    // speech entry, which says team 1.
    EXPECT_EQ(own->groupText, "来自2组");
    EXPECT_EQ(RowText(panel, "viewer_list", 1, "desc"), "来自1组");
    // The previews come from the server after the panel is already up, so they are waited for
    // separately from the member rows.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return panel->Previews().size() == 1; }));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(toolkit::test::Find(panel, "notepad_loading")->IsVisible());
    EXPECT_EQ(RowText(panel, "lv_notepad_list_preview", 0, "default_cover"), "1组");

    // "我要发言" asks, then applies for the own team at the platform.
    AnswerBox(1);
    // The confirmation box opens inside this click, which is why its answer was queued first. The
    // request to the platform follows only from that answer.
    ASSERT_TRUE(toolkit::test::Click(RowCtl(panel, "viewer_list", 0, "btn_request")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"确定申请上台代表小组发言吗？"});
    EXPECT_EQ(base::WideToUtf8(PopupTip::Shown()[0].text), "申请成功");
    // The application goes out for the user's own team t2, although the speaker in the list
    // belongs to t1.
    EXPECT_EQ(LastTo("/learn/app/clientapi/live/discuss/speak/apply.do").Query("teamId"), "t2");

    // The speech list's events rebuild the rows: the user now speaks, once, on top, with "结束".
    Speeches(room, {{"v1", 0}, {"u1", 0}});
    // The new list was set on the room directly, so an event has to make the panel read it. The id
    // "v2" is in no row of the new list and serves only as the trigger.
    Get<IGroupDiscuss>()->OnSpeechFinished.Fire("v2");
    toolkit::test::RunUntilIdle();
    // Two rows and not three: u1 is now in the speech list himself, second in it, and his entry
    // replaces the own row on top instead of adding another.
    ASSERT_EQ(panel->Members().size(), 2u);
    EXPECT_TRUE(panel->Members()[0]->isSelf);
    EXPECT_EQ(panel->Members()[0]->state, 0);
    EXPECT_TRUE(RowCtl(panel, "viewer_list", 0, "btn_stop")->IsVisible());
    Get<IGroupDiscuss>()->OnDiscussEnded.Fire();
    Turns();
    EXPECT_EQ(Single<GDCtrlViewerWnd>(), nullptr);

    // Without a room the callbacks answer 1.
    LeaveParsedRoom();
    // A value no callback gives, so a callback that never ran would be noticed. No turn is pumped
    // below: without a room both calls answer before they return.
    int code = -1000;
    groups->ApplySpeech([&](int c, std::string) { code = c; });
    EXPECT_EQ(code, 1);
    // Ten is added to tell this answer from the previous one. `code` is already 1, so a plain 1
    // would also pass if this callback never ran; 1 + 10 = 11 can only come from here.
    groups->StopSpeaker("v1", [&](int c, std::string) { code = c + 10; });
    EXPECT_EQ(code, 11);
}

TEST_F(GroupSpeechTest, ThePresentersSpeechRowsApproveAndStopAtThePlatformWithAvatarsFromIt) {
    ChatRoomDetail* room = Room("1", "u1");
    room->discussStatus = Discuss_Speech;
    std::ifstream in(vktest::SourceRoot() + "/resources/soui/image/avatar_female_30x30.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them the line
    // would declare a function.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    server.Route("GET", "/avatars/v1.png", vktest::ServerReply::Bytes(png, "image/png"));
    std::vector<ViewerSpeechInfo*> list;
    // The waiting v1 is put before the speaking v2 on purpose. The panel must reorder them, so
    // below row 0 is v2 and row 1 is v1. The rows are built here and not by Speeches because they
    // also need a name and a photo.
    for (const auto& [id, state] : std::vector<std::pair<std::string, int>>{{"v1", 1}, {"v2", 0}}) {
        auto* info = new ViewerSpeechInfo;
        info->viewerId = id;
        info->userName = "Name " + id;
        info->userPhoto = id == "v1" ? server.HttpUrl() + "/avatars/v1.png" : "";
        info->requestState = state;
        info->teamId = "t1";
        info->teamSeq = "1";
        list.push_back(info);
    }
    room->SetViewerSpeeches(list);
    for (ViewerSpeechInfo* info : list) info->Release();
    Json::Value previews;
    Json::Value group;
    group["teamId"] = "t1";
    group["teamSeq"] = "1";
    group["pureContent"] = "第一组";
    previews["data"].append(group);
    server.Route("POST", kSimpleListPath, Reply("0", previews));
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/approve.do", Reply("0", Json::Value()));
    // Ending a speech is refused with a message while approving succeeds, so the two tips checked
    // below cannot be mistaken for each other.
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/singleFinish.do",
                 Reply("9", Json::Value(), "已结束"));
    ServeNotes({Note("n1", "plain")});

    groups->OpenAnchorCtrlWnd();
    // Waits for the panel and for its command receiver as well, since the row buttons clicked
    // below act through it.
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return groups->AnchorPanel() && groups->AnchorPanel()->HasCommandReceiver(); }));
    GDCtrlAnchorWnd* panel = groups->AnchorPanel();
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(panel->SpeechRows().size(), 2u);
    EXPECT_EQ(RowText(panel, "viewer_list", 0, "item_id"), "v2");  // the speaker first
    // The request's avatar comes from the platform through the file cache.
    auto* avatar = dynamic_cast<toolkit::MyImageMaskWnd*>(RowCtl(panel, "viewer_list", 1, "avatar"));
    ASSERT_NE(avatar, nullptr);
    // The picture has to travel from the server first, so the layout is run again at each poll
    // until the control has been given a path.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return !avatar->GetImagePath().empty();
    }));
    EXPECT_FALSE(RowCtl(panel, "viewer_list", 1, "group_loading")->IsVisible());

    ASSERT_TRUE(toolkit::test::Click(RowCtl(panel, "viewer_list", 1, "btn_allow")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(base::WideToUtf8(PopupTip::Shown().back().text), "审核成功");
    const vktest::RecordedRequest approve = LastTo("/learn/app/clientapi/live/discuss/speak/approve.do");
    // Accepts the id in the query or in the form body; the check is about who was approved, not
    // how the id is sent.
    EXPECT_EQ(approve.HasQuery("viewerId") ? approve.Query("viewerId") : approve.Form("viewerId"), "v1");

    // Without this the wait after the next click would end at once on the approval's tip.
    PopupTip::ClearShown();
    AnswerBox(1);
    ASSERT_TRUE(toolkit::test::Click(RowCtl(panel, "viewer_list", 0, "btn_stop")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"确定结束语音连麦？"});
    // The platform's own message is shown here, not a fixed text of the client.
    EXPECT_EQ(base::WideToUtf8(PopupTip::Shown().back().text), "已结束");
    EXPECT_EQ(server.RequestsTo("/learn/app/clientapi/live/discuss/speak/singleFinish.do").size(), 1u);

    // A preview opens its group's notes read-only.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return panel->Previews().size() == 1; }));
    auto* tabs = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(panel, "tab_switch"));
    ASSERT_NE(tabs, nullptr);
    // The preview list used here is on the second page, so the page is selected and laid out
    // before its row is clicked.
    tabs->SetCurSel(1);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(RowCtl(panel, "lv_notepad_list_preview3", 0, "show_detail")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Single<GDNotePadListWnd>() != nullptr; }));
    // Opened from a preview, the list is read-only even though the user is the presenter, and it
    // belongs to the preview's team.
    EXPECT_TRUE(Single<GDNotePadListWnd>()->IsReadOnly());
    EXPECT_EQ(Single<GDNotePadListWnd>()->TeamSeq(), "1");
}

TEST_F(GroupSpeechTest, TheNoteListOpensAfterEveryPictureIsAnswered) {
    ChatRoomDetail* room = Room("3", "a1");
    (void)room;
    // One gate per picture, so the replies can be let go one by one and the window checked while
    // the last is still open.
    vktest::ReplyGate gates[3];
    std::string html = "text";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        // The gate keeps the request waiting until Open is called; the server has received it but
        // has not answered.
        server.RouteHandler("GET", "/notes/" + name, gates[i].Hold(vktest::ServerReply::Bytes("PNG", "image/png")));
        html += "<img src=\"" + Picture(name) + "\">";
    }
    ServeNotes({Note("n1", html), Note("n2", "plain")});
    groups->OpenNotepadListWnd("t1", "1", true);
    // All three requests are held at the same time, which proves that the pictures are asked for
    // together. If each waited for the one before, the sum would stop at 1, because no gate is
    // open yet.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gates[0].Held() + gates[1].Held() + gates[2].Held() == 3; }));
    gates[0].Open();
    gates[1].Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo("/notes/p1.png").size() == 1; }));
    // Two of three pictures are answered. These turns give the window every chance to open too
    // early before its absence is checked.
    Turns(20);
    EXPECT_EQ(Single<GDNotePadListWnd>(), nullptr);
    gates[2].Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Single<GDNotePadListWnd>() != nullptr; }));
    GDNotePadListWnd* list = Single<GDNotePadListWnd>();
    EXPECT_TRUE(list->IsWindowVisible());
    EXPECT_FALSE(toolkit::test::Find(list, "btn_add")->IsVisible());  // read-only
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(list, "txt_title")), "1");
    // The served notes hold no chat room id, so "c1" was looked up in the room's team list by the
    // team id t1.
    EXPECT_EQ(list->ImDiscussId(), "c1");
    auto* rows = static_cast<toolkit::SListView*>(toolkit::test::Find(list, "lv_notepad"));
    ASSERT_EQ(rows->GetItemCount(), 2);
    NotepadDetailInfo* first = list->Rows()[0]->note.get();
    EXPECT_EQ(first->imDiscussId, "c1");
    ASSERT_NE(first->richContent, nullptr);
    int pictures = 0;
    // The text item is skipped and the pictures are compared in the order of the HTML: p0, p1, p2.
    // Each keeps its server URL, with the local copy beside it in the extra field.
    for (int i = 0; i < first->richContent->GetItemCount(); ++i) {
        if (first->richContent->GetItem(i)->GetType() != Im::ImItem::kImage) continue;
        auto* picture = static_cast<Im::ItemImage*>(first->richContent->GetItem(i));
        EXPECT_EQ(picture->GetUrl(), Picture("p" + std::to_string(pictures) + ".png"));
        EXPECT_FALSE(picture->GetExtra().empty());  // the downloaded copy
        ++pictures;
    }
    EXPECT_EQ(pictures, 3);
    // Closed before the next part, whose wait would otherwise be satisfied by this window.
    list->Close();
    Turns();

    // Without pictures the list opens with the detail's answer; a team without a chat room still opens.
    ServeNotes({Note("n2", "plain")});
    // No team of the room has the id t9, so there is no chat room to look up; the list opens with
    // an empty id.
    groups->OpenNotepadListWnd("t9", "9", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Single<GDNotePadListWnd>() != nullptr; }));
    EXPECT_TRUE(toolkit::test::Find(Single<GDNotePadListWnd>(), "btn_add")->IsVisible());
    EXPECT_EQ(Single<GDNotePadListWnd>()->ImDiscussId(), "");
    Single<GDNotePadListWnd>()->Close();
    Turns();

    // A refused list opens nothing and says so.
    server.Route("POST", kDetailPath, Reply("5", Json::Value(), "busy"));
    AnswerBox();
    groups->OpenNotepadListWnd("t1", "1", false);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    // A fixed text, unlike the stop button's tip: the server's "busy" is not shown.
    EXPECT_EQ(boxTexts.back(), L"获取记事本列表失败");
    EXPECT_EQ(Single<GDNotePadListWnd>(), nullptr);
}

TEST_F(GroupSpeechTest, ASecondEditorBringsTheFirstForward) {
    Room("3", "a1");
    // Both notes carry the same id "n1", so the checks compare the pointers. Even a note with an
    // equal id does not replace the one being edited.
    NotepadDetailInfo* first = EditedNote("first");
    NotepadDetailInfo* second = EditedNote("second");
    groups->OpenNotepadEditWnd(first);
    GDNotePadEditWnd* editor = Single<GDNotePadEditWnd>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Note(), first);
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(editor, "cv_content")), "first");
    EXPECT_FALSE(toolkit::test::Find(editor, "gif_loading")->IsVisible());
    // Makes the main window active first. Otherwise the check for the editor coming forward could
    // pass without the second call having done anything.
    win::SetActiveWindow(main->GetHwnd());
    groups->OpenNotepadEditWnd(second);
    EXPECT_EQ(Single<GDNotePadEditWnd>(), editor);
    EXPECT_EQ(editor->Note(), first);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_NE(win::GetActiveWindow(), main->GetHwnd());  // the editor came forward, then the warning
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().back().text, L"有其他记事本内容在编辑中！");
    EXPECT_EQ(PopupTip::Shown().back().kind, PopupTip::kWarning);
    // The editor is still open on `first` here; only the test's own references are dropped.
    first->Release();
    second->Release();
}

TEST_F(GroupSpeechTest, TheLimitCountsUtf16UnitsOfTheHtml) {
    Room("3", "a1");
    server.Route("POST", kSavePath, Reply("0", Json::Value()));
    // A successful save goes on to load the note list, so that request needs an answer as well,
    // even an empty one.
    ServeNotes({});
    struct Case {
        const char* name;
        std::string text;
        bool saved;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // The pair cases rule out other ways of counting. 998 letters and the emoji are 1000 units but
    // 1002 bytes, so a byte count would wrongly refuse them. 999 letters and the emoji are 1001
    // units but 1000 code points, so counting characters would wrongly accept them.
    const Case cases[] = {{"1000 units", std::string(1000, 'a'), true},
                          {"1001 units", std::string(1001, 'a'), false},
                          {"1000 with a pair", std::string(998, 'a') + emoji, true},
                          {"1001 with a pair", std::string(999, 'a') + emoji, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must see its own requests and boxes only: the refused cases check that no
        // save was sent and wait for a box text.
        server.ClearRequests();
        boxTexts.clear();
        NotepadDetailInfo* note = EditedNote(c.text);
        groups->OpenNotepadEditWnd(note);
        // Only a refused case opens a box. Queued for a saved case, the step would stay behind and
        // answer a later one.
        if (!c.saved) AnswerBox();
        groups->SubmitNotepad(note);
        if (c.saved) {
            // A successful save closes the editor and brings up the note list in its place, so the
            // list's appearance marks the end of the submission.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return Single<GDNotePadListWnd>() != nullptr; }));
            EXPECT_EQ(Single<GDNotePadEditWnd>(), nullptr);
            EXPECT_EQ(LastTo(kSavePath).Form("content"), c.text);
        } else {
            ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
            EXPECT_EQ(boxTexts.back(), L"提交失败，请勿超过1000字");
            // The length is checked before anything is sent, so a refused text leaves no save
            // request at all.
            EXPECT_TRUE(server.RequestsTo(kSavePath).empty());
            ASSERT_NE(Single<GDNotePadEditWnd>(), nullptr);
            EXPECT_FALSE(toolkit::test::Find(Single<GDNotePadEditWnd>(), "gif_loading")->IsVisible());
            // The editor stays open after a refusal, and while it is open another note is turned
            // away. It has to be closed here for the next case to get an editor of its own.
            Single<GDNotePadEditWnd>()->Close();
            Turns();
        }
        // The list opened by a saved case is closed too, as the next saved case waits for it to
        // appear.
        if (GDNotePadListWnd* list = Single<GDNotePadListWnd>()) list->Close();
        Turns();
        note->Release();
    }
}

TEST_F(GroupSpeechTest, AFailedUploadSavesNothingAndASecondSubmissionUploadsOnlyTheRest) {
    Room("3", "a1");
    const std::string good = LocalPicture("good.png");
    const std::string bad = LocalPicture("bad.png");
    // The first two pictures have a local file and no URL, so they still need an upload. The third
    // already has its URL and no file, so it must never be uploaded.
    NotepadDetailInfo* note = EditedNote("with pictures", {{good, ""}, {bad, ""}, {"", Picture("old.png")}});
    groups->OpenNotepadEditWnd(note);
    Json::Value uploaded;
    // The picture's final URL is the prefix and the name joined, as the check on the kept picture
    // shows.
    uploaded["imagePrefix"] = "https://img/";
    uploaded["imageUrl"] = "good.png";
    server.RouteHandler("POST", kUploadPath, [uploaded](const vktest::RecordedRequest& req) {
        // Item 0 is the text and item 1 is good.png, so "name-2.png" is bad.png, the one upload
        // that fails.
        if (req.Query("imageName") == "name-2.png") return Reply("3", Json::Value(Json::objectValue));
        return Reply("0", uploaded);
    });
    server.Route("POST", kSavePath, Reply("0", Json::Value()));
    AnswerBox();
    groups->SubmitNotepad(note);
    // Checked before any turn is run: the loading sign is shown inside SubmitNotepad itself.
    EXPECT_TRUE(toolkit::test::Find(Single<GDNotePadEditWnd>(), "gif_loading")->IsVisible());
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts.back(), L"记事本提交失败");
    EXPECT_TRUE(server.RequestsTo(kSavePath).empty());
    // Both pictures were sent; one failing does not take back the other's upload.
    EXPECT_EQ(server.RequestsTo(kUploadPath).size(), 2u);
    ASSERT_NE(Single<GDNotePadEditWnd>(), nullptr);
    EXPECT_FALSE(toolkit::test::Find(Single<GDNotePadEditWnd>(), "gif_loading")->IsVisible());
    auto* kept = static_cast<Im::ItemImage*>(note->richContent->GetItem(1));
    // The uploaded picture keeps its new URL in the note although the submission failed. This is
    // what spares it a second upload below.
    EXPECT_EQ(kept->GetUrl(), "https://img/good.png");

    // The second try uploads the failed picture only, then saves; the list comes back editable for the team.
    server.ClearRequests();
    // Every upload now succeeds with the same URL, so it is the number of requests, not the
    // resulting content, that shows only bad.png was sent again.
    server.Route("POST", kUploadPath, Reply("0", uploaded));
    ServeNotes({Note("n1", "saved")});
    groups->SubmitNotepad(note);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Single<GDNotePadListWnd>() != nullptr; }));
    EXPECT_EQ(server.RequestsTo(kUploadPath).size(), 1u);
    EXPECT_EQ(Single<GDNotePadEditWnd>(), nullptr);
    const auto saved = LastTo(kSavePath);
    EXPECT_EQ(saved.Form("noteId"), "n1");
    EXPECT_EQ(saved.Form("teamId"), "t1");
    EXPECT_EQ(saved.Form("imDiscussId"), "c1");
    EXPECT_NE(saved.Form("content").find("https://img/good.png"), std::string::npos);
    EXPECT_TRUE(toolkit::test::Find(Single<GDNotePadListWnd>(), "btn_add")->IsVisible());
    // The list that follows the save belongs to the note's own team and can be edited, as its add
    // button shows.
    EXPECT_EQ(Single<GDNotePadListWnd>()->TeamId(), "t1");

    // A refused save keeps the editor with its text.
    groups->OpenNotepadEditWnd(note);
    // All pictures have their URLs by now, so nothing is left to upload and it is the save itself
    // that is refused.
    server.Route("POST", kSavePath, Reply("9", Json::Value(), "no"));
    // The earlier failure left the very same text here. Without clearing it, the wait and the
    // comparison below would pass before the new box appeared.
    boxTexts.clear();
    AnswerBox();
    groups->SubmitNotepad(note);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !boxTexts.empty(); }));
    EXPECT_EQ(boxTexts.back(), L"记事本提交失败");
    ASSERT_NE(Single<GDNotePadEditWnd>(), nullptr);
    EXPECT_FALSE(toolkit::test::Find(Single<GDNotePadEditWnd>(), "gif_loading")->IsVisible());
    note->Release();
}

// Speaking through the main window's own speech control over the audio/video service and the scripted media library:
// a viewer on the microphone whose request was approved holds F2 (or clicks) to let his camera stream's audio through.
class GroupSpeechKeyTest : public liveroomtest::MicLinkFixture {
protected:
    // The media library's loopback and pause/resume calls since `from`, once `n` of them have arrived.
    std::vector<std::string> SpeechCalls(size_t from, size_t n) {
        std::vector<std::string> out;
        // The result is ignored on purpose: after a timeout the calls collected so far are
        // returned, and the caller's comparison shows what is missing. With `n` 0 the first poll
        // is enough, so the caller has to run its turns beforehand.
        trdtest::PumpUntil([&] {
            sdk->WaitIdle();
            // Calls() gives the whole log each time, so the list is built anew at every poll;
            // otherwise the earlier entries would be added again.
            out.clear();
            const std::vector<std::string> calls = sdk->Calls();
            for (size_t i = from; i < calls.size(); ++i) {
                // The log holds calls as text, so "LoopbackMic(mic-1,true)" is cut at the bracket
                // to give "LoopbackMic". Calls with other names are skipped, as they have nothing
                // to do with speaking.
                const std::string name = calls[i].substr(0, calls[i].find('('));
                if (name == "LoopbackMic" || name == "resumePushStream" || name == "pausePushStream")
                    out.push_back(calls[i]);
            }
            return out.size() >= n;
        });
        return out;
    }
    void ListChanged(ChatRoomDetail* room, const std::vector<std::pair<std::string, int>>& rows) {
        // The list must be in the room before the event fires, because the window reads it from
        // there.
        Speeches(room, rows);
        Get<IGroupDiscuss>()->OnSpeechListChanged.Fire();
        Turns();
    }
};

TEST_F(GroupSpeechKeyTest, AnApprovedViewerSpeaksWhileF2IsHeldOrUntilTheSecondClick) {
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    liveroomtest::Answer opened;
    // The pause and resume calls checked below name the viewer's own push stream, so the devices
    // are opened and their answer awaited before any speaking starts.
    LiveRoomManagerTestPeer::OpenDevices(mgr, 0x41, Into(opened));
    ASSERT_TRUE(WaitFor(opened));
    ASSERT_EQ(opened.code, 0) << opened.text;
    MainWnd* main = MainOf(mgr);
    // Set on the room and passed to the window separately, as in the speech list tests; the speech
    // control depends on the discussion being in its speech stage.
    room->discussStatus = Discuss_Speech;
    main->ShowLiveRoom("Room R1");
    main->OnGroupDiscussStatus(Discuss_Speech);
    toolkit::test::RunUntilIdle();
    auto* speech = dynamic_cast<toolkit::SpeechBtn*>(toolkit::test::Find(main, "speech_mic_ctrl"));
    ASSERT_NE(speech, nullptr);

    // A request still waiting offers no control: F2 does nothing.
    ListChanged(room, {{"u1", 1}, {"v2", 0}});
    EXPECT_FALSE(speech->IsVisible());
    // Remembers the log's length, so that SpeechCalls looks only at what the following keys cause.
    // Each part below takes a new mark.
    size_t from = sdk->Calls().size();
    toolkit::test::KeyDown(main, toolkit::VK_F2);
    toolkit::test::KeyUp(main, toolkit::VK_F2);
    Turns();
    EXPECT_TRUE(SpeechCalls(from, 0).empty());

    // Approved: held F2 speaks with the own voice played back, once however often the key repeats.
    ListChanged(room, {{"u1", 0}, {"v2", 0}});
    ASSERT_TRUE(speech->IsVisible());
    from = sdk->Calls().size();
    // Key repeat sends several key-downs without a key-up. Three of them must still give one
    // start, so two calls and not six.
    for (int i = 0; i < 3; ++i) toolkit::test::KeyDown(main, toolkit::VK_F2);
    const std::vector<std::string> held = SpeechCalls(from, 2);
    ASSERT_EQ(held.size(), 2u);
    // The camera stream's audio (flag 1) of the viewer's own push.
    const std::string stream = held[1].substr(held[1].find('(') + 1, held[1].find(',') - held[1].find('(') - 1);
    // The stream's name is cut out of the first resume call, between the bracket and the comma.
    // Building the later expectations from it checks that every pause and resume names this same
    // stream.
    const std::string resume = "resumePushStream(" + stream + ",1)";
    const std::string pause = "pausePushStream(" + stream + ",1)";
    EXPECT_FALSE(stream.empty());
    EXPECT_EQ(held, (std::vector<std::string>{"LoopbackMic(mic-1,true)", resume}));
    toolkit::test::KeyUp(main, toolkit::VK_F2);
    // Counted from the same mark, so the start's two calls come first. On release the playback is
    // switched off before the stream is paused.
    EXPECT_EQ(SpeechCalls(from, 4),
              (std::vector<std::string>{"LoopbackMic(mic-1,true)", resume, "LoopbackMic(mic-1,false)", pause}));

    // A click speaks without the playback, the next click stops.
    from = sdk->Calls().size();
    ASSERT_TRUE(toolkit::test::Click(speech));
    // Starting by click sets the playback to off explicitly, where holding F2 sets it to on; the
    // stream is resumed in both cases.
    EXPECT_EQ(SpeechCalls(from, 2), (std::vector<std::string>{"LoopbackMic(mic-1,false)", resume}));
    ASSERT_TRUE(toolkit::test::Click(speech));
    EXPECT_EQ(SpeechCalls(from, 4),
              (std::vector<std::string>{"LoopbackMic(mic-1,false)", resume, "LoopbackMic(mic-1,false)", pause}));

    // The speech ended by the presenter while F2 is held: the control goes and the audio is paused again.
    from = sdk->Calls().size();
    toolkit::test::KeyDown(main, toolkit::VK_F2);
    ASSERT_EQ(SpeechCalls(from, 2).size(), 2u);
    // The new list no longer holds u1 while his key is still down, so the stop has to come from
    // the list change and not from a key-up.
    ListChanged(room, {{"v2", 0}});
    EXPECT_FALSE(speech->IsVisible());
    EXPECT_EQ(SpeechCalls(from, 4),
              (std::vector<std::string>{"LoopbackMic(mic-1,true)", resume, "LoopbackMic(mic-1,false)", pause}));
    toolkit::test::KeyUp(main, toolkit::VK_F2);
    Turns();
    // The late key-up must not stop a second time: four calls remain, where another stop would
    // make six. The turns before this give such calls time to arrive.
    EXPECT_EQ(SpeechCalls(from, 4).size(), 4u);
}

}  // namespace
