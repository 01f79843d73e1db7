// The group-discussion steps of the party programs: the anchor starts a discussion from the presenter's panel, the
// viewer accepts the group the platform put him in, both meet in the group chat window, chat there, and the anchor
// ends the discussion and its speech stage, which brings the viewer back into the live room.
//
//   group-start               (anchor) opens the panel, creates the groups, waits for the group list
//   group-enter               (anchor) enters the first group from the panel, leaving his live for it (his camera
//                             closes; he goes on air again after the group, before he ends the discussion)
//   group-accept              (viewer) answers yes to the own-group question and waits for the group chat window
//   group-members NAME,...    waits until the group chat window lists exactly the members of these names (the
//                             meeting's, by the names the window shows); a number instead waits for that many
//   group-say TEXT...         sends a line in the group chat window
//   group-sees TEXT...        waits until the group chat window shows that line
//   group-leave               closes the group chat window and waits to be back in the live room
//   group-end                 (anchor, on air) ends the discussion, then its speech stage, from the panel
//   group-back                (viewer) waits until the discussion is over and he is back in the live room, playing
//                             the anchor's stream
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/Controls/SImRichEdit.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/MainWnd.h"
#include "base/StrUtil.h"
#include "parties/PartySteps.h"

namespace {

using party::Args;
using party::Fail;
using party::Ok;
using party::Party;
using party::Role;
using party::StepResult;

// Controls of the main window's toolbar and the presenter's panel.
constexpr char kOpenPanel[] = "btn_group_discuss";
constexpr char kCreateGroups[] = "btn_createGroup";
constexpr char kEnterGroup[] = "btn_chat";
constexpr char kEndDiscussion[] = "btn_closeGroup";
constexpr char kEndSpeech[] = "btn_closeSpeech";
// Controls of the group chat window.
constexpr char kChatInput[] = "chat_input";
constexpr char kChatSend[] = "btn_send";
constexpr char kChatClose[] = "btn_close";
// The questions the steps answer.
constexpr char kEnterQuestion[] = "确定暂时离开直播间,进入该语音讨论组吗?";
constexpr char kAssignedQuestion[] = "您被分配到";
constexpr char kEndDiscussionQuestion[] = "确定结束分组讨论,进入小组发言?";
constexpr char kEndSpeechQuestion[] = "确定结束小组发言并解散所有分组吗?";
constexpr int kYes = 1;
// The audio/video service's state line of a closed camera.
constexpr char kCameraClosed[] = "AVCameraState: AV_DEVICE_CLOSE";

std::string Joined(const Args& args) {
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    return text;
}

StepResult Failed(Party& p) { return Fail(p.Why()); }

StepResult OnlyFor(Party& p, Role role, const char* what) {
    if (p.GetRole() == role) return Ok();
    return Fail(std::string(what) + " is the " + (role == Role::Anchor ? "anchor" : "viewer") + "'s step");
}

// ---- UI-thread helpers

// The group chat window while it shows a group's tab, else null.
GDChatRoomWnd* ChatWindow() {
    auto* wnd = IWndManager::Find<GDChatRoomWnd>(Get<IWndManager>());
    if (!wnd || !wnd->IsWindowVisible() || wnd->Switching() || wnd->CurrentPage() < 1) return nullptr;
    return wnd;
}

// The listed members of the current tab as "name (id)", and their names alone, both sorted.
struct Listed {
    std::vector<std::string> shown;
    std::vector<std::string> names;
};
Listed ListedMembers(GDChatRoomWnd& wnd) {
    Listed listed;
    if (GDChatRoomWnd::MemberAdapter* members = wnd.Members(wnd.CurrentPage())) {
        for (const PersonInfo* member : members->Items()) {
            listed.shown.push_back(member->userName + " (" + member->id + ")");
            listed.names.push_back(member->userName);
        }
    }
    std::sort(listed.shown.begin(), listed.shown.end());
    std::sort(listed.names.begin(), listed.names.end());
    return listed;
}

// The names of "NAME,NAME,..." (the words of the step joined with spaces), sorted.
std::vector<std::string> NamesOf(const std::string& text) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = text.find(',', from);
        const std::string name = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a message of the window's chat view reads `line`.
bool ShowsLine(GDChatRoomWnd& wnd, const std::wstring& line) {
    const SImRichEdit* view = wnd.ChatView(wnd.CurrentPage());
    if (!view) return false;
    for (const SImRichEdit::Content& item : view->Contents()) {
        for (const SImRichEdit::Para& para : item.paras) {
            for (const auto& text : para.texts) {
                if (text.text == line) return true;
            }
        }
    }
    return false;
}

// The room's discussion status, or nothing without a room.
int DiscussStatus() {
    IChatRoom* chat = Get<IChatRoom>();
    const ChatRoomDetail* room = chat ? chat->GetCurRoom() : nullptr;
    return room ? room->discussStatus : -2;
}

// Whether the presenter's panel shows and takes commands (none is under way).
bool AnchorPanelFree() {
    auto* panel = IWndManager::Find<GDCtrlAnchorWnd>(Get<IWndManager>());
    return panel && panel->IsWindowVisible() && !panel->Busy();
}

// Whether the camera is closed (no operation on it in flight).
bool CameraClosed() {
    IAVService* av = Get<IAVService>();
    return av && av->DumpState().find(kCameraClosed) != std::string::npos;
}

bool MainWindowShown() {
    auto* main = IWndManager::Find<MainWnd>(Get<IWndManager>());
    return main && main->IsWindowVisible();
}

// Answers the box that shows now (or soon) with yes when its text starts with `expected`.
bool AnswerYes(Party& p, const std::string& expected) {
    std::string content;
    if (!p.AnswerBox(kYes, &content)) return false;
    if (content.rfind(expected, 0) == 0) return true;
    p.SetWhy("the question read \"" + content + "\", not \"" + expected + "\"");
    return false;
}

// ---- Steps

StepResult Start(Party& p, const Args&) {
    if (StepResult r = OnlyFor(p, Role::Anchor, "group-start"); !r.ok) return r;
    if (!p.Click(kOpenPanel) || !p.Click(kCreateGroups)) return Failed(p);
    // The panel lists the groups the platform made.
    if (!p.WaitFor(kEnterGroup)) return Failed(p);
    return Ok();
}

StepResult Enter(Party& p, const Args&) {
    if (StepResult r = OnlyFor(p, Role::Anchor, "group-enter"); !r.ok) return r;
    if (!p.Click(kEnterGroup) || !AnswerYes(p, kEnterQuestion)) return Failed(p);
    if (!p.WaitUntil([] { return ChatWindow() != nullptr; }, Party::kWaitMs, "the group chat window")) {
        return Failed(p);
    }
    // He left his live for the group: his camera is closed once the close has run.
    if (!p.WaitUntil(CameraClosed, Party::kWaitMs, "the anchor's camera closed")) return Failed(p);
    return Ok();
}

StepResult Accept(Party& p, const Args&) {
    if (StepResult r = OnlyFor(p, Role::Viewer, "group-accept"); !r.ok) return r;
    if (!AnswerYes(p, kAssignedQuestion)) return Failed(p);
    if (!p.WaitUntil([] { return ChatWindow() != nullptr; }, Party::kWaitMs, "the group chat window")) {
        return Failed(p);
    }
    return Ok();
}

StepResult Members(Party& p, const Args& args) {
    const std::string wanted = Joined(args);
    const bool counted = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
    const int want = counted ? std::atoi(wanted.c_str()) : 0;
    const std::vector<std::string> names = counted ? std::vector<std::string>() : NamesOf(wanted);
    if (want <= 0 && names.empty()) return Fail("group-members needs the members' names or their number");
    Listed seen;
    std::string shows;  // what the window showed at the last look, for a failure's reason
    const bool met = p.WaitUntil(
        [&] {
            seen = Listed();
            auto* wnd = IWndManager::Find<GDChatRoomWnd>(Get<IWndManager>());
            if (!wnd) {
                shows = "no group chat window shows";
            } else if (!wnd->IsWindowVisible()) {
                shows = "the group chat window is hidden";
            } else if (wnd->Switching()) {
                shows = "the group chat window is switching groups";
            } else if (wnd->CurrentPage() < 1) {
                shows = "the group chat window shows no group's tab";
            } else {
                seen = ListedMembers(*wnd);
                shows = "the window's tab " + std::to_string(wnd->CurrentPage()) + " lists " +
                        (seen.shown.empty() ? std::string("nobody") : Joined(seen.shown));
            }
            return counted ? static_cast<int>(seen.names.size()) == want : seen.names == names;
        },
        Party::kWaitMs, counted ? std::to_string(want) + " members" : "the members " + wanted);
    if (!met) return Fail(p.Why() + "; " + shows);
    p.Log("group members: " + Joined(seen.shown));
    return Ok();
}

StepResult Say(Party& p, const Args& args) {
    if (args.empty()) return Fail("group-say needs a line");
    if (!p.UiValue<bool>([] { return ChatWindow() != nullptr; }).value_or(false)) {
        return Fail("no group chat window shows");
    }
    if (!p.Type(kChatInput, Joined(args)) || !p.Click(kChatSend)) return Failed(p);
    return Ok();
}

StepResult Sees(Party& p, const Args& args) {
    if (args.empty()) return Fail("group-sees needs a line");
    const std::wstring line = base::Utf8ToWide(Joined(args));
    const bool seen = p.WaitUntil(
        [&] {
            GDChatRoomWnd* wnd = ChatWindow();
            return wnd && ShowsLine(*wnd, line);
        },
        Party::kWaitMs, "the line \"" + Joined(args) + "\" in the group chat");
    return seen ? Ok() : Failed(p);
}

StepResult Leave(Party& p, const Args&) {
    if (!p.Click(kChatClose)) return Failed(p);
    const bool back =
        p.WaitUntil([] { return IWndManager::Find<GDChatRoomWnd>(Get<IWndManager>()) == nullptr && MainWindowShown(); },
                    Party::kWaitMs, "the live room after the group");
    return back ? Ok() : Failed(p);
}

StepResult End(Party& p, const Args&) {
    if (StepResult r = OnlyFor(p, Role::Anchor, "group-end"); !r.ok) return r;
    // The panel may still show from the discussion's start; else the toolbar opens it.
    if (!p.Shows(kEndDiscussion) && !p.Click(kOpenPanel)) return Failed(p);
    if (!p.Click(kEndDiscussion) || !AnswerYes(p, kEndDiscussionQuestion)) return Failed(p);
    // The platform's speech-stage notice may show the stage's button before its reply to the end has freed the
    // panel, and a busy panel answers a click with a toast only.
    if (!p.WaitUntil([] { return DiscussStatus() == Discuss_Speech && AnchorPanelFree(); }, Party::kWaitMs,
                     "the speech stage with a free panel")) {
        return Failed(p);
    }
    if (!p.Click(kEndSpeech) || !AnswerYes(p, kEndSpeechQuestion)) return Failed(p);
    const bool over = p.WaitUntil([] { return DiscussStatus() == -1; }, Party::kWaitMs, "the discussion's end");
    if (!over || !p.WaitGone(kEndSpeech)) return Failed(p);
    return Ok();
}

StepResult Back(Party& p, const Args&) {
    if (StepResult r = OnlyFor(p, Role::Viewer, "group-back"); !r.ok) return r;
    const bool back = p.WaitUntil(
        [] {
            IAVService* av = Get<IAVService>();
            return DiscussStatus() == -1 && IWndManager::Find<GDChatRoomWnd>(Get<IWndManager>()) == nullptr &&
                   MainWindowShown() && av && av->HasRemoteStream();
        },
        Party::kWaitMs, "the live room playing the anchor's stream after the discussion");
    return back ? Ok() : Failed(p);
}

const party::StepRegistrar kStart("group-start", Start);
const party::StepRegistrar kEnter("group-enter", Enter);
const party::StepRegistrar kAccept("group-accept", Accept);
const party::StepRegistrar kMembers("group-members", Members);
const party::StepRegistrar kSay("group-say", Say);
const party::StepRegistrar kSees("group-sees", Sees);
const party::StepRegistrar kLeave("group-leave", Leave);
const party::StepRegistrar kEnd("group-end", End);
const party::StepRegistrar kBack("group-back", Back);

}  // namespace
