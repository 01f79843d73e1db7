// A peer of the Zego cloud: its operations and what reaches it.
#include "zego/ZegoPeer.h"

#include <chrono>

#include "hub/IRouter.h"
#include "zego/TestPattern.h"
#include "zego/ZegoCodes.h"
#include "zego/ZegoTypes.h"

namespace zego {

// Acts as another party in the cloud: its calls go out through the router (sign-in and rooms) and
// the cloud (streams and plays), and what comes back is stored for a test to read. The On...
// methods store each delivery under mutex_, raise changes_ and wake WaitUntil. Login must succeed
// before Publish or Play, which check it through CheckLoggedIn. Calls to the router and the cloud
// are made without mutex_, since the deliveries take that lock themselves.
ZegoPeer::ZegoPeer(hub::IRouter& router, ICloud& cloud) : router_(router), cloud_(cloud) {}

// The router and the cloud know the peer by reference, so it is withdrawn from both before its
// members go. After an earlier Detach this does nothing.
ZegoPeer::~ZegoPeer() { Detach(); }

void ZegoPeer::Detach() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_) {
            return;
        }
        // Set before the streams are ended, so that a Login, Publish or Play begun from now on
        // fails with kErrNotLoggedIn.
        detached_ = true;
        room_.clear();
    }
    cloud_.UnpublishAll(*this);
    cloud_.StopAllPlays(*this);
    router_.Detach(*this);
}

int ZegoPeer::CheckLoggedIn() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_ || room_.empty()) {
            return kErrNotLoggedIn;
        }
    }
    // Being kicked leaves room_ set, so a kicked peer gets kErrKicked here until it logs out;
    // after that it gets kErrNotLoggedIn.
    return router_.StateOf(*this).kicked ? kErrKicked : kOk;
}

int ZegoPeer::Login(const std::string& userId, const std::string& userName, const std::string& room) {
    if (userId.empty() || room.empty()) {
        return kErrInvalidParam;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_) {
            return kErrNotLoggedIn;
        }
    }
    // One room at a time: the old room, with its streams and plays, is left before the new
    // sign-in. If that sign-in then fails, the peer is in no room at all.
    if (!Room().empty()) {
        Logout();
    }
    if (const int code = CodeOf(router_.SignIn(*this, userId)); code != kOk) {
        return code;
    }
    if (const int code = CodeOf(router_.Join(*this, room)); code != kOk) {
        // Undoes the sign-in, so that a failed join does not leave the user id taken.
        router_.SignOut(*this);
        return code;
    }
    // Stored only once both steps have worked, so Room() stays empty after a failed login.
    std::lock_guard<std::mutex> lock(mutex_);
    userId_ = userId;
    userName_ = userName;
    room_ = room;
    return kOk;
}

int ZegoPeer::Logout() {
    std::string room;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (detached_ || room_.empty()) {
            return kErrNotLoggedIn;
        }
        // Emptying room_ under the lock lets only one of two concurrent logouts go on; the other
        // gets kErrNotLoggedIn. userId_ is kept, so UserId() still names the last user.
        room.swap(room_);
    }
    cloud_.UnpublishAll(*this);
    cloud_.StopAllPlays(*this);
    router_.Leave(*this, room);
    router_.SignOut(*this);
    return kOk;
}

int ZegoPeer::Publish(const std::string& streamId, const std::string& extraInfo) {
    if (streamId.empty()) {
        return kErrInvalidParam;
    }
    if (const int code = CheckLoggedIn(); code != kOk) {
        return code;
    }
    CloudStream stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under one lock so that the room and the user belong to the same login.
        stream = {streamId, room_, userId_, userName_, extraInfo};
    }
    return cloud_.Publish(*this, stream);
}

// Does not check the login, so a kicked peer can still end its streams.
int ZegoPeer::Unpublish(const std::string& streamId) {
    return cloud_.Unpublish(*this, streamId) ? kOk : kErrNotPublishing;
}

