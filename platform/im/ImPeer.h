// A peer IM client of the in-process hub, driven by tests: logs in as any identifier, joins and quits groups, sends
// any element and keeps what it received.
//
// Threads: any thread; every operation answers synchronously with the code the real SDK's completion would carry.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "hub/Party.h"

namespace hub {
class IRouter;
}

namespace im {

class ImPeer : public hub::Party {
public:
    explicit ImPeer(hub::IRouter& router);
    ~ImPeer() override;
    ImPeer(const ImPeer&) = delete;
    ImPeer& operator=(const ImPeer&) = delete;

    // Signs in as `identifier`, showing `signature` (a hub server checks it: the platform issues it from its key).
    int Login(const std::string& identifier, const std::string& signature = {});
    int Logout();
    int Join(const std::string& groupId);
    int Quit(const std::string& groupId);
    // convType 1 (single user, `conv` = identifier) or 2 (group, `conv` = group id).
    int SendText(int convType, const std::string& conv, const std::string& text);
    int SendCustom(int convType, const std::string& conv, const std::string& data, const std::string& desc);
    // Sends a message whose "message_elem_array" is the given JSON array text.
    int SendElements(int convType, const std::string& conv, const std::string& elemArrayJson);

    std::string Identifier() const;
    bool LoggedIn() const;
    // Messages received, each a compact JSON message object, in delivery order.
    std::vector<std::string> Received() const;
    void ClearReceived();
    int KickedNotices() const;

private:
    friend class ImHub;

    // hub::Party: what the router routes here, kept in the inbox.
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;

    // The hub's reset forgets the peer: its calls fail with kErrNotInitialised from then on.
    void Detach();
    // kErrNotInitialised once detached, else 0.
    int CheckAttached() const;

    hub::IRouter& router_;
    std::atomic<bool> detached_{false};
    mutable std::mutex mutex_;  // guards the inbox and the notice count
    std::vector<std::string> inbox_;
    int kickedNotices_ = 0;
};

}  // namespace im
