// A peer of the Zego cloud driven by a test: another party that logs into rooms, publishes streams (test-pattern
// frames and side information it sends on demand) and plays streams, keeping what it receives.
//
// Threads: any thread; every operation answers synchronously with the code the real SDK's callback would carry.
// Waits run on real time with a limit (they wait for other threads' deliveries, not for delays the system defines).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/Party.h"
#include "zego/I420Frame.h"
#include "zego/StreamSink.h"
#include "zego/ZegoCloud.h"

namespace hub {
class IRouter;
}

namespace zego {

class ZegoPeer : public hub::Party, public StreamSink {
public:
    ZegoPeer(hub::IRouter& router, ICloud& cloud);
    ~ZegoPeer() override;
    ZegoPeer(const ZegoPeer&) = delete;
    ZegoPeer& operator=(const ZegoPeer&) = delete;

    // Signs in as userId (kicking a party that holds it) and joins the room; one room at a time.
    int Login(const std::string& userId, const std::string& userName, const std::string& room);
    // Ends its streams and plays and leaves the room. A kicked peer keeps its streams until it logs out.
    int Logout();
    int Publish(const std::string& streamId, const std::string& extraInfo = {});
    int Unpublish(const std::string& streamId);
    // Sends test-pattern frame number `index` of that size on a published stream.
    int SendPatternFrame(const std::string& streamId, int width, int height, uint64_t index);
    int SendFrame(const std::string& streamId, std::shared_ptr<const I420Frame> frame);
    // Sends side information; players receive the type 1004 and then bytes.
    int SendSideInfo(const std::string& streamId, const std::string& bytes);
    int Play(const std::string& streamId);
    void StopPlay(const std::string& streamId);

    std::string UserId() const;
    std::string Room() const;
    // What reached the peer: frames per stream (count and the last few), side information per stream (as received:
    // the 4-byte type first), the stream updates of its room ("2001 <stream id>", "2002 <stream id>").
    size_t FrameCount(const std::string& streamId) const;
    std::vector<std::shared_ptr<const I420Frame>> Frames(const std::string& streamId) const;
    std::vector<std::string> SideInfo(const std::string& streamId) const;
    std::vector<std::string> StreamUpdates() const;
    int KickedNotices() const;
    // Waits (real time, at most realTimeoutMs) until `done` holds; it is checked after each change, without the
    // peer's lock, so it may read the peer.
    bool WaitUntil(const std::function<bool()>& done, int realTimeoutMs = 10'000) const;

    // The hub's reset forgets the peer: its calls fail with kErrNotLoggedIn from then on.
    void Detach();

private:
    static constexpr size_t kKeptFrames = 8;

    // hub::Party
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;
    // StreamSink
    void OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) override;
    void OnStreamSideInfo(const std::string& streamId, const std::string& bytes) override;

    int CheckLoggedIn() const;

    hub::IRouter& router_;
    ICloud& cloud_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool detached_ = false;
    std::string userId_;
    std::string userName_;
    std::string room_;
    std::map<std::string, size_t> frameCounts_;
    std::map<std::string, std::vector<std::shared_ptr<const I420Frame>>> frames_;
    std::map<std::string, std::vector<std::string>> sideInfo_;
    std::vector<std::string> updates_;
    int kicked_ = 0;
    uint64_t changes_ = 0;  // counts what reached the peer, for the waits
};

}  // namespace zego
