// The speech stage of the discussion (viewers apply, the presenter approves and stops speakers, an approved viewer
// speaks through the audio of his published camera stream) and the groups' notes with their pictures.
#include <cinttypes>
#include <memory>

#include "Manager/GroupManager.h"
#include "Manager/IWndManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Im/ItemImage.h"
#include "Service/Im/MsgContent.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/GDCtrlViewerWnd.h"
#include "UI/GDNotePadEditWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IRoomView.h"
#include "Util/Log.h"
#include "Util/Stopwatch.h"
#include "base/RefHeld.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"

namespace {

// Relays speech requests from the viewer panel to the discussion service, and redraws panels and
// toolbar from the current room's viewerSpeeches list. No copy of that list is kept here, so it
// has to be up to date before an event handler runs. Opening notes fetches them, rebuilds their
// content from HTML and waits for the picture downloads before showing the window. Submitting goes
// the other way: upload pictures, turn the content into HTML, save, then open the list again.
// Asynchronous steps hold shared references to the notes, and completions that use the manager
// first check its weak token.
constexpr const char* kTag = "GroupManager";
constexpr const char* kNotepadCategory = "notepad";
// The longest note the platform keeps, in UTF-16 code units of its HTML (markup included).
constexpr size_t kNoteMaxUnits = 1000;
// Values of ViewerSpeechInfo::requestState that this code counts: 0 is on stage, 1 is waiting for
// approval.
constexpr int kSpeaking = 0;
constexpr int kWaiting = 1;
// The audio of the published camera stream.
constexpr int kCameraAudio = 1;

// Text length in UTF-16 code units: characters beyond the basic plane take two.
size_t Utf16Units(const std::string& utf8) {
    const std::wstring wide = base::Utf8ToWide(utf8);
    size_t units = 0;
    for (wchar_t c : wide) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// Every picture item of a note's content.
std::vector<Im::ItemImage*> PicturesOf(Im::MsgContent* content) {
    std::vector<Im::ItemImage*> pictures;
    if (!content) return pictures;
    for (int i = 0; i < content->GetItemCount(); ++i) {
        Im::ImItem* item = content->GetItem(i);
        if (item && item->GetType() == Im::ImItem::kImage) pictures.push_back(static_cast<Im::ItemImage*>(item));
    }
    return pictures;
}

void ShowBox(const char* text) { MyMsgBox::Show(nullptr, base::Utf8ToWide(text), L"", 0); }

using SharedNote = std::shared_ptr<NotepadDetailInfo>;

}  // namespace

// ---- Speech stage ------------------------------------------------------------------------------------------------

void GroupManager::OpenViewerCtrlWnd() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // The panel opens only while somebody is live in the room; otherwise the call returns without
    // a message.
    if (!room || room->liveAnchor.userId.empty() || !registry_) return;
    GDCtrlViewerWnd* panel = IWndManager::GetOrCreate<GDCtrlViewerWnd>(registry_, MainHwnd());
    if (!panel) return;
    // The panel keeps the callbacks below, so each one tests this token before using `this`. Once
    // the manager is gone a callback does nothing, and its `done` is not called either.
    const base::WeakToken::Ref alive = alive_.Token();
    panel->SetOnDownloadAvatar([this, alive](const std::string& url, AvatarCallback done) {
        if (alive.IsValid()) DownloadAvatar(url, std::move(done));
    });
    panel->SetOnApplySpeech([this, alive](ResultCallback done) {
        if (alive.IsValid()) ApplySpeech(std::move(done));
    });
    panel->SetOnStopSpeech([this, alive](std::string viewerId, ResultCallback done) {
        if (alive.IsValid()) StopSpeaker(std::move(viewerId), std::move(done));
    });
    panel->LoadNotepadPreviews([this, alive](GDCtrlViewerWnd::NotePreviewsCallback done) {
        if (alive.IsValid()) QueryNoteOverview(std::move(done));
    });
    // Fills the member list before the panel is shown. This has to follow GetOrCreate, because the
    // refresh looks the panel up in the registry and does nothing when it finds none.
    RefreshViewerPanel();
    panel->Show();
}

