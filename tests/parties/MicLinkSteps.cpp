// The mic-link of a lesson: the anchor lets viewers raise their hands, the viewer raises his, the anchor invites him
// from the hand-up list, he accepts with his camera and joins on the microphone, and the anchor receives his stream.
//
//   handup-open     (anchor) the mic-link menu's hand raising opens the hand-up list; its switch lets viewers raise
//                   a hand
//   handup          (viewer) the raise-hand button, once the anchor allowed it; the confirmation answered OK; the
//                   button shows the raised hand
//   invite [ID]     (anchor) the hand-up list's invitation of the viewer ID (default: the first listed)
//   accept          (viewer) the invitation's choice box answered with the camera; the room counts him on stage
//   joined          (viewer) his own camera stream is pushed
//   seat [ID]       (anchor) frames of the viewer's stream arrive and the hand-up list shows him connected
//   mic-end [ID]    (anchor) the hand-up list's end of his mic-link, confirmed; he is off the microphone
//   mic-left        (viewer) his camera push ended and he is off the microphone, a viewer again
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/AVTypes.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/GuestHandupWnd.h"
#include "parties/PartySteps.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"

namespace party {
namespace {

// The users whose first remote frame reached this client since the watch began (UI thread only).
std::set<std::string>& FirstFrames() {
    static std::set<std::string> users;
    return users;
}

struct FirstFrameWatch {
    void operator()(std::string userId, int, int) const { FirstFrames().insert(std::move(userId)); }
};

// Starts recording first remote frames (UI thread); once per program.
void WatchFirstFrames() {
    static bool watching = false;
    IAVService* av = Get<IAVService>();
    if (watching || av == nullptr) return;
    av->OnFirstRemoteFrame += FirstFrameWatch{};
    watching = true;
}

ChatRoomDetail* Room() {
    IChatRoom* chat = Get<IChatRoom>();
    return chat ? chat->GetCurRoom() : nullptr;
}

std::string SelfId() {
    IUserSession* session = Get<IUserSession>();
    return session ? session->GetUserInfo().userId : std::string();
}

bool OnStage(const std::string& userId) {
    ChatRoomDetail* room = Room();
    if (room == nullptr) return false;
    return std::any_of(room->preparedViewers.begin(), room->preparedViewers.end(),
                       [&](const PreparePlayUser& user) { return user.userId == userId; });
}

GuestHandupWnd* HandupList() {
    auto* wnd = IWndManager::Find<GuestHandupWnd>(Get<IWndManager>());
    return wnd && wnd->IsWindowVisible() ? wnd : nullptr;
}

// The listed viewer `userId` (the first listed when empty), or null.
const GuestHandupWnd::MemberViewData* Listed(const std::string& userId, int* row = nullptr) {
    GuestHandupWnd* wnd = HandupList();
    if (wnd == nullptr) return nullptr;
    const auto& members = wnd->Members();
    for (size_t i = 0; i < members.size(); ++i) {
        if (!userId.empty() && members[i]->userId != userId) continue;
        if (row) *row = static_cast<int>(i);
        return members[i];
    }
    return nullptr;
}

StepResult HandupOpen(Party& p, const Args&) {
    if (!p.Ui(WatchFirstFrames)) return Fail("the program does not answer");
    // The live anchor's mic-link menu holds the hand-up list; an assistant has a button of its own for it.
    if (p.Shows("btn_raise_hand_admin")) {
        if (!p.Click("btn_raise_hand_admin")) return Fail(p.Why());
    } else {
        if (!p.Click("btn_call_name_anchor")) return Fail("no mic-link menu: " + p.Why());
        if (!p.Click("btn_raisehand")) return Fail("no hand raising in the mic-link menu: " + p.Why());
    }
    if (!p.WaitUntil([] { return HandupList() != nullptr; }, Party::kWaitMs, "the hand-up list")) {
        return Fail(p.Why());
    }
    const std::optional<bool> allowed = p.UiValue<bool>([] { return HandupList()->IsAllowChecked(); });
    if (allowed && !*allowed && !p.Click("allow")) return Fail("no hand-raise switch: " + p.Why());
    // The switch shows hand raising allowed once the platform agreed and the room heard of it.
    if (!p.WaitUntil(
            [] {
                ChatRoomDetail* room = Room();
                return HandupList() && HandupList()->IsAllowChecked() && room && room->viewerApplyOpen;
            },
            Party::kWaitMs, "hand raising allowed")) {
        return Fail(p.Why());
    }
    return Ok();
}

StepResult Handup(Party& p, const Args&) {
    if (!p.WaitUntil(
            [] {
                ChatRoomDetail* room = Room();
                return room && room->viewerApplyOpen;
            },
            Party::kWaitMs, "the anchor allowing hand raising")) {
        return Fail(p.Why());
    }
    if (!p.Click("btn_raise_hand_viewer")) return Fail("no raise-hand button: " + p.Why());
    std::string asked;
    if (!p.AnswerBox(1, &asked)) return Fail("no confirmation: " + p.Why());
    p.Log("confirmed: " + asked);
    if (!p.WaitFor("btn_raise_hand_viewer_off")) {
        const std::optional<std::string> box = p.BoxText();
        return Fail("the hand is not shown raised: " + (box ? "a box says '" + *box + "'" : p.Why()));
    }
    return Ok();
}

StepResult Invite(Party& p, const Args& args) {
    const std::string wanted = args.empty() ? std::string() : args[0];
    if (!p.WaitUntil([&] { return Listed(wanted) != nullptr; }, Party::kWaitMs,
                     "the raised hand in the hand-up list")) {
        return Fail(p.Why());
    }
    const std::optional<std::string> invited = p.UiValue<std::string>([&] {
        int row = -1;
        const GuestHandupWnd::MemberViewData* member = Listed(wanted, &row);
        auto* list = dynamic_cast<toolkit::SListView*>(HandupList()->FindChildByName("handup_list"));
        toolkit::SItemPanel* panel = list ? list->GetItemPanel(row) : nullptr;
        toolkit::SWindow* agree = panel ? panel->FindChildByName("btn_agree") : nullptr;
        if (member == nullptr || agree == nullptr || !toolkit::test::Click(agree)) return std::string();
        return member->userId;
    });
    if (!invited || invited->empty()) return Fail("no invitation button for the raised hand");
    p.Value("miclink.guest") = *invited;
    if (!p.WaitUntil(
            [&] {
                const GuestHandupWnd::MemberViewData* member = Listed(*invited);
                return member && member->state != GuestHandupWnd::kAsking;
            },
            Party::kWaitMs, "the invitation under way")) {
        return Fail(p.Why());
    }
    return Ok();
}

StepResult Accept(Party& p, const Args&) {
    if (!p.WaitFor("btn_video")) return Fail("no invitation: " + p.Why());
    if (!p.Click("btn_video")) return Fail(p.Why());
    if (!p.WaitUntil([] { return OnStage(SelfId()); }, Party::kWaitMs, "the room counting him on stage")) {
        const std::optional<std::string> box = p.BoxText();
        return Fail(box ? "a box says '" + *box + "'" : p.Why());
    }
    return Ok();
}

StepResult Joined(Party& p, const Args&) {
    if (!p.WaitUntil(
            [] {
                IAVService* av = Get<IAVService>();
                return av && av->GetCameraPushState() == AVCAMERA_PUSH_START && OnStage(SelfId());
            },
            Party::kWaitMs, "his own camera pushed")) {
        return Fail(p.Why());
    }
    return Ok();
}

StepResult Seat(Party& p, const Args& args) {
    std::string guest = args.empty() ? p.Value("miclink.guest") : args[0];
    if (guest.empty()) return Fail("no guest named or invited");
    if (!p.WaitUntil(
            [&] {
                const GuestHandupWnd::MemberViewData* member = Listed(guest);
                return member && member->state == GuestHandupWnd::kConnected && OnStage(guest);
            },
            Party::kWaitMs, "the guest on the microphone")) {
        return Fail(p.Why());
    }
    if (!p.WaitUntil([&] { return FirstFrames().count(guest) > 0; }, Party::kWaitMs, "the guest's first frame")) {
        return Fail(p.Why());
    }
    return Ok();
}

// The listed viewer's control `name` of his row (UI thread); null when he or it is not shown.
toolkit::SWindow* RowControl(const std::string& userId, const char* name) {
    int row = -1;
    if (Listed(userId, &row) == nullptr) return nullptr;
    auto* list = dynamic_cast<toolkit::SListView*>(HandupList()->FindChildByName("handup_list"));
    toolkit::SItemPanel* panel = list ? list->GetItemPanel(row) : nullptr;
    return panel ? panel->FindChildByName(name) : nullptr;
}

StepResult MicEnd(Party& p, const Args& args) {
    const std::string guest = args.empty() ? p.Value("miclink.guest") : args[0];
    if (guest.empty()) return Fail("no guest named or invited");
    // The end asks for a confirmation in a modal box: the click runs as a task of its own, so the step can answer it.
    const std::optional<bool> posted = p.UiValue<bool>([&] {
        toolkit::SWindow* over = RowControl(guest, "btn_over");
        ITrd* trd = Get<ITrd>();
        if (over == nullptr || over->IsDisabled(true) || trd == nullptr) return false;
        return trd->Post(
            ITrd::kUiThread,
            [guest](void*) {
                if (toolkit::SWindow* again = RowControl(guest, "btn_over")) toolkit::test::Click(again);
            },
            nullptr);
    });
    if (!posted || !*posted) return Fail("no end button for the guest's mic-link");
    std::string asked;
    if (!p.AnswerBox(1, &asked)) return Fail("no confirmation: " + p.Why());
    p.Log("confirmed: " + asked);
    if (!p.WaitUntil([&] { return !OnStage(guest) && Listed(guest) == nullptr; }, Party::kWaitMs,
                     "the guest off the microphone")) {
        return Fail(p.Why());
    }
    return Ok();
}

StepResult MicLeft(Party& p, const Args&) {
    if (!p.WaitUntil(
            [] {
                IAVService* av = Get<IAVService>();
                return av && av->GetCameraPushState() != AVCAMERA_PUSH_START && !OnStage(SelfId());
            },
            Party::kWaitMs, "his own push ended")) {
        return Fail(p.Why());
    }
    return Ok();
}

const StepRegistrar handupOpen("handup-open", HandupOpen);
const StepRegistrar handup("handup", Handup);
const StepRegistrar invite("invite", Invite);
const StepRegistrar accept("accept", Accept);
const StepRegistrar joined("joined", Joined);
const StepRegistrar seat("seat", Seat);
const StepRegistrar micEnd("mic-end", MicEnd);
const StepRegistrar micLeft("mic-left", MicLeft);

}  // namespace
}  // namespace party
