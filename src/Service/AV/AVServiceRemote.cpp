// The audio/video service's remote streams: the room's stream table kept from the SDK's stream notices, the events of
// added and removed cameras and shares, the pulls, closing them all, the pull quality, and each remote stream's newest
// frame handed to the UI thread, one in flight per stream.
#include <cstring>
#include <memory>
#include <utility>

#include "Module/InvokeResult.h"
#include "Service/AV/AVService.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Util/Log.h"
#include "base/WhenAllTask.h"
#include "win/Clock.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogOtherRoom[] = "onStreamUpdated rId:'%s',%d";
constexpr char kLogRecord[] = "OnStreamUpdated %d/%d/%d sId:'%s' uId:'%s' T:%X WxH:%dx%d sLM:%d";
constexpr char kLogOwnStream[] = "onStreamUpdated uId:'%s' sId:'%s'";
constexpr char kLogNotFound[] = "OnStreamUpdated cannot found sId: '%s'";
constexpr char kLogUpdateOver[] = "onStreamUpdated over";
constexpr char kLogAddedExist[] = "onStreamUpdated Stream Added Exist over";
constexpr char kLogStreamStateError[] = "stream state error";
constexpr char kLogBadFrame[] = "remote frame of sId:'%s' dropped: data:%s WxH:%dx%d size:%d";
constexpr char kLogRoomState[] = "m_rmState = %s";
constexpr char kLogProxy[] = "%s|cbProxy|Dispatch. code = %d, msg = %s";
constexpr char kLogCloseAll[] = "CloseAllRemoteStream %d";
constexpr char kLogCloseAllStart[] = "CloseAllRemoteStream %d/%d ++sId:'%s'";
constexpr char kLogCloseAllEnd[] = "CloseAllRemoteStream %d/%d --sId:'%s'";

constexpr char kTextRoomBlocking[] = "room operator is blocking";
constexpr char kOpenCamera[] = "OpenRemoteCamera";
constexpr char kOpenShare[] = "OpenRemoteShare";
constexpr char kCloseCamera[] = "CloseRemoteCamera";
constexpr char kCloseShare[] = "CloseRemoteShare";

// The two masks sort a stream's type flags: bits 0 and 1 mean a camera, bits 3 to 5 a share. Bit 2
// is in neither mask, so flags of 0x4 alone give kKindNone.
constexpr int kCameraMask = 0x3;
constexpr int kShareMask = 0x38;
constexpr int kKindCamera = 0;
constexpr int kKindShare = 1;
constexpr int kKindNone = -1;
// The code given when SdkContext() has no SDK object to call, so pull callers get a failure
// instead of silence.
constexpr int kNoSdk = -1;
// Remote frames carry 32-bit pixels; a side of more than 8192 x 8192 pixels in all is no frame of a live stream.
constexpr int64_t kBytesPerPixel = 4;
// 67,108,864 pixels, or 268,435,456 bytes at four bytes each. The copied length therefore fits the
// int32_t size of a RemoteFrame.
constexpr int64_t kMaxFramePixels = int64_t{8192} * 8192;
constexpr uint64_t kDroppedLogIntervalMs = 1000;

std::string Text(const char* text) { return text ? text : ""; }

// A text field of the SDK's record, read within its array even when the SDK left it without a NUL.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at N, so a field that fills its whole array yields N characters and nothing
    // beyond it is read.
    return std::string(text, strnlen(text, N));
}

// The camera mask is tested first, so flags with bits of both kinds, such as 0x9, count as a
// camera.
int KindOf(int flags) {
    if (flags & kCameraMask) return kKindCamera;
    if (flags & kShareMask) return kKindShare;
    return kKindNone;
}

}  // namespace

// A copy of one remote frame on its way to the UI thread.
struct AVService::RemoteFrame {
    std::string streamId;
    std::string userId;
    // Shared, so copying the record into or between tasks copies a pointer and not the picture.
    std::shared_ptr<uint8_t[]> pixels;
    int32_t size = 0;
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sourceKind = 0;
};

// ----- stream notices (SDK thread)