void GroupManager::RefreshViewerPanel() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    GDCtrlViewerWnd* panel = IWndManager::Find<GDCtrlViewerWnd>(registry_);
    if (!room || !panel) return;
    // Without a team, a live presenter or a session there is no entry to build for the user, so
    // the panel gets the list alone.
    if (room->teamId.empty() || room->liveAnchor.userId.empty() || !session_) {
        panel->SetMemberList(room->viewerSpeeches, nullptr);
        return;
    }
    // A temporary entry describing the user, passed beside the room's list and not added to it, so
    // the counts taken from viewerSpeeches are unaffected.
    base::RefHeld<ViewerSpeechInfo> own(new ViewerSpeechInfo);
    const PersonInfo& person = session_->GetPersonInfo();
    own->viewerId = session_->GetUserInfo().userId;
    own->userName = person.userName;
    own->userPhoto = person.userImg;
    // Neither speaking (0) nor waiting (1): this entry stands for the user and not for a request.
    own->requestState = -1;
    own->startTime = 0;
    own->teamId = room->teamId;
    own->teamSeq = std::to_string(room->teamSeq);
    panel->SetMemberList(room->viewerSpeeches, own.get());
}

void GroupManager::RefreshAnchorSpeechList() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    GDCtrlAnchorWnd* panel = IWndManager::Find<GDCtrlAnchorWnd>(registry_);
    if (room && panel) panel->SetSpeechList(room->viewerSpeeches);
}

// Without a room or the discussion service `done` gets code 1 before this method returns, so
// callers must cope with a synchronous completion. No list is redrawn here; that is left to the
// speech event handlers.
void GroupManager::ApplySpeech(ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !discuss_) {
        if (done) done(1, "");
        return;
    }
    discuss_->ApplySpeak(room->roomId, room->teamId, std::move(done));
}

// Fails in the same way as ApplySpeech: code 1 at once when there is no room or service, otherwise
// the service completes `done`.
void GroupManager::ApproveSpeech(std::string teamId, std::string viewerId, std::string teamSeq, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !discuss_) {
        if (done) done(1, "");
        return;
    }
    discuss_->ApproveSpeak(room->roomId, std::move(teamId), std::move(viewerId), std::move(teamSeq), std::move(done));
}

// The viewer panel's stop action ends up here as well, so `viewerId` comes from the caller and is
// not compared with the session's user.
void GroupManager::StopSpeaker(std::string viewerId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !discuss_) {
        if (done) done(1, "");
        return;
    }
    discuss_->FinishSingleSpeak(room->roomId, std::move(viewerId), std::move(done));
}

// On the early failure the callback gets an empty list, so it has to check the code before reading
// the list as "no notes".
void GroupManager::QueryNoteOverview(
    std::function<void(int, std::string, const std::vector<NotepadOverviewGroupInfo*>&)> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !discuss_) {
        if (done) done(1, "", {});
        return;
    }
    discuss_->GetNoteSimpleList(room->roomId, std::move(done));
}

// The argument is not used: both panels are redrawn from the room's whole list, which must already
// contain the new request.
void GroupManager::OnSpeechRequest(ViewerSpeechInfo*) {
    RefreshAnchorSpeechList();
    RefreshViewerPanel();
}

void GroupManager::OnSpeechFinished(std::string) {
    RefreshAnchorSpeechList();
    RefreshViewerPanel();
}

