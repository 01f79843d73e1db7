// Another party of the core library's hub, driven by tests: logs in to a room of a media server, publishes streams
// and sends their frames, PCM and live messages, plays streams and keeps what reached it.
//
// Threads: any thread; every operation answers synchronously with a VKL::AVCORE result code, and what reaches the peer
// is recorded at once, on the sender's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "avcore/AvCorePacket.h"
#include "avcore/PlayTable.h"
#include "hub/Party.h"

namespace hub {
class IRouter;
}

namespace avcore {

// What reached a peer: a frame or PCM block of a played stream, a size change, or a live message.
struct PeerReceived {
    Delivery::Kind kind = Delivery::Kind::kVideo;
    uint32_t stream = 0;
    int32_t values[4] = {};  // as Delivery
    std::string data;
};

class AvCorePeer : public hub::Party {
public:
    AvCorePeer(hub::IRouter& router, std::string identifier);
    ~AvCorePeer() override;
    AvCorePeer(const AvCorePeer&) = delete;
    AvCorePeer& operator=(const AvCorePeer&) = delete;

    // `servers` as the client's SetServerInfo text.
    int Login(const std::string& servers, uint32_t roomId);
    int Logout();
    int Publish(uint32_t streamId);
    int StopPublish(uint32_t streamId);
    int SendVideo(uint32_t streamId, int width, int height, const std::string& i420, int fps = 15,
                  int bitrate = 500'000);
    int SendAudio(uint32_t streamId, int sampleRate, int channels, const std::string& pcm16);
    // To the players of every stream the peer publishes.
    int SendLiveMessage(const std::string& id16, const std::string& data);
    int Play(uint32_t streamId);
    int StopPlay(uint32_t streamId);

    bool LoggedIn() const;
    std::vector<PeerReceived> Received() const;
    // Only what is of that kind.
    std::vector<PeerReceived> ReceivedOf(Delivery::Kind kind) const;
    void ClearReceived();

private:
    friend class AvCoreHub;

    // hub::Party: packets of the room, handed to the play table and recorded.
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;

    // The hub's reset forgets the peer: its calls fail with kErrNotInitialised from then on.
    void Detach();
    // kErrNotInitialised once detached, kErrNotLoggedIn before a login, else 0.
    int CheckLoggedIn() const;
    // Sends a packet to the room (a video frame as a droppable payload).
    int Send(const AvCorePacket& packet);
    // Sends a frame or block of a stream the peer publishes (kErrUnknownStream otherwise).
    int SendPublished(const AvCorePacket& packet);

    hub::IRouter& router_;
    const std::string identifier_;
    std::atomic<bool> detached_{false};
    mutable std::mutex mutex_;  // guards everything below; never held around router calls
    std::string room_;          // the router's room, empty before a login
    std::set<uint32_t> published_;
    PlayTable plays_;
    std::vector<PeerReceived> received_;
};

}  // namespace avcore