void AVService::OnStreamUpdated(NS_VelkanliveSdk::RoomStreamUpdateType type, const char* roomId,
                                const NS_VelkanliveSdk::RoomStreamInfo* streams, int count) {
    const std::string room = Text(roomId);
    bool sameRoom = false;
    {
        // The lock covers just the comparison. Handlers called further down run without it.
        std::lock_guard<std::mutex> lock(enteredRoomMutex_);
        sameRoom = enteredRoomId_ == room;
    }
    const bool entered = roomEntered_.load();
    // A notice for another room, or one that comes while no room is entered, is dropped whole. The
    // log shows 0 or 1 for the entered flag, which tells the two cases apart.
    if (!sameRoom || !entered) {
        VKLOG_ERROR(kTag, kLogOtherRoom, room.c_str(), entered ? 1 : 0);
        return;
    }
    for (int i = 0; streams != nullptr && i < count; ++i) {
        const NS_VelkanliveSdk::RoomStreamInfo& info = streams[i];
        const std::string streamId = Field(info.streamId);
        const std::string userId = Field(info.userId);
        VKLOG_INFO(kTag, kLogRecord, i, count, static_cast<int>(type), streamId.c_str(), userId.c_str(),
                   static_cast<unsigned>(info.streamtype), info.width, info.height, info.switchLM);
        if (type == NS_VelkanliveSdk::ROOM_STREAM_ADDED) {
            // The signed-in user is the UI thread's to read: the add task leaves the user's own streams out.
            PostUi([this, streamId, userId, index = info.levels, flags = info.streamtype] {
                // The task carries copies because info refers to the SDK's array, which belongs to
                // the notice. The stream's index is taken from the levels field.
                AddRemoteStream(streamId, userId, index, flags);
            });
        } else if (type == NS_VelkanliveSdk::ROOM_STREAM_REMOVED || type == NS_VelkanliveSdk::ROOM_STREAM_BROKEN) {
            // Removal starts at once on the SDK thread, whereas an addition is wholly left to the
            // UI thread.
            RemoveRemoteStream(info, streamId, userId);
        }
    }
    VKLOG_INFO(kTag, "%s", kLogUpdateOver);
}

void AVService::RemoveRemoteStream(const NS_VelkanliveSdk::RoomStreamInfo& info, const std::string& streamId,
                                   const std::string& userId) {
    // The table is just looked up here. Its entry is erased later by a UI task, so the event
    // handlers below run before this call takes the entry away.
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
        known = remoteStreams_.count(streamId) != 0;
    }
    if (!known) {
        VKLOG_INFO(kTag, kLogNotFound, streamId.c_str());
        return;
    }
    // Detaches the frame callback that AddRemoteStream set. A frame already copied for the UI
    // thread can still arrive afterwards, which DeliverRemoteFrame allows for.
    PostAvOnly([this, streamId] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext())
            context->SetPlayVideoCallback(streamId.c_str(), nullptr, nullptr);
    });
    // The kind comes from the flags of the removal notice and not from the kind stored in the
    // table. With kKindNone no event is fired, but the entry is still erased.
    const int kind = KindOf(info.streamtype);
    if (kind == kKindCamera) {
        OnRemoteCameraRemoved(userId, streamId, info.switchLM == 1);
    } else if (kind == kKindShare) {
        OnRemoteShareRemoved(userId, streamId);
    }
    // Posted after the events have been fired. Erasing an id that CloseAllRemoteStream has
    // meanwhile taken out does nothing.
    PostUi([this, streamId] {
        std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
        remoteStreams_.erase(streamId);
    });
}

// ----- the table (UI thread)