// Both panels are refreshed whoever was approved; the congratulation goes only to the user whose
// id matches the approved entry.
void GroupManager::OnSpeechAllowed(ViewerSpeechInfo* info) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    RefreshAnchorSpeechList();
    RefreshViewerPanel();
    if (!info || !session_ || info->viewerId != session_->GetUserInfo().userId) return;
    // Handed to PostUi instead of being shown here, so the event handler does not have to wait for
    // the box.
    PostUi(
        [this] { MyMsgBox::Show(MainHwnd(), L"恭喜你，获得上台发言的机会，可按住F2在直播间语音发言了", L"提示", 0); });
}

void GroupManager::OnDiscussEnded() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The presenter's panel is only refreshed and stays open, while the viewer's panel is closed.
    RefreshAnchorSpeechList();
    if (GDCtrlViewerWnd* panel = IWndManager::Find<GDCtrlViewerWnd>(registry_)) panel->Close();
}

// Derives both toolbar values from one pass over the list. With states 0, 1, 0 the speaking count
// is 2, and the speech button shows only if one of those two entries is the user's own.
void GroupManager::OnSpeechListChanged() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room) return;
    const std::string ownId = session_ ? session_->GetUserInfo().userId : std::string();
    int speaking = 0;
    bool ownSpeaking = false;
    for (const ViewerSpeechInfo* info : room->viewerSpeeches) {
        if (!info || info->requestState != kSpeaking) continue;
        ++speaking;
        // The empty check keeps a missing session from matching an entry that has no viewer id.
        if (!ownId.empty() && info->viewerId == ownId) ownSpeaking = true;
    }
    if (IRoomView* main = MainWindow()) {
        main->Toolbar().SetGroupSpeakingCount(speaking);
        main->Toolbar().ShowSpeechButton(ownSpeaking);
    }
}

void GroupManager::OnSpeechStage() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    // The invitation to apply is for viewers who are in a group; presenters, assistants and
    // viewers without a team get no tip.
    if (room && room->identity == Member_Viewer && room->curTeamInfo)
        PopupTip::Show(std::string("进入小组发言阶段,快申请,代表小组上台发言吧"), PopupTip::kNormal, 1500, MainHwnd());
}

void GroupManager::OnRoomDetailRefreshed() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    IRoomView* main = room ? MainWindow() : nullptr;
    if (!main) return;
    // Outside the speech stage the count is cleared for every role, so no number from an earlier
    // stage is left behind.
    if (room->discussStatus != Discuss_Speech) return main->Toolbar().SetSpeechCount(0);
    const std::string& live = room->liveAnchor.userId;
    const bool ownLive = !live.empty() && session_ && live == session_->GetUserInfo().userId;
    // The waiting count goes to the presenter who is live, and to an assistant while anybody is
    // live. With states 1, 0, 1 they see 2. Other presenters, and assistants with nobody live, get
    // 0 below; for other roles the toolbar is left as it is.
    if (ownLive || (!live.empty() && room->identity == Member_RoomAdmin)) {
        int waiting = 0;
        for (const ViewerSpeechInfo* info : room->viewerSpeeches)
            if (info && info->requestState == kWaiting) ++waiting;
        main->Toolbar().SetSpeechCount(waiting);
    } else if (room->identity == Member_Anchor || room->identity == Member_RoomAdmin) {
        main->Toolbar().SetSpeechCount(0);
    }
}

// ---- Speaking ----------------------------------------------------------------------------------------------------

void GroupManager::StartSpeechWithLookback() { SwitchSpeech(true, false); }

void GroupManager::StartSpeech() { SwitchSpeech(false, false); }

void GroupManager::CloseSpeech() { SwitchSpeech(false, true); }

// Shared by the three public speech methods: `loopback` plays the speaker's own sound back,
// `pause` stops the audio. Closing passes (false, true), so playback is switched off together with
// the audio. Anyone but a viewer is ignored.
void GroupManager::SwitchSpeech(bool loopback, bool pause) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || room->identity != Member_Viewer || !av_) return;
    Stopwatch watch;
    // Set before the stream is resumed, so the playback choice is already made when the audio
    // starts.
    av_->EnableLoopback(loopback);
    av_->HandleCameraStream(kCameraAudio, pause, nullptr);
    // The cast makes the argument match PRId64 whatever type Stop returns; a mismatch in a
    // printf-style format is undefined behaviour.
    VKLOG_INFO(kTag, "time: %" PRId64, static_cast<int64_t>(watch.Stop()));
}