int ZegoPeer::SendPatternFrame(const std::string& streamId, int width, int height, uint64_t index) {
    std::shared_ptr<I420Frame> frame = TestPattern::Make(width, height, index);
    // No picture can be made for the size asked, which is reported as a bad parameter before the
    // cloud is involved.
    if (!frame) {
        return kErrInvalidParam;
    }
    return SendFrame(streamId, std::move(frame));
}

int ZegoPeer::SendFrame(const std::string& streamId, std::shared_ptr<const I420Frame> frame) {
    return cloud_.SendFrame(*this, streamId, std::move(frame));
}

int ZegoPeer::SendSideInfo(const std::string& streamId, const std::string& bytes) {
    return cloud_.SendSideInfo(*this, streamId, ZEGO::AV::kMediaSideInfoType, bytes);
}

int ZegoPeer::Play(const std::string& streamId) {
    if (const int code = CheckLoggedIn(); code != kOk) {
        return code;
    }
    // The stream is looked for in the peer's own room only.
    return cloud_.Play(*this, Room(), streamId);
}

void ZegoPeer::StopPlay(const std::string& streamId) { cloud_.StopPlay(*this, streamId); }

std::string ZegoPeer::UserId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userId_;
}

std::string ZegoPeer::Room() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_;
}

// Counts every frame received, including those no longer kept in Frames().
size_t ZegoPeer::FrameCount(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frameCounts_.find(streamId);
    return it == frameCounts_.end() ? 0 : it->second;
}

std::vector<std::shared_ptr<const I420Frame>> ZegoPeer::Frames(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(streamId);
    return it == frames_.end() ? std::vector<std::shared_ptr<const I420Frame>>{} : it->second;
}

std::vector<std::string> ZegoPeer::SideInfo(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sideInfo_.find(streamId);
    return it == sideInfo_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> ZegoPeer::StreamUpdates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updates_;
}

int ZegoPeer::KickedNotices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kicked_;
}

bool ZegoPeer::WaitUntil(const std::function<bool()>& done, int realTimeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Noted before done() runs without the lock. A delivery that arrives during the check
        // makes changes_ differ from seen, so the wait below returns at once instead of missing
        // it.
        const uint64_t seen = changes_;
        lock.unlock();
        if (done()) {
            return true;
        }
        lock.lock();
        if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
            lock.unlock();
            // Time is up, but a last check decides the result.
            return done();
        }
    }
}

void ZegoPeer::OnMessage(const hub::Message& message) {
    std::optional<StreamUpdate> update = ZegoCloud::ParseStreamUpdate(message.payload);
    // Stream updates come from the cloud with an empty sender. Messages from other parties, and
    // payloads that do not parse as an update, are ignored and wake nobody.
    if (!message.from.empty() || !update) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const CloudStream& stream : update->streams) {
            // The peer's own streams are left out, so a test sees only what others started or
            // ended.
            if (stream.userId != userId_) {
                updates_.push_back(std::to_string(update->type) + " " + stream.streamId);
            }
        }
        ++changes_;
    }
    changed_.notify_all();
}

void ZegoPeer::OnRoomEvent(const hub::RoomEvent&) {}

void ZegoPeer::OnKicked() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only counted: the room, streams and plays stay until Logout or Detach.
        ++kicked_;
        ++changes_;
    }
    changed_.notify_all();
}

void ZegoPeer::OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++frameCounts_[streamId];
        auto& kept = frames_[streamId];
        kept.push_back(frame);
        // Drops the oldest frame: when the ninth arrives, frames two to nine remain while the
        // count says 9.
        if (kept.size() > kKeptFrames) {
            kept.erase(kept.begin());
        }
        ++changes_;
    }
    changed_.notify_all();
}

void ZegoPeer::OnStreamSideInfo(const std::string& streamId, const std::string& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept in order of arrival and without a limit, unlike the frames; a logout does not clear
        // it.
        sideInfo_[streamId].push_back(bytes);
        ++changes_;
    }
    changed_.notify_all();
}

}  // namespace zego