void AVService::AddRemoteStream(const std::string& streamId, const std::string& userId, int index, int flags) {
    // Without a session, or with an empty user id, ownership can't be established and the stream
    // is added as a remote one.
    if (session_ != nullptr && !userId.empty() && userId == session_->GetUserInfo().userId) {
        VKLOG_WARN(kTag, kLogOwnStream, userId.c_str(), streamId.c_str());
        return;
    }
    const int kind = KindOf(flags);
    {
        std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
        auto it = remoteStreams_.find(streamId);
        // A repeated notice for the same stream and user ends here, with no second event or
        // callback. If the id now belongs to another user, the entry is replaced and its state
        // goes back to 0, so that user's first frame is announced again.
        if (it != remoteStreams_.end() && it->second.userId == userId) {
            VKLOG_INFO(kTag, "%s", kLogAddedExist);
            return;
        }
        // State 0 means no frame has been delivered yet; DeliverRemoteFrame sets it to 1. A stream
        // of kKindNone is stored too, though it gets no added event.
        remoteStreams_[streamId] = RemoteStream{0, userId, kind, index};
    }
    // The service registers itself as the callback's user data, which OnRemoteVideoIncomming casts
    // back. The service must therefore outlive the registration.
    PostAv([this, streamId] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext())
            context->SetPlayVideoCallback(streamId.c_str(), &AVService::OnRemoteVideoIncomming, this);
    });
    // The events are fired after the table's lock is released, because a handler may call back
    // into methods such as RemoteStreams, and std::mutex can't be locked twice by one thread.
    if (kind == kKindCamera) {
        OnRemoteCameraAdded(streamId);
    } else if (kind == kKindShare) {
        OnRemoteShareAdded(streamId);
    }
}

// Returns a snapshot, so callers can walk it without the lock while the table changes.
std::map<std::string, AVService::RemoteStream> AVService::RemoteStreams() const {
    std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
    return remoteStreams_;
}

bool AVService::HasRemoteStream() {
    std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
    return !remoteStreams_.empty();
}

// Considers camera streams only and gives -1 when the user has none. The map is ordered by stream
// id, so with several cameras the lowest id decides.
int AVService::GetRemoteStreamIndex(std::string userId) {
    std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
    for (const auto& [streamId, stream] : remoteStreams_)
        if (stream.kind == kKindCamera && stream.userId == userId) return stream.index;
    return -1;
}

// Finds the user's first camera stream in id order, then changes its quality on the AV thread. A
// result of -1 means either that the user has no camera stream or that there is no SDK object.
int AVService::ChangePullStreamQuality(std::string userId, int quality) {
    std::string streamId;
    {
        std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
        for (const auto& [id, stream] : remoteStreams_) {
            if (stream.kind != kKindCamera || stream.userId != userId) continue;
            // The id is copied out so that the lock is free before the wait for the AV thread.
            // Holding it could block a thread that the AV thread depends on.
            streamId = id;
            break;
        }
    }
    if (streamId.empty()) return -1;
    int result = kNoSdk;
    // The captures by reference point to locals of this call, which is sound only because the call
    // doesn't return before the task has run. Don't turn the Send below into a post.
    auto change = [this, &streamId, quality, &result] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext())
            result = context->ChangePullStreamQuality(streamId, quality);
    };
    // The caller waits for the AV thread's answer.
    if (trd_ == nullptr) {
        // Without a thread service the change runs on the calling thread.
        change();
        return result;
    }
    trd_->Send(
        ITrd::kAvThread, [&change](void*) { change(); }, nullptr);
    return result;
}

// ----- pulls

void AVService::OpenRemoteCamera(const std::string& streamId, NS_VelkanliveSdk::ELiveStreamTC quality,
                                 StreamCallback done) {
    OpenRemote(kOpenCamera, streamId, quality, AV_DEV_REMOTE_CAMERA, std::move(done));
}

void AVService::OpenRemoteShare(const std::string& streamId, StreamCallback done) {
    // A share is pulled in original quality; only cameras let the caller choose.
    OpenRemote(kOpenShare, streamId, NS_VelkanliveSdk::LIVE_STREAM_TC_ORIGINAL, AV_DEV_REMOTE_SHARE, std::move(done));
}

// Starts a pull on the AV thread and reports back on the UI thread. The name is kept as a bare
// pointer across both tasks, so it must be a string that lives as long as the program, as the
// constants above do.
void AVService::OpenRemote(const char* name, const std::string& streamId, NS_VelkanliveSdk::ELiveStreamTC quality,
                           int deviceBit, StreamCallback done) {
    VKLOG_INFO(kTag, kLogRoomState, RoomStateName(rmState_.load()));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        // A refusal is answered at once on the calling thread, unlike the result of a pull, which
        // comes through the UI thread.
        if (done) done(-1, kTextRoomBlocking, streamId);
        return;
    }
    PostAv([this, name, streamId, quality, deviceBit, done] {
        NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
        const int code = context ? context->StartPullStream(streamId.c_str(), quality) : kNoSdk;
        PostUi([this, name, streamId, deviceBit, done, code] {
            VKLOG_INFO(kTag, kLogProxy, name, code, "");
            // The caller hears the result before the opened event is fired, and a failed pull
            // fires no event.
            if (done) done(code, "", streamId);
            if (code == 0) OnDeviceOpened(deviceBit);
        });
    });
}