// ---- Notes -------------------------------------------------------------------------------------------------------

void GroupManager::OpenNotepadListWnd(const std::string& teamId, const std::string& teamSeq, bool readOnly) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !discuss_) return;
    std::string discussId;
    for (const TeamStructInfo* team : room->teamList) {
        if (team && team->teamId == teamId) {
            discussId = team->rlDiscussId;
            break;
        }
    }
    // Only logged: the notes are still requested, and the empty id is passed on to the window and
    // the notes.
    if (discussId.empty()) VKLOG_ERROR(kTag, "no rl room id.");
    discuss_->GetNoteDetail(room->roomId, teamId, 1, 100,
                            [this, alive = alive_.Token(), readOnly, teamId, teamSeq, discussId](
                                int code, std::string, const std::vector<NotepadDetailInfo*>& list) {
                                if (!alive.IsValid()) return;
                                if (code != 0) return ShowBox("获取记事本列表失败");
                                // The notes get references of their own, because the picture
                                // downloads can finish after this callback's list is gone.
                                auto notes = std::make_shared<std::vector<SharedNote>>();
                                for (NotepadDetailInfo* note : list)
                                    if (note) notes->push_back(base::SharedRef(note));
                                auto pictures = WhenAllTask::Create(
                                    [this, alive, notes, readOnly, teamId, teamSeq, discussId](int, std::string) {
                                        // The result code is ignored on purpose: a failed picture
                                        // must not keep the user from reading the notes. The
                                        // registry is tested again because time has passed since
                                        // the request.
                                        if (!alive.IsValid() || !registry_) return;
                                        GDNotePadListWnd* wnd = IWndManager::GetOrCreate<GDNotePadListWnd>(registry_);
                                        if (!wnd) return;
                                        wnd->SetReadOnly(readOnly);
                                        wnd->SetTeam(teamId, teamSeq, discussId);
                                        std::vector<NotepadDetailInfo*> shown;
                                        for (const SharedNote& note : *notes) shown.push_back(note.get());
                                        wnd->SetNotes(shown);
                                    });
                                int count = 0;
                                for (const SharedNote& note : *notes) {
                                    note->imDiscussId = discussId;
                                    // The old content is released before the pointer is
                                    // overwritten, since the note owns one reference to it;
                                    // otherwise that content would leak.
                                    base::SafeRelease(note->richContent);
                                    note->richContent = new Im::MsgContent;
                                    discuss_->HtmlToNote(*note->richContent, *note);
                                    for (Im::ItemImage* picture : PicturesOf(note->richContent)) {
                                        ++count;
                                        if (!userFiles_) {
                                            // The picture is already in `count`, so it needs a
                                            // result too, or the total would not be reached and
                                            // the window would not open.
                                            pictures->AddResult(1);
                                            continue;
                                        }
                                        // The note holds its pictures: the picture lives while the reference to the
                                        // note does.
                                        userFiles_->DownloadFile(
                                            kNotepadCategory, base::Url(picture->GetUrl()),
                                            [note, picture, pictures](int code, std::string, SvrFile* file) {
                                                // A failed download leaves the picture without this
                                                // local path but is still counted by the next line.
                                                if (code == 0 && file) picture->SetExtra(file->GetLocalPath());
                                                pictures->AddResult(code);
                                            },
                                            nullptr);
                                    }
                                }
                                // The total is known only after the loop, while results may arrive
                                // earlier. With no pictures this call, with 0, is the one thing
                                // that can complete the task and open the window.
                                pictures->SetTotal(count);
                            });
}

