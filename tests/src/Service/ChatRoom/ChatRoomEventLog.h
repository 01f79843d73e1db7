// Records every event of a chat-room service as one line "Name(arg,arg,...)", in firing order, for the tests of
// the room commands, seats and play notifications. Its handlers stay with the service and record nothing once the log
// is gone.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RandomUserInfo.h"

namespace chatroomtest {

// ArgText is an overload set chosen by the argument's static type. An exact match wins, so int and
// enum values reach the template below, while bool, float and text keep their own forms.
inline std::string ArgText(const std::string& text) { return text; }
inline std::string ArgText(const char* text) { return text ? text : "(null)"; }
inline std::string ArgText(bool flag) { return flag ? "true" : "false"; }
// Prints the shortest "%g" form, so 0.5 gives "0.5" and 2.0 gives "2". A double is no exact match
// here; it goes to the template and loses its fraction.
inline std::string ArgText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
inline std::string ArgText(ChatRoomDetail* room) { return room ? room->roomId : "(null)"; }
// Takes the other pointers to non-const objects and tells only whether there is one: an address
// would differ from run to run and could not be compared with a fixed line.
inline std::string ArgText(void* record) { return record ? "record" : "null"; }
inline std::string ArgText(const std::vector<RandomUserInfo>& users) {
    // The text holds just "[" until the first user is added, so a size above 1 means a separator
    // is due: "u2" and "u3" give "[u2|u3]", no users give "[]".
    std::string text = "[";
    for (const RandomUserInfo& user : users) text += (text.size() > 1 ? "|" : "") + user.userId;
    return text + "]";
}
// A seat as "user:device:connect:index" with "h" for hidden and "p" for pinned.
inline std::string SeatText(const VideoShowSeq& seat) {
    // User "u1" with device 1, connect type 0 and index 2, both hidden and pinned, reads
    // "u1:1:0:2hp".
    return seat.userId + ":" + std::to_string(seat.devType) + ":" + std::to_string(seat.connectType) + ":" +
           std::to_string(seat.index) + (seat.hide ? "h" : "") + (seat.pinned ? "p" : "");
}
inline std::string ArgText(const IChatRoom::VideoSeqs& seats) {
    std::string text = "[";
    for (const VideoShowSeq& seat : seats) text += (text.size() > 1 ? " " : "") + SeatText(seat);
    return text + "]";
}
// Taking the type as it is keeps an int or enum from converting to bool or float, which would be
// ambiguous or lose the number. Enums therefore appear in the log as their numeric value.
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
std::string ArgText(T value) {
    return std::to_string(static_cast<long long>(value));
}

// Joins the arguments unescaped, so a comma inside one looks like a separator.
template <class... Args>
std::string EventText(const char* name, const Args&... args) {
    std::string text = std::string(name) + "(";
    // The fold runs left to right and clears this flag after the first argument, so 5 and 300 give
    // "Name(5,300)" and an event without arguments gives "Name()".
    bool first = true;
    ((text += (first ? "" : ",") + ArgText(args), first = false), ...);
    return text + ")";
}

// The log and its handlers share one Events record. Nothing here locks it, so the events must fire
// on the thread that also reads the log.
class ChatRoomEventLog {
public:
    // Uses the service only while subscribing and does not keep the pointer, which must not be
    // null. An event without a Watch line here goes unrecorded, and what fired before construction
    // is not in the log.
    explicit ChatRoomEventLog(IChatRoom* chat) : events_(std::make_shared<Events>()) {
        Watch(chat->OnGroupReport, "OnGroupReport");
        Watch(chat->OnRoomCountChanged, "OnRoomCountChanged");
        Watch(chat->OnDoubleStreamChanged, "OnDoubleStreamChanged");
        Watch(chat->OnApplyNotify, "OnApplyNotify");
        Watch(chat->OnCancelApplyNotify, "OnCancelApplyNotify");
        Watch(chat->OnRaiseHandSwitchNotify, "OnRaiseHandSwitchNotify");
        Watch(chat->OnPlayStarted, "OnPlayStarted");
        Watch(chat->OnPlayStopped, "OnPlayStopped");
        Watch(chat->OnVideoSeqsChanged, "OnVideoSeqsChanged");
        Watch(chat->OnPrepareCheckNotify, "OnPrepareCheckNotify");
        Watch(chat->OnPrepareCheckResultNotify, "OnPrepareCheckResultNotify");
        Watch(chat->OnRollCallNotify, "OnRollCallNotify");
        Watch(chat->OnSignInSwitchNotify, "OnSignInSwitchNotify");
        Watch(chat->OnUserEnterLeaveNotify, "OnUserEnterLeaveNotify");
        Watch(chat->OnQuestionnairePushNotify, "OnQuestionnairePushNotify");
        Watch(chat->OnExamPushNotify, "OnExamPushNotify");
        Watch(chat->OnApplyListChanged, "OnApplyListChanged");
        Watch(chat->OnStageListChanged, "OnStageListChanged");
        Watch(chat->OnRoomDetailRefreshed, "OnRoomDetailRefreshed");
        Watch(chat->OnEnterRoomDone, "OnEnterRoomDone");
        Watch(chat->OnSelfAnchorPlayCheck, "OnSelfAnchorPlayCheck");
        Watch(chat->OnLeaveRoomDone, "OnLeaveRoomDone");
        Watch(chat->OnPlayStateChanged, "OnPlayStateChanged");
        Watch(chat->OnDiscussStatusChanged, "OnDiscussStatusChanged");
        Watch(chat->OnQuestionnaireRedPacketNotify, "OnQuestionnaireRedPacketNotify");
        Watch(chat->OnExamRedPacketNotify, "OnExamRedPacketNotify");
        Watch(chat->OnLotteryPushNotify, "OnLotteryPushNotify");
        Watch(chat->OnLotteryWinNotify, "OnLotteryWinNotify");
        Watch(chat->OnPeriodicNotify, "OnPeriodicNotify");
        Watch(chat->OnAnchorPlayReset, "OnAnchorPlayReset");
        Watch(chat->OnAnchorPlayStarted, "OnAnchorPlayStarted");
        Watch(chat->OnAnchorPlayStopped, "OnAnchorPlayStopped");
        Watch(chat->OnPayRoomTimeUp, "OnPayRoomTimeUp");
        Watch(chat->OnAnchorReportEnded, "OnAnchorReportEnded");
        Watch(chat->OnPayRoomNotify, "OnPayRoomNotify");
        Watch(chat->OnWebFilePageNotify, "OnWebFilePageNotify");
        Watch(chat->OnWebFileCloseNotify, "OnWebFileCloseNotify");
        Watch(chat->OnSecretAuthorizeNotify, "OnSecretAuthorizeNotify");
    }