// The room state isn't tested here, unlike in CloseRemoteShare, so a pull can also be stopped
// while the room is being left.
void AVService::CloseRemoteCamera(const std::string& streamId, ResultCallback done) {
    // Also called on SDK threads by handlers of the removal event: it only logs and posts.
    CloseRemote(kCloseCamera, streamId, AV_DEV_REMOTE_CAMERA, std::move(done));
}

void AVService::CloseRemoteShare(const std::string& streamId, ResultCallback done) {
    VKLOG_INFO(kTag, kLogRoomState, RoomStateName(rmState_.load()));
    if (rmState_.load() != AV_ROOM_ENTER_OK) {
        InvokeResult(done, -1, kTextRoomBlocking);
        return;
    }
    CloseRemote(kCloseShare, streamId, AV_DEV_REMOTE_SHARE, std::move(done));
}

// The counterpart of OpenRemote: stop on the AV thread, answer on the UI thread, then the closed
// event, but only when the stop returned 0.
void AVService::CloseRemote(const char* name, const std::string& streamId, int deviceBit, ResultCallback done) {
    PostAv([this, name, streamId, deviceBit, done] {
        NS_VelkanliveSdk::AvSdkByVK* context = SdkContext();
        const int code = context ? context->StopPullStream(streamId.c_str()) : kNoSdk;
        PostUi([this, name, deviceBit, done, code] {
            VKLOG_INFO(kTag, kLogProxy, name, code, "");
            InvokeResult(done, code, "");
            if (code == 0) OnDeviceClosed(deviceBit);
        });
    });
}

// Empties the table in one step, then stops each pull in its own AV task and answers when the last
// has finished. A second call made meanwhile finds the table empty and is answered without waiting
// for those stops.
void AVService::CloseAllRemoteStream(ResultCallback done) {
    // Callers may be on any thread; the table is emptied on the UI thread.
    PostUi([this, done] {
        std::map<std::string, RemoteStream> closing;
        {
            std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
            // After the swap the stops work from a private map without the lock. Frames still on
            // their way find no entry in the table.
            closing.swap(remoteStreams_);
        }
        const int n = static_cast<int>(closing.size());
        VKLOG_INFO(kTag, kLogCloseAll, n);
        // With no streams the loop below would post nothing, so no AddResult would ever bring the
        // answer.
        if (n == 0) {
            InvokeResult(done, 0, "");
            return;
        }
        // The sub-results are not looked at: the caller hears (0, "") once the last pull has stopped.
        auto join =
            WhenAllTask::Create(n, [this, done](int, std::string) { PostUi([done] { InvokeResult(done, 0, ""); }); });
        int i = 0;
        for (const auto& entry : closing) {
            PostAv([this, join, i, n, streamId = entry.first] {
                VKLOG_INFO(kTag, kLogCloseAllStart, i, n, streamId.c_str());
                if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext()) context->StopPullStream(streamId.c_str());
                VKLOG_INFO(kTag, kLogCloseAllEnd, i, n, streamId.c_str());
                // Counted even when there is no SDK object or the stop fails. With n = 3 the join
                // needs three results, and one left out would keep the caller waiting.
                join->AddResult(0);
            });
            ++i;
        }
    });
}

void AVService::GetRoomPullStreams(ResultCallback done) {
    // The SDK answers later with a stream notice of the room's streams.
    PostAv([this] {
        if (NS_VelkanliveSdk::AvSdkByVK* context = SdkContext()) context->GetRoomPullStreams();
    });
    // This 0 says just that the request was posted. It is given at once on the calling thread,
    // before the SDK has been asked.
    InvokeResult(done, 0, "");
}

// ----- remote frames

bool AVService::MayLogDroppedFrame(const std::string& streamId) {
    const uint64_t now = win::NowMs();
    std::lock_guard<std::mutex> lock(pendingRemoteMutex_);
    // emplace leaves an existing time untouched and returns its entry. With drops at 5000, 5400
    // and 6000 ms, the first is logged, the second is silent, and the third is logged and becomes
    // the new mark.
    auto [it, first] = droppedFrameLogMs_.emplace(streamId, now);
    if (first) return true;
    if (now - it->second < kDroppedLogIntervalMs) return false;
    it->second = now;
    return true;
}