void GroupManager::OpenNotepadEditWnd(NotepadDetailInfo* note) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!registry_) return;
    // One editor at a time. The open editor's note is not compared with `note`, so asking for the
    // same note again also just brings the window forward with the tip.
    if (GDNotePadEditWnd* open = IWndManager::Find<GDNotePadEditWnd>(registry_)) {
        open->BringToFront();
        PopupTip::Show(std::string("有其他记事本内容在编辑中！"), PopupTip::kWarning, 1500, nullptr);
        return;
    }
    GDNotePadEditWnd* editor = IWndManager::GetOrCreate<GDNotePadEditWnd>(registry_);
    if (!editor) return;
    editor->SetBusy(false);
    editor->SetNote(note);
}

void GroupManager::SubmitNotepad(NotepadDetailInfo* note) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    if (!room || !note || !discuss_) return;
    // Marks the editor busy for the whole upload and save; NoteNotSaved clears it on failure, the
    // save completion on success.
    if (GDNotePadEditWnd* editor = IWndManager::Find<GDNotePadEditWnd>(registry_)) editor->SetBusy(true);
    SharedNote held = base::SharedRef(note);
    // Copied now, so the note is saved to the room it was submitted from even if the current room
    // changes during the uploads.
    const std::string roomId = room->roomId;
    auto uploads = WhenAllTask::Create([this, alive = alive_.Token(), held, roomId](int code, std::string) {
        if (!alive.IsValid()) return;
        // A picture without its address would be saved broken for everybody: save nothing, the editor keeps the
        // text, and the pictures uploaded so far keep their addresses for the next try.
        if (code != 0) {
            VKLOG_ERROR(kTag, "note picture upload failed: %d", code);
            return NoteNotSaved("记事本提交失败");
        }
        const std::string html = held->richContent ? discuss_->NoteToHtml(*held->richContent) : std::string();
        // Checked after the uploads because picture addresses are part of the HTML and count
        // towards the limit. Exactly 1000 units pass, 1001 are refused.
        if (Utf16Units(html) > kNoteMaxUnits) return NoteNotSaved("提交失败，请勿超过1000字");
        const std::string userId = session_ ? session_->GetUserInfo().userId : std::string();
        discuss_->SaveNote(roomId, userId, held->noteId, html, {}, held->imDiscussId, held->teamId,
                           [this, alive, held](int code, std::string) {
                               if (!alive.IsValid()) return;
                               if (code != 0) return NoteNotSaved("记事本提交失败");
                               if (GDNotePadEditWnd* editor = IWndManager::Find<GDNotePadEditWnd>(registry_)) {
                                   editor->SetBusy(false);
                                   editor->Close();
                               }
                               // Fetches the list again, so the window shows the saved text; it
                               // opens editable.
                               OpenNotepadListWnd(held->teamId, held->teamSeq, false);
                           });
    });
    int count = 0;
    for (Im::ItemImage* picture : PicturesOf(note->richContent)) {
        // Pictures that already have an address are neither uploaded nor counted. With three
        // pictures, one of them addressed, two uploads run and the total is 2.
        if (!picture->GetUrl().empty()) continue;
        ++count;
        discuss_->UploadPublicImage(picture->GetLocalPath(), picture->GetExtra(),
                                    [held, picture, uploads](int code, std::string, std::string url) {
                                        if (code == 0) picture->SetUrl(url);
                                        uploads->AddResult(code);
                                    });
    }
    // For a note with nothing to upload the total is 0, and the save depends on this call
    // completing the task.
    uploads->SetTotal(count);
}

// Common end of each failed submit. The editor is looked up again because it may have been closed
// meanwhile, and it is made usable before the box appears.
void GroupManager::NoteNotSaved(const char* text) {
    if (GDNotePadEditWnd* editor = IWndManager::Find<GDNotePadEditWnd>(registry_)) editor->SetBusy(false);
    ShowBox(text);
}
