// Another voice-meeting client of the in-process hub, driven by tests: logs in as any account, enters and leaves chat
// rooms, joins and leaves meetings, sends chat-room messages and keeps what reached it (the sound of a meeting's
// members included, as it came).
//
// Threads: any thread; every operation answers synchronously with the reason the real SDK's report would carry (200
// success), and what reaches the peer is kept at once, on the thread of the router operation that caused it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hub/Party.h"

namespace hub {
class IRouter;
}

namespace ytx {

// What reached a peer.
struct PeerReceived {
    enum class Kind {
        kChatRoomMessage,
        kMemberJoined,  // a 301 of a meeting
        kMemberLeft,    // a 302 of a meeting
        kSoundFrame,    // a member's sound in a meeting (content: the Opus packet)
    };
    Kind kind = Kind::kChatRoomMessage;
    std::string id;       // the chat room or meeting
    std::string account;  // the sender or the member
    std::string content;  // chat-room messages: content, user data and the sender's extra text
    std::string userData;
    std::string senderExtra;
    bool droppable = false;   // it came as one the router may drop for a receiver that does not keep up
    uint64_t capturedMs = 0;  // a sound frame's capture time (clock layer)
};

class YtxPeer : public hub::Party {
public:
    explicit YtxPeer(hub::IRouter& router);
    ~YtxPeer() override;
    YtxPeer(const YtxPeer&) = delete;
    YtxPeer& operator=(const YtxPeer&) = delete;

    int Login(const std::string& account);
    // Leaves every chat room and meeting the peer entered, then logs out.
    int Logout();
    int EnterChatRoom(const std::string& roomId);
    int ExitChatRoom(const std::string& roomId);
    int JoinMeeting(const std::string& meetingId);
    int ExitMeeting(const std::string& meetingId);
    int SendChatRoomMessage(const std::string& roomId, const std::string& content, const std::string& userData = {},
                            const std::string& senderExtra = {});

    std::string Account() const;
    bool LoggedIn() const;
    // What reached the peer, in delivery order.
    std::vector<PeerReceived> Received() const;
    void ClearReceived();
    int KickedNotices() const;

private:
    friend class YtxHub;

    // hub::Party: what the router routes here, kept in the inbox.
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;

    // The hub's reset forgets the peer: its calls fail with kErrNotInitialised from then on.
    void Detach();
    // kErrNotInitialised once detached, kErrKicked or kErrNotLoggedIn when not logged in, else 0.
    int CheckLoggedIn() const;
    int Enter(const std::string& routerRoom);
    int Leave(const std::string& routerRoom);

    hub::IRouter& router_;
    std::atomic<bool> detached_{false};
    mutable std::mutex mutex_;  // guards everything below; never held around router calls
    std::set<std::string> entered_;
    std::vector<PeerReceived> inbox_;
    int kickedNotices_ = 0;
};

}  // namespace ytx