// Checks and copies a frame on the thread that brings it, then leaves delivery to the UI thread.
// The frame's buffer isn't used after the return.
void AVService::OnRemoteVideoIncomming(const char* userId, const char* streamId, NS_VelkanliveSdk::VideoFrame* frame,
                                       void* userData) {
    auto* service = static_cast<AVService*>(userData);
    if (service == nullptr || frame == nullptr) return;
    const std::string stream = Text(streamId);
    // The copy's length is computed in 64 bits and must lie within what the frame holds.
    const int64_t pixels = int64_t{frame->width} * int64_t{frame->height};
    const int64_t size = pixels * kBytesPerPixel;
    // The sides are tested separately because two negative ones give a positive product. A 1920 x
    // 1080 frame needs 8,294,400 bytes; a larger buffer is accepted, but just that much is copied.
    if (frame->data == nullptr || frame->width <= 0 || frame->height <= 0 || pixels > kMaxFramePixels ||
        int64_t{frame->size} < size) {
        if (service->MayLogDroppedFrame(stream))
            VKLOG_WARN(kTag, kLogBadFrame, stream.c_str(), frame->data ? "set" : "null", frame->width, frame->height,
                       frame->size);
        return;
    }
    {
        // The id is marked before the copy is made, so a dropped frame costs no allocation.
        // DeliverRemoteFrame removes the mark; a path that returned after this point without
        // posting would silence the stream for good.
        std::lock_guard<std::mutex> lock(service->pendingRemoteMutex_);
        // The UI thread has not taken the stream's previous frame yet: this one is dropped.
        if (!service->pendingRemoteFrames_.insert(stream).second) return;
    }
    RemoteFrame copy;
    copy.streamId = stream;
    copy.userId = Text(userId);
    // The buffer starts uninitialised, which is fine because memcpy fills all of it.
    copy.pixels = std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    std::memcpy(copy.pixels.get(), frame->data, static_cast<size_t>(size));
    // The copied length is recorded, not the size the SDK gave, which may be larger.
    copy.size = static_cast<int32_t>(size);
    copy.format = frame->format;
    copy.width = frame->width;
    copy.height = frame->height;
    copy.sourceKind = frame->sourceKind;
    service->PostUi([service, copy = std::move(copy)] { service->DeliverRemoteFrame(copy); });
}

void AVService::DeliverRemoteFrame(const RemoteFrame& copy) {
    {
        std::lock_guard<std::mutex> lock(pendingRemoteMutex_);
        // Cleared before the handlers run, so the next frame can be queued while this one is being
        // shown.
        pendingRemoteFrames_.erase(copy.streamId);
    }
    NS_VelkanliveSdk::VideoFrame frame;
    frame.format = copy.format;
    frame.width = copy.width;
    frame.height = copy.height;
    frame.sourceKind = copy.sourceKind;
    frame.size = copy.size;
    frame.data = copy.pixels.get();
    // The record points to the local frame, which points into the copy's pixels. Receivers must
    // finish with these pointers before the notification returns, or copy what they need.
    USR_FRAMEVIDEO record;
    record.userId = copy.userId;
    record.frame = &frame;

    bool known = false;
    bool first = false;
    int index = 0;
    {
        std::lock_guard<std::mutex> lock(remoteStreamsMutex_);
        auto it = remoteStreams_.find(copy.streamId);
        if (it != remoteStreams_.end()) {
            known = true;
            // The state is read and set under one lock, so each table entry announces its first
            // frame once.
            first = it->second.state == 0;
            it->second.state = 1;
            index = it->second.index;
        }
    }
    if (!known) VKLOG_WARN(kTag, "%s", kLogStreamStateError);  // the frame outlived its stream
    // Runs after the lock is released and before the frame itself is passed on, so listeners can
    // prepare for the stream first. A frame without a table entry skips this event but is still
    // passed on below.
    if (first) OnFirstRemoteFrame(copy.userId, copy.sourceKind, index);
    NotifyVideoDataIncoming(&record);
}
