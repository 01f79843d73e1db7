// A peer IM client: its operations on the hub's router and the inbox of what reached it.
#include "im/ImPeer.h"

#include "hub/IRouter.h"
#include "im/ImCodes.h"
#include "im/ImJson.h"
#include "im/TimApi.h"

namespace im {

// Drives one client of the hub: each operation checks its arguments and the detached flag, asks
// the router, and turns the router's result into an integer code with CodeOf. Login state and
// identifier live only in the router, so nothing here caches them. In the other direction the
// router calls OnMessage, OnRoomEvent and OnKicked, which fill the inbox and the notice count
// under mutex_. No operation holds mutex_ while calling the router, so a delivery made during a
// send can take it.
ImPeer::ImPeer(hub::IRouter& router) : router_(router) {}

ImPeer::~ImPeer() { Detach(); }

// Reached from the destructor as well as from the hub. The atomic exchange lets only the first
// caller through, so the router is told once.
void ImPeer::Detach() {
    if (!detached_.exchange(true)) {
        router_.Detach(*this);
    }
}

int ImPeer::CheckAttached() const { return detached_ ? kErrNotInitialised : kOk; }

// An empty identifier is refused first, so even a detached peer gets kErrInvalidParam for it.
int ImPeer::Login(const std::string& identifier, const std::string& signature) {
    if (identifier.empty()) {
        return kErrInvalidParam;
    }
    if (int refusal = CheckAttached(); refusal != kOk) {
        return refusal;
    }
    return CodeOf(router_.SignIn(*this, identifier, signature));
}

int ImPeer::Logout() {
    if (int refusal = CheckAttached(); refusal != kOk) {
        return refusal;
    }
    const hub::PartyState state = router_.StateOf(*this);
    // Tested before signedIn so that a kicked peer learns the cause instead of a plain
    // kErrNotLoggedIn; in both cases SignOut is not called.
    if (state.kicked) {
        return kErrKickedOffline;
    }
    if (!state.signedIn) {
        return kErrNotLoggedIn;
    }
    return CodeOf(router_.SignOut(*this));
}

int ImPeer::Join(const std::string& groupId) {
    if (int refusal = CheckAttached(); refusal != kOk) {
        return refusal;
    }
    return CodeOf(router_.Join(*this, groupId));
}

int ImPeer::Quit(const std::string& groupId) {
    if (int refusal = CheckAttached(); refusal != kOk) {
        return refusal;
    }
    return CodeOf(router_.Leave(*this, groupId));
}

int ImPeer::SendText(int convType, const std::string& conv, const std::string& text) {
    JsonPtr elems(json_pack("[{s:i,s:s}]", "elem_type", kTimElemText, "text_elem_content", text.c_str()));
    // json_pack yields null when a string is not valid UTF-8, for example.
    if (!elems) {
        return kErrInvalidParam;
    }
    return SendElements(convType, conv, DumpJson(elems.get()));
}

int ImPeer::SendCustom(int convType, const std::string& conv, const std::string& data, const std::string& desc) {
    JsonPtr elems(json_pack("[{s:i,s:s,s:s}]", "elem_type", kTimElemCustom, "custom_elem_data", data.c_str(),
                            "custom_elem_desc", desc.c_str()));
    if (!elems) {
        return kErrInvalidParam;
    }
    return SendElements(convType, conv, DumpJson(elems.get()));
}

// SendText and SendCustom end here too. Refusals come in a fixed order: bad array text, then a bad
// conversation or message, then a detached peer.
int ImPeer::SendElements(int convType, const std::string& conv, const std::string& elemArrayJson) {
    JsonPtr elems = ParseJson(elemArrayJson);
    if (!elems || !json_is_array(elems.get())) {
        return kErrInvalidJson;
    }
    JsonPtr msg(json_object());
    // json_object_set takes its own reference, so elems still releases the one it holds; the _new
    // form on the next line takes over the fresh integer instead.
    json_object_set(msg.get(), "message_elem_array", elems.get());
    json_object_set_new(msg.get(), "message_client_time", json_integer(NowSeconds()));
    const std::string text = DumpJson(msg.get());
    if (int refusal = CheckMessage(conv.c_str(), convType, text.c_str()); refusal != 0) {
        return refusal;
    }
    if (int refusal = CheckAttached(); refusal != kOk) {
        return refusal;
    }
    std::optional<StampedMessage> stamped = StampMessage(text, router_.StateOf(*this).identifier, conv, convType);
    if (!stamped) {
        return kErrInvalidJson;
    }
    // CheckMessage has already refused unknown types, so anything but a group here is a
    // single-user conversation. Only the delivered text is routed; the sender's own copy is not
    // used.
    const hub::Result result = convType == kTimConvGroup ? router_.SendToRoom(*this, conv, stamped->delivered)
                                                         : router_.SendToParty(*this, conv, stamped->delivered);
    return CodeOf(result);
}

std::string ImPeer::Identifier() const { return router_.StateOf(*this).identifier; }

bool ImPeer::LoggedIn() const { return router_.StateOf(*this).signedIn; }

// Hands out a copy and leaves the inbox as it was; ClearReceived empties it.
std::vector<std::string> ImPeer::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inbox_;
}

void ImPeer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.clear();
}

int ImPeer::KickedNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kickedNotices_;
}

void ImPeer::OnMessage(const hub::Message& message) {
    // The text is built before the lock is taken, which keeps the locked part to the append.
    std::optional<std::string> received = ReceivedMessage(message);
    if (!received) {
        return;  // the cloud carries no such message
    }
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(*received));
}

// Tips share the inbox with ordinary messages, so their order relative to each other is kept.
void ImPeer::OnRoomEvent(const hub::RoomEvent& event) {
    const std::string tips = GroupTipsMessage(event);
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(tips);
}

void ImPeer::OnKicked() {
    std::lock_guard<std::mutex> lock(mutex_);
    kickedNotices_++;
}

}  // namespace im
