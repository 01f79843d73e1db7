// A peer IM client of the in-process hub, driven by tests: logs in as any identifier, joins and quits groups, sends
// any element and keeps what it received.
//
// Threads: any thread; every operation answers synchronously with the code the real SDK's completion would carry.
#pragma once

#include <string>
#include <vector>

namespace im {

class ImHub;

class ImPeer {
public:
    explicit ImPeer(ImHub* hub);

    int Login(const std::string& identifier);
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

    ImHub* hub_;
    bool detached_ = false;           // guarded by the hub's mutex
    std::vector<std::string> inbox_;  // guarded by the hub's mutex
    int kickedNotices_ = 0;           // guarded by the hub's mutex
};

}  // namespace im