    // The handlers are not removed; clearing the flag silences them. They own the record together
    // with the log, so a later firing still reads valid memory.
    ~ChatRoomEventLog() { events_->active = false; }
    ChatRoomEventLog(const ChatRoomEventLog&) = delete;
    ChatRoomEventLog& operator=(const ChatRoomEventLog&) = delete;

    // The events so far, and forgets them.
    std::vector<std::string> Take() {
        // The swap hands the lines over and leaves the record empty, so each call returns only
        // what fired since the last Take or TakeNames.
        std::vector<std::string> taken;
        taken.swap(events_->lines);
        return taken;
    }
    // The names of the events so far (without arguments), and forgets them.
    std::vector<std::string> TakeNames() {
        std::vector<std::string> names;
        // EventText puts a "(" right after the name, so the first one ends it whatever the
        // arguments contain.
        for (const std::string& event : Take()) names.push_back(event.substr(0, event.find('(')));
        return names;
    }

private:
    // Lives until both the log and the last handler holding it are gone.
    struct Events {
        bool active = true;
        std::vector<std::string> lines;
    };

    template <class... Args>
    void Watch(HandlerList<void(Args...)>& event, const char* name) {
        // Captures the shared record rather than the log itself, which may be destroyed first. The
        // name is kept as a bare pointer, so it must outlive the handler, as a string literal
        // does.
        event += [events = events_, name](Args... args) {
            if (events->active) events->lines.push_back(EventText(name, args...));
        };
    }

    std::shared_ptr<Events> events_;
};

}  // namespace chatroomtest
