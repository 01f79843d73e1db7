// The process's own Zego client: its calls over the hub's router, the cloud and the test controls, its channels,
// plays, answers and events.
#include "zego/ZegoClient.h"

#include <algorithm>
#include <cstring>

#include "base/PathSanitizer.h"
#include "base/SecretMask.h"
#include "hub/CallbackThread.h"
#include "hub/Hub.h"
#include "win/Clock.h"
#include "zego/ZegoCodes.h"

namespace zego {
namespace {

using ZEGO::AV::ZegoStreamInfo;

constexpr char kLogFile[] = "zegoliveroom.log";
constexpr char kDescNotAccepted[] = "app id or sign not accepted";
constexpr char kDescSignInFailed[] = "sign in failed";
constexpr char kDescJoinFailed[] = "join failed";
constexpr char kDescPublishFailed[] = "publish failed";
constexpr char kDescNoStream[] = "no such stream";
// The .invalid top-level domain is reserved by standard and does not resolve, so a player given
// such a URL reaches no server. The stream id is appended as it stands.
constexpr char kPlayUrlPrefix[] = "rtmp://zego.invalid/live/";
// Both the timer's period and the divisor in ReportQuality. Keeping them one constant keeps the
// frame rate right: 45 frames in 3000 ms are reported as 15 per second.
constexpr uint64_t kQualityIntervalMs = 3000;
constexpr int kAudioFps = 50;  // what a microphone's 20 ms frames would give
constexpr int kAudioKbps = 48;
// The chroma alignment is half the luma one, so with chroma planes half as wide the padded chroma
// row is also half the padded luma row: width 642 gives 672 for Y, and 321 gives 336 for U and V.
constexpr int kYStrideAlign = 32;
constexpr int kChromaStrideAlign = 16;
constexpr int kDefaultFps = 15;
// The local preview's render queue: a key no stream id has (they are text without control characters).
constexpr char kPreviewKey[] = "\x01preview";

// Null and empty text become the same value, so callers test ids with empty() alone.
std::string Str(const char* text) { return text != nullptr ? text : ""; }

// Two digits for a byte, high half first: the byte 10 gives "0a". Null data or a negative length
// gives an empty string. InitSDK relies on that, as it converts the sign before its own argument
// checks run.
std::string Hex(const unsigned char* data, int length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; data != nullptr && i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

// Fills a fixed-size text field of the SDK's structs. N is deduced from the array, so a plain
// pointer does not compile here. Longer text is cut at N - 1 bytes to leave room for the
// terminator: a field of 8 takes 7 bytes.
template <size_t N>
void CopyText(char (&to)[N], const std::string& from) {
    const size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Keeps the order of the streams. The callbacks get a pointer into the returned vector, so it has
// to stay alive until the callback has returned.
std::vector<ZegoStreamInfo> InfosOf(const std::vector<CloudStream>& streams) {
    std::vector<ZegoStreamInfo> infos(streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        CopyText(infos[i].userId, streams[i].userId);
        CopyText(infos[i].userName, streams[i].userName);
        CopyText(infos[i].streamId, streams[i].streamId);
        CopyText(infos[i].extraInfo, streams[i].extraInfo);
    }
    return infos;
}

// Integer division drops the remainder after the value was raised by align - 1: 641 with 32 gives
// 672 / 32 = 21, so 672, while 640 gives 671 / 32 = 20 and stays 640. Meant for values of zero or
// more.
int AlignUp(int value, int align) { return (value + align - 1) / align * align; }

}  // namespace

ZegoClient::ZegoClient(hub::Hub& hub, hub::CallbackThread& render, ICloud& cloud, CallRecorder& recorder)
    : hub_(hub),
      render_(render),
      cloud_(cloud),
      recorder_(recorder),
      devices_(recorder, hub.Thread()),
      sound_(devices_, cloud, *this),
      pictureSync_([this](const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) {
          // Frames held back to match their sound come out here and join the same render queue as
          // the frames OnStreamFrame passes on at once.
          QueueRender(streamId, frame, false);
      }) {
    // The listener captures this client, so the destructor removes it before anything else is
    // taken down.
    devices_.SetAudioListener([this] { sound_.DevicesChanged(); });
    ZegoChannel::Output& output = *this;
    for (int i = 0; i < ZEGO::AV::kPublishChannels; ++i) {
        channels_[i].pipe = std::make_unique<ZegoChannel>(i, output);
    }
}

// Everything that can call back into this object is silenced before the members go: the device
// listener, the sound, the quality timer and the channels, whose Output is this client. The
// channels stop before the cloud withdraws their streams, and the router lets go of the client
// last.
ZegoClient::~ZegoClient() {
    devices_.SetAudioListener(nullptr);
    sound_.Reset();
    quality_.Stop();
    for (Channel& channel : channels_) {
        channel.pipe->Stop();
    }
    cloud_.UnpublishAll(*this);
    cloud_.StopAllPlays(*this);
    hub_.Router().Detach(*this);
}

// ---------------------------------------------------------------------------------------------------------------
// Start and stop

void ZegoClient::SetBusinessType(int type) { recorder_.Record("SetBusinessType", {std::to_string(type)}); }

// InitSDK refuses until an id is stored here. The id is given to the router at LoginRoom, so a
// change made while in a room reaches the router with the next login. A false from Record ends the
// call with nothing stored.
bool ZegoClient::SetUser(const char* userId, const char* userName) {
    if (!recorder_.Record("SetUser", {CallRecorder::Text(userId), CallRecorder::Text(userName)})) {
        return false;
    }
    if (userId == nullptr || *userId == '\0') {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    userId_ = userId;
    userName_ = Str(userName);
    return true;
}

void ZegoClient::SetUseTestEnv(bool useTestEnv) { recorder_.Record("SetUseTestEnv", {CallRecorder::Bool(useTestEnv)}); }

// Null is passed on as well and clears the callback, as Reset does. The callback holders are set
// and called without mutex_ here, so a setter does not wait for a call that holds that lock.
bool ZegoClient::SetRoomCallback(ZEGO::LIVEROOM::IRoomCallback* callback) {
    if (!recorder_.Record("SetRoomCallback", {CallRecorder::Ptr(callback)})) {
        return false;
    }
    roomCallback_.Set(callback);
    return true;
}

bool ZegoClient::SetLivePublisherCallback(ZEGO::LIVEROOM::ILivePublisherCallback* callback) {
    if (!recorder_.Record("SetLivePublisherCallback", {CallRecorder::Ptr(callback)})) {
        return false;
    }
    publisherCallback_.Set(callback);
    return true;
}

bool ZegoClient::SetLivePlayerCallback(ZEGO::LIVEROOM::ILivePlayerCallback* callback) {
    if (!recorder_.Record("SetLivePlayerCallback", {CallRecorder::Ptr(callback)})) {
        return false;
    }
    playerCallback_.Set(callback);
    return true;
}

bool ZegoClient::SetLiveEventCallback(ZEGO::AV::IZegoLiveEventCallback* callback) {
    if (!recorder_.Record("SetLiveEventCallback", {CallRecorder::Ptr(callback)})) {
        return false;
    }
    eventCallback_.Set(callback);
    return true;
}

void ZegoClient::SetAudioDeviceMode(int mode) { recorder_.Record("SetAudioDeviceMode", {std::to_string(mode)}); }

bool ZegoClient::SetConfig(const char* config) {
    if (!recorder_.Record("SetConfig", {CallRecorder::Text(config)}) || config == nullptr) {
        return false;
    }
    // The text replaces the former one and is kept unparsed for Config().
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
    return true;
}

bool ZegoClient::InitSDK(unsigned int appId, const unsigned char* sign, int signLength) {
    // Held through RunCall, because the act step changes the client and its channels. The refuse
    // and act steps refer to locals of this call, while the complete step keeps its own copies and
    // does not depend on this stack frame. The other calls built from CallSteps follow the same
    // pattern.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string signHex = Hex(sign, signLength);
    const std::string length = std::to_string(signLength);
    // The sign is a secret: the log file shows it masked; the test controls' record keeps it whole.
    recorder_.Log("InitSDK", {std::to_string(appId), base::MaskValue(signHex), length});
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] {
        // A second init without UnInitSDK between is refused. A null sign passes when its length
        // is 0, but not with a positive length, since the bytes would then be read below.
        return userId_.empty() || initialised_ || signLength < 0 || (sign == nullptr && signLength > 0);
    };
    steps.act = [&]() -> hub::Outcome {
        // An empty accepted sign lets any sign through, and an unset app id any id. The lengths
        // are compared first, so std::equal does not read past the caller's sign. The cast relies
        // on the refuse step having turned negative lengths away.
        const bool signAccepted =
            acceptedSign_.empty() || (static_cast<size_t>(signLength) == acceptedSign_.size() &&
                                      std::equal(acceptedSign_.begin(), acceptedSign_.end(), sign));
        if ((acceptedAppId_ && *acceptedAppId_ != appId) || !signAccepted) {
            return {kErrInitFailed, kDescNotAccepted, ""};
        }
        // Set before ApplyAll, which copies this flag into each channel's state. In the other
        // order the channels would be told that the SDK is still stopped, and previews requested
        // earlier would not start.
        initialised_ = true;
        ApplyAll();
        // The timer task just posts. ReportQuality takes mutex_ and runs on the hub's thread, so
        // stopping the timer with mutex_ held, as UnInitSDK does, does not meet a tick that waits
        // for that lock.
        quality_.Start(kQualityIntervalMs, kQualityIntervalMs,
                       [this](uint64_t) { PostEvent([this] { ReportQuality(); }); });
        return {};
    };
    steps.complete = [this](const hub::Outcome& out) {
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnInitSDK(out.code); });
    };
    return hub_.Controls().RunCall("InitSDK", {std::to_string(appId), signHex, length}, steps) == 0;
}

bool ZegoClient::UnInitSDK() {
    if (!recorder_.Record("UnInitSDK", {})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_) {
        return false;
    }
    // The room is left first, which withdraws the streams and plays. Then the flag is cleared and
    // applied, which also stops sources that ran for a preview. The user id and the callbacks
    // stay, so InitSDK can follow without a new SetUser.
    LeaveRoomLocked(true);
    initialised_ = false;
    ApplyAll();
    quality_.Stop();
    return true;
}

bool ZegoClient::EnableAGC(bool enable) { return recorder_.Record("EnableAGC", {CallRecorder::Bool(enable)}); }

bool ZegoClient::SetRoomConfig(bool audienceCreateRoom, bool userStateUpdate) {
    return recorder_.Record("SetRoomConfig",
                            {CallRecorder::Bool(audienceCreateRoom), CallRecorder::Bool(userStateUpdate)});
}

bool ZegoClient::SetLogDirAndSize(const char* folder, unsigned long long maxSize, const char* subFolder) {
    if (!recorder_.Record("SetLogDirAndSize",
                          {CallRecorder::Text(folder), std::to_string(maxSize), CallRecorder::Text(subFolder)})) {
        return false;
    }
    if (folder == nullptr || *folder == '\0') {
        return false;
    }
    std::string path = folder;
    if (subFolder != nullptr && *subFolder != '\0') {
        // The sub-folder stays inside the folder.
        path = base::PathSanitizer::Join(folder, subFolder);
        // An empty path means Join gave no usable result, and the log file is then not opened.
        // Without a sub-folder the given folder is used as it is.
        if (path.empty()) {
            return false;
        }
    }
    return recorder_.Logger().Open(path, kLogFile, maxSize);
}

void ZegoClient::SetAuxAudioSource(int source) {
    // Recorded under the name of the exported function, which differs from this method's name, so
    // a search of the record has to use the long one.
    recorder_.Record("zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel",
                     {std::to_string(source)});
    std::lock_guard<std::mutex> lock(mutex_);
    auxAudioSource_ = source;
}

// ---------------------------------------------------------------------------------------------------------------
// Rooms

bool ZegoClient::LoginRoom(const char* roomId, int role, const char* roomName) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string room = Str(roomId);
    const std::vector<std::string> args{CallRecorder::Text(roomId), std::to_string(role), CallRecorder::Text(roomName)};
    recorder_.Log("LoginRoom", args);
    // Filled by the act step and read by the complete step. The shared pointer keeps the list
    // alive for the completion after this function has returned.
    auto others = std::make_shared<std::vector<CloudStream>>();
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] { return !initialised_ || room.empty(); };
    steps.act = [&]() -> hub::Outcome {
        // Changing rooms first ends the publishes and plays of the old one, and a failure further
        // down then leaves the client in no room. Logging in to the current room again keeps its
        // publishes and plays, but signs in and joins anew.
        if (!room_.empty() && room_ != room) {
            LeaveRoomLocked(true);
        }
        hub::IRouter& router = hub_.Router();
        if (const int code = CodeOf(router.SignIn(*this, userId_)); code != kOk) {
            return {code, kDescSignInFailed, ""};
        }
        if (const int code = CodeOf(router.Join(*this, room)); code != kOk) {
            // Undoes the sign-in made just above, so that a failed join does not leave the client
            // signed in.
            router.SignOut(*this);
            return {code, kDescJoinFailed, ""};
        }
        // Set after both router steps have succeeded, because publishing and playing take a
        // non-empty room as being logged in.
        room_ = room;
        for (CloudStream& stream : cloud_.StreamsIn(room)) {
            // The user's own streams are left out, as in OnStreamUpdate: the application is told
            // about the others.
            if (stream.userId != userId_) {
                others->push_back(std::move(stream));
            }
        }
        return {};
    };
    steps.complete = [this, room, others](const hub::Outcome& out) {
        // A failed login reports no streams, and an empty list goes out as a null pointer with
        // count 0.
        const std::vector<ZegoStreamInfo> infos = InfosOf(out.code == kOk ? *others : std::vector<CloudStream>{});
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) {
            cb->OnLoginRoom(out.code, room.c_str(), infos.empty() ? nullptr : infos.data(),
                            static_cast<unsigned int>(infos.size()));
        });
    };
    return hub_.Controls().RunCall("LoginRoom", args, steps) == 0;
}

bool ZegoClient::LogoutRoom() {
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_.Log("LogoutRoom", {});
    // Copied now because LeaveRoomLocked clears room_, and the completion still has to name the
    // room that was left.
    const std::string room = room_;
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] { return room_.empty() ? 1 : 0; };
    steps.act = [&]() -> hub::Outcome {
        LeaveRoomLocked(true);
        return {};
    };
    steps.complete = [this, room](const hub::Outcome& out) {
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnLogoutRoom(out.code, room.c_str()); });
    };
    return hub_.Controls().RunCall("LogoutRoom", {}, steps) == 0;
}

// The caller holds mutex_. Previews go on, as only the publishing part of a channel ends. The set
// of rendered streams is emptied too, so EnableVideoRender has to be called again after the next
// login. Pass false when the router has already given the identity away, as OnKicked does. Without
// a room the router is left alone.
void ZegoClient::LeaveRoomLocked(bool leaveRouter) {
    for (Channel& channel : channels_) {
        if (!channel.state.publishing.empty()) {
            StopPublishingLocked(channel);
        }
    }
    cloud_.StopAllPlays(*this);
    sound_.StopAllPlayed();
    pictureSync_.Clear();
    plays_.clear();
    renderedStreams_.clear();
    if (leaveRouter && !room_.empty()) {
        hub_.Router().Leave(*this, room_);
        hub_.Router().SignOut(*this);
    }
    room_.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Capture and preview

ZegoClient::Channel* ZegoClient::ChannelAt(int channel) {
    // The range check that callers rely on: they test for null before they use the channel. Call
    // it with mutex_ held and do not use the pointer after the lock is released.
    if (channel < 0 || channel >= ZEGO::AV::kPublishChannels) {
        return nullptr;
    }
    return &channels_[channel];
}

// The caller holds mutex_. A capture size of 0 passes through and means the camera's own size,
// while an unset rate becomes 15. SetVideoFPS refuses zero and less, so the fallback is for
// channels whose rate was not set.
void ZegoClient::ApplyChannel(Channel& channel) {
    channel.state.sdkStarted = initialised_;
    channel.state.width = channel.captureWidth;
    channel.state.height = channel.captureHeight;
    channel.state.fps = channel.fps > 0 ? channel.fps : kDefaultFps;
    channel.pipe->Apply(channel.state);
}

void ZegoClient::ApplyAll() {
    for (Channel& channel : channels_) {
        ApplyChannel(channel);
    }
}

// The common path of the channel setters: record the call with the channel as last argument,
// change the state, then apply it to the pipe. When the change returns false nothing is applied.
// It runs under mutex_, so it must not call a method that takes that lock. A setting that is not
// part of the pipe's running configuration, such as the bitrate, does not restart the source.
bool ZegoClient::ChangeChannel(const char* name, std::vector<std::string> args, int channel,
                               const std::function<bool(Channel&)>& change) {
    args.push_back(std::to_string(channel));
    if (!recorder_.Record(name, std::move(args))) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* ch = ChannelAt(channel);
    if (ch == nullptr || !change(*ch)) {
        return false;
    }
    ApplyChannel(*ch);
    return true;
}

bool ZegoClient::SetVideoDevice(const char* deviceId, int channel) {
    return ChangeChannel("SetVideoDevice", {CallRecorder::Text(deviceId)}, channel, [&](Channel& ch) {
        // The selection comes first, so a refused device leaves the channel's id and count as they
        // were.
        if (!devices_.Select(DeviceKind::kCamera, Str(deviceId))) {
            return false;
        }
        ch.state.deviceId = deviceId;
        // The count is part of the configuration the pipe compares. Selecting the same id again
        // therefore still differs, from 1 to 2 for example, and opens the camera anew. That is the
        // way back after a camera was lost.
        ++ch.state.deviceSelections;
        return true;
    });
}

bool ZegoClient::EnableCamera(bool enable, int channel) {
    return ChangeChannel("EnableCamera", {CallRecorder::Bool(enable)}, channel, [&](Channel& ch) {
        ch.state.cameraEnabled = enable;
        return true;
    });
}

bool ZegoClient::SetPreviewView(void* view, int channel) {
    return ChangeChannel("SetPreviewView", {CallRecorder::Ptr(view)}, channel, [&](Channel& ch) {
        ch.view = view;
        return true;
    });
}

// Works before InitSDK too: the flag is kept, and the ApplyAll in InitSDK starts the source. The
// other setters built on ChangeChannel do not ask for a started SDK either.
bool ZegoClient::StartPreview(int channel) {
    return ChangeChannel("StartPreview", {}, channel, [](Channel& ch) {
        ch.state.previewing = true;
        return true;
    });
}

bool ZegoClient::StopPreview(int channel) {
    return ChangeChannel("StopPreview", {}, channel, [](Channel& ch) {
        ch.state.previewing = false;
        return true;
    });
}

// The pointer is not owned. A running external device is stopped and destroyed through the factory
// that made it, so the factory has to live until another one or null has been set here, or the
// client is reset.
void ZegoClient::SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channel) {
    ChangeChannel("SetVideoCaptureFactory", {CallRecorder::Ptr(factory)}, channel, [&](Channel& ch) {
        ch.state.captureFactory = factory;
        return true;
    });
}

void ZegoClient::SetVideoFilterFactory(AVE::VideoFilterFactory* factory, int channel) {
    ChangeChannel("SetVideoFilterFactory", {CallRecorder::Ptr(factory)}, channel, [&](Channel& ch) {
        ch.state.filterFactory = factory;
        return true;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing

bool ZegoClient::SetVideoFPS(int fps, int channel) {
    return ChangeChannel("SetVideoFPS", {std::to_string(fps)}, channel, [&](Channel& ch) {
        if (fps <= 0) {
            return false;
        }
        ch.fps = fps;
        return true;
    });
}

bool ZegoClient::SetVideoBitrate(int bitrate, int channel) {
    return ChangeChannel("SetVideoBitrate", {std::to_string(bitrate)}, channel, [&](Channel& ch) {
        if (bitrate <= 0) {
            return false;
        }
        // In bits per second: ReportQuality divides it by 1000, so 800000 is reported as 800 while
        // frames flow. It is not passed to the pipe.
        ch.bitrate = bitrate;
        return true;
    });
}

bool ZegoClient::SetVideoCaptureResolution(int width, int height, int channel) {
    return ChangeChannel("SetVideoCaptureResolution", {std::to_string(width), std::to_string(height)}, channel,
                         [&](Channel& ch) {
                             if (width <= 0 || height <= 0) {
                                 return false;
                             }
                             // Frames of even sizes, as I420 and a frame filter take them.
                             ch.captureWidth = width & ~1;
                             // Clearing the lowest bit rounds down: 641x481 becomes 640x480.
                             ch.captureHeight = height & ~1;
                             return true;
                         });
}

bool ZegoClient::SetVideoEncodeResolution(int width, int height, int channel) {
    return ChangeChannel("SetVideoEncodeResolution", {std::to_string(width), std::to_string(height)}, channel,
                         [&](Channel& ch) {
                             if (width <= 0 || height <= 0) {
                                 return false;
                             }
                             // Not passed to the pipe, so frames keep their captured size. These
                             // values replace the frame size in the quality reports.
                             ch.encodeWidth = width;
                             ch.encodeHeight = height;
                             return true;
                         });
}

bool ZegoClient::SetCustomPublishTarget(const char* url, int channel) {
    return ChangeChannel("SetCustomPublishTarget", {CallRecorder::Text(url)}, channel, [&](Channel& ch) {
        // StartPublishing copies the target when it is called, so a change made while a stream is
        // published counts from the next publish.
        ch.customTarget = Str(url);
        return true;
    });
}

bool ZegoClient::StartPublishing(const char* name, const char* title, const char* streamId, int flag,
                                 const char* params, int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(streamId);
    std::vector<std::string> args{CallRecorder::Text(title), CallRecorder::Text(streamId), std::to_string(flag),
                                  CallRecorder::Text(params)};
    // Two exported calls share this method, and the name tells which one was used. The channel is
    // added to the recorded arguments for the one that takes it.
    if (std::string(name) == "StartPublishing2") {
        args.push_back(std::to_string(channel));
    }
    recorder_.Log(name, args);
    Channel* ch = ChannelAt(channel);
    const std::string target = ch != nullptr ? ch->customTarget : "";
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] {
        // The null test stands before the use of ch, and the order matters. A channel that already
        // publishes is refused, even with the same stream id, until StopPublishing frees it.
        return !initialised_ || room_.empty() || id.empty() || ch == nullptr || !ch->state.publishing.empty();
    };
    steps.act = [&]() -> hub::Outcome {
        // The cloud has to accept the stream before the channel learns of it. ApplyChannel may
        // start the source, whose frames go to the cloud under this id. A refused publish leaves
        // the channel as it was.
        if (const int code = cloud_.Publish(*this, {id, room_, userId_, userName_, ""}); code != kOk) {
            return {code, kDescPublishFailed, ""};
        }
        ch->state.publishing = id;
        ApplyChannel(*ch);
        // Sound goes out with the main channel's stream, so a publish on another channel leaves
        // the sound alone.
        if (channel == ZEGO::AV::kPublishChannelMain) {
            sound_.SetPublished(id);
        }
        return {};
    };
    steps.complete = [this, id, channel, target](const hub::Outcome& out) {
        ZEGO::AV::ZegoPublishingStreamInfo info;
        info.channel = channel;
        CopyText(info.url, kPlayUrlPrefix + id);
        publisherCallback_.Call([&](ZEGO::LIVEROOM::ILivePublisherCallback* cb) {
            cb->OnPublishStateUpdate(out.code, id.c_str(), info);
            // A relay is reported when the publish succeeded and a custom target was set at the
            // time of the call. Otherwise the publish state is the whole answer.
            if (out.code != kOk || target.empty()) {
                return;
            }
            // The relay is reported, not performed.
            ZEGO::AV::ZegoStreamRelayCDNInfo relay;
            CopyText(relay.url, target);
            relay.state = ZEGO::AV::kRelayRunning;
            cb->OnRelayCDNStateUpdate(id.c_str(), &relay, 1);
        });
    };
    return hub_.Controls().RunCall(name, args, steps) == 0;
}

bool ZegoClient::StopPublishing(int flag, const char* message, int channel) {
    if (!recorder_.Record("StopPublishing",
                          {std::to_string(flag), CallRecorder::Text(message), std::to_string(channel)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* ch = ChannelAt(channel);
    if (ch == nullptr || ch->state.publishing.empty()) {
        return false;
    }
    StopPublishingLocked(*ch);
    return true;
}

// The caller holds mutex_ and has checked that the channel publishes. The id is cleared after
// Unpublish, which still needs it, and before ApplyChannel, which then stops the source unless a
// preview keeps it running.
void ZegoClient::StopPublishingLocked(Channel& channel) {
    if (&channel == &channels_[ZEGO::AV::kPublishChannelMain]) {
        sound_.SetPublished({});
    }
    cloud_.Unpublish(*this, channel.state.publishing);
    channel.state.publishing.clear();
    ApplyChannel(channel);
}

// Runs on the hub's thread at each quality tick. The figures are gathered under mutex_ and handed
// out after it is released, so a callback can call back into the client without blocking itself.
void ZegoClient::ReportQuality() {
    struct Report {
        std::string streamId;
        ZEGO::AV::ZegoPublishQuality quality;
    };
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool audio = devices_.MicEnabled();
        for (Channel& channel : channels_) {
            // Taken even when the channel does not publish, because taking resets the count.
            // Otherwise frames of an earlier preview would be added to the first report of a new
            // publish.
            const uint64_t frames = channel.pipe->TakeFrameCount();
            if (channel.state.publishing.empty()) {
                continue;
            }
            ZEGO::AV::ZegoPublishQuality q;
            q.videoFps = static_cast<double>(frames) * 1000.0 / kQualityIntervalMs;
            // Without frames the video rate is 0, whatever bitrate was set.
            q.videoKbps = frames > 0 ? channel.bitrate / 1000.0 : 0;
            // Audio figures go to the main channel's stream and need an enabled microphone. They
            // are fixed nominal values, not measurements.
            q.audioFps = audio && channel.state.publishing == channels_[0].state.publishing ? kAudioFps : 0;
            q.audioKbps = q.audioFps > 0 ? kAudioKbps : 0;
            q.rtt = rtt_;
            q.pktLostRate = packetLoss_;
            q.width = channel.encodeWidth > 0 ? channel.encodeWidth : channel.pipe->LastWidth();
            q.height = channel.encodeHeight > 0 ? channel.encodeHeight : channel.pipe->LastHeight();
            // A higher grade is worse, and the first match from the top wins. The bounds are
            // exclusive: loss 0 with a round trip of 200 gives 0, with 201 it gives 2. Loss 5 with
            // 50 ms gives 1, and loss 31 gives 3 at any round trip.
            q.quality = packetLoss_ > 30 || rtt_ > 500   ? 3
                        : packetLoss_ > 10 || rtt_ > 200 ? 2
                        : packetLoss_ > 0                ? 1
                                                         : 0;
            reports.push_back({channel.state.publishing, q});
        }
    }
    for (const Report& report : reports) {
        publisherCallback_.Call([&](ZEGO::LIVEROOM::ILivePublisherCallback* cb) {
            cb->OnPublishQualityUpdate(report.streamId.c_str(), report.quality);
        });
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Playing and rendering

bool ZegoClient::StartPlayingStream(const char* streamId, void* view, const char* params) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(streamId);
    const std::vector<std::string> args{CallRecorder::Text(streamId), CallRecorder::Ptr(view),
                                        CallRecorder::Text(params)};
    recorder_.Log("StartPlayingStream", args);
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] { return !initialised_ || room_.empty() || id.empty(); };
    steps.act = [&]() -> hub::Outcome {
        if (const int code = cloud_.Play(*this, room_, id); code != kOk) {
            return {code, kDescNoStream, ""};
        }
        // A fresh entry replaces an earlier one for the same id, so flags set by the Activate
        // calls do not carry over to a new play. It is stored after the cloud has accepted the
        // play, and the sound is switched on with it.
        plays_[id] = Play{view};
        sound_.SetPlayed(id, true);
        return {};
    };
    steps.complete = [this, id](const hub::Outcome& out) {
        playerCallback_.Call(
            [&](ZEGO::LIVEROOM::ILivePlayerCallback* cb) { cb->OnPlayStateUpdate(out.code, id.c_str()); });
    };
    return hub_.Controls().RunCall("StartPlayingStream", args, steps) == 0;
}

bool ZegoClient::StopPlayingStream(const char* streamId) {
    if (!recorder_.Record("StopPlayingStream", {CallRecorder::Text(streamId)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(streamId);
    // The erase is also the test whether the stream is played at all. Frames already in the render
    // queue are dropped later, when Render no longer finds the entry. The EnableVideoRender choice
    // is kept, so a new play in the same room renders again.
    if (plays_.erase(id) == 0) {
        return false;
    }
    cloud_.StopPlay(*this, id);
    sound_.StopPlayed(id);
    pictureSync_.Clear(id);
    return true;
}

bool ZegoClient::ActivateAudioPlayStream(const char* streamId, bool active) {
    if (!recorder_.Record("ActivateAudioPlayStream", {CallRecorder::Text(streamId), CallRecorder::Bool(active)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = plays_.find(Str(streamId));
    if (it == plays_.end()) {
        return false;
    }
    it->second.audio = active;
    sound_.SetPlayed(it->first, active);
    return true;
}

bool ZegoClient::ActivateVideoPlayStream(const char* streamId, bool active, int layer) {
    if (!recorder_.Record("ActivateVideoPlayStream",
                          {CallRecorder::Text(streamId), CallRecorder::Bool(active), std::to_string(layer)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = plays_.find(Str(streamId));
    if (it == plays_.end()) {
        return false;
    }
    // Render reads the flag for each frame, so switching takes effect on frames already queued.
    // The layer is recorded and not used further.
    it->second.video = active;
    return true;
}

void ZegoClient::SetVideoRenderType(int type) {
    recorder_.Record("SetVideoRenderType", {std::to_string(type)});
    std::lock_guard<std::mutex> lock(mutex_);
    renderType_ = type;
}

void ZegoClient::SetVideoRenderCallback(ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback* callback) {
    recorder_.Record("SetVideoRenderCallback", {CallRecorder::Ptr(callback)});
    renderCallback_.Set(callback);
}

bool ZegoClient::EnableVideoRender(bool enable, const char* streamId) {
    if (!recorder_.Record("EnableVideoRender", {CallRecorder::Bool(enable), CallRecorder::Text(streamId)})) {
        return false;
    }
    const std::string id = Str(streamId);
    if (id.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (enable) {
        // The stream need not be played yet. Render asks for this entry and for an active play, so
        // the two calls may come in either order.
        renderedStreams_.insert(id);
    } else {
        renderedStreams_.erase(id);
    }
    return true;
}

bool ZegoClient::EnableVideoPreview(bool enable, int channel) {
    return ChangeChannel("EnableVideoPreview", {CallRecorder::Bool(enable)}, channel, [&](Channel& ch) {
        ch.state.externalPreview = enable;
        return true;
    });
}

// Runs on the render thread, called by RenderQueued. The conditions are checked when the frame is
// due, not when it was queued, so a stop or a switched flag also drops waiting frames. mutex_ is
// released before the copy and the callback, which leaves the application free to call the client
// from inside it.
void ZegoClient::Render(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame, bool preview) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (renderType_ != ZEGO::AV::kVideoRenderTypeExternalI420) {
            return;
        }
        if (preview) {
            // Both calls are needed for the local picture: StartPreview, and EnableVideoPreview to
            // send it to the callback.
            const ChannelState& main = channels_[ZEGO::AV::kPublishChannelMain].state;
            if (!main.previewing || !main.externalPreview) {
                return;
            }
        } else {
            auto play = plays_.find(streamId);
            if (play == plays_.end() || !play->second.video || renderedStreams_.count(streamId) == 0) {
                return;
            }
        }
    }
    // The planes as a decoder leaves them: rows padded to aligned strides.
    const int width = frame->Width();
    const int height = frame->Height();
    // I420 has three planes, so the fourth stride is 0.
    int strides[4] = {AlignUp(width, kYStrideAlign), AlignUp(frame->ChromaWidth(), kChromaStrideAlign),
                      AlignUp(frame->ChromaWidth(), kChromaStrideAlign), 0};
    const int rows[3] = {height, frame->ChromaHeight(), frame->ChromaHeight()};
    // The source rows lie packed, one width after another, while the target rows are a stride
    // apart. Using one for both would shear the picture whenever the width is not aligned.
    const int widths[3] = {width, frame->ChromaWidth(), frame->ChromaWidth()};
    const uint8_t* sources[3] = {frame->Y(), frame->U(), frame->V()};
    std::vector<uint8_t> buffers[3];
    unsigned char* planes[3];
    int lengths[3];
    for (int p = 0; p < 3; ++p) {
        // Zero-filled, so the padding after each row holds no stray bytes. The buffers end with
        // this function, so a callback that needs the picture longer has to copy it.
        buffers[p].assign(static_cast<size_t>(strides[p]) * rows[p], 0);
        for (int row = 0; row < rows[p]; ++row) {
            std::memcpy(buffers[p].data() + static_cast<size_t>(row) * strides[p],
                        sources[p] + static_cast<size_t>(row) * widths[p], widths[p]);
        }
        planes[p] = buffers[p].data();
        // The length counts the padding: 642x480 gives a Y plane of 672 * 480 = 322560 bytes.
        lengths[p] = static_cast<int>(buffers[p].size());
    }
    const bool rendered = renderCallback_.Call([&](ZEGO::EXTERNAL_RENDER::IZegoVideoRenderCallback* cb) {
        cb->OnVideoRenderCallback(planes, lengths, streamId.c_str(), width, height, strides,
                                  ZEGO::AV::kPixelFormatI420);
    });
    // Counts remote frames that reached a callback. The preview and frames without a callback stay
    // out of the figures.
    if (rendered && !preview) {
        const uint64_t now = win::NowMs();
        std::lock_guard<std::mutex> lock(renderFiguresMutex_);
        RenderFigures& figures = renderFigures_[streamId];
        ++figures.frames;
        // The times are unsigned, so a frame stamped later than now would wrap to a huge delay. It
        // counts as 0 instead. A frame stamped 1000 and rendered at 1040 adds 40, and the average
        // is the sum divided by the frames.
        figures.delayMsSum += now > frame->timestampMs ? now - frame->timestampMs : 0;
    }
}

ZegoClient::RenderFigures ZegoClient::Rendered(const std::string& streamId) const {
    // A lock of its own, so reading the figures does not wait for calls that hold mutex_. A stream
    // without rendered frames gives zeros, and the figures add up over repeated plays of the same
    // id.
    std::lock_guard<std::mutex> lock(renderFiguresMutex_);
    auto it = renderFigures_.find(streamId);
    return it == renderFigures_.end() ? RenderFigures{} : it->second;
}

// ---------------------------------------------------------------------------------------------------------------
// Side information

void ZegoClient::SetMediaSideFlags(bool start, bool onlyAudioPublish, int mediaInfoType, int seiSendType, int channel) {
    recorder_.Record("SetMediaSideFlags",
                     {CallRecorder::Bool(start), CallRecorder::Bool(onlyAudioPublish), std::to_string(mediaInfoType),
                      std::to_string(seiSendType), std::to_string(channel)});
    std::lock_guard<std::mutex> lock(mutex_);
    if (Channel* ch = ChannelAt(channel)) {
        // Of the flags, start alone has an effect: SendMediaSideInfo refuses while it is off. The
        // others are recorded.
        ch->sideInfo = start;
    }
}

bool ZegoClient::SendMediaSideInfo(const unsigned char* data, int length, bool packet, int channel) {
    std::string bytes;
    // Null data or a length of zero or less leaves the text empty. The call is still recorded with
    // the length as given and then refused below. The bytes may contain zeros, as the length goes
    // with them.
    if (data != nullptr && length > 0) {
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    }
    if (!recorder_.Record("SendMediaSideInfo",
                          {bytes, std::to_string(length), CallRecorder::Bool(packet), std::to_string(channel)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Channel* ch = ChannelAt(channel);
    if (ch == nullptr || !ch->sideInfo || ch->state.publishing.empty() || bytes.empty()) {
        return false;
    }
    return cloud_.SendSideInfo(*this, ch->state.publishing, ZEGO::AV::kMediaSideInfoType, bytes) == kOk;
}

void ZegoClient::SetMediaSideCallback(ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback* callback) {
    recorder_.Record("SetMediaSideCallback", {CallRecorder::Ptr(callback)});
    sideCallback_.Set(callback);
}

// ---------------------------------------------------------------------------------------------------------------
// What reaches the client from the router, the cloud and its channels

void ZegoClient::OnMessage(const hub::Message& message) {
    if (!message.from.empty()) {
        return;  // only the cloud's server messages reach the client
    }
    std::optional<StreamUpdate> update = ZegoCloud::ParseStreamUpdate(message.payload);
    if (!update) {
        return;
    }
    // Parsed in the router's call but handled on the hub's thread, since OnStreamUpdate takes
    // mutex_, which this class holds around its own calls to the router.
    PostEvent([this, update = std::move(*update)] { OnStreamUpdate(update); });
}

// Members coming and going are ignored. Changes to the streams arrive through OnMessage.
void ZegoClient::OnRoomEvent(const hub::RoomEvent&) {}

void ZegoClient::OnKicked() {
    // Posted for the same reason as stream updates: the work takes mutex_. The room name is copied
    // before LeaveRoomLocked clears it, and the callback runs after the lock is released.
    PostEvent([this] {
        std::string room;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            room = room_;
            // The room belongs to the identifier's new holder now: the client only drops its own part.
            LeaveRoomLocked(false);
        }
        roomCallback_.Call(
            [&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnKickOut(kKickReasonSameUser, room.c_str()); });
    });
}

void ZegoClient::OnStreamUpdate(const StreamUpdate& update) {
    std::vector<CloudStream> streams;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The task may run after the client has left or changed its room, and an update for the
        // former room must not be reported as news.
        if (update.room != room_) {
            return;
        }
        for (const CloudStream& stream : update.streams) {
            if (stream.userId != userId_) {
                streams.push_back(stream);
            }
        }
    }
    // An update that holds nothing but the user's own streams causes no callback.
    if (streams.empty()) {
        return;
    }
    const std::vector<ZegoStreamInfo> infos = InfosOf(streams);
    const auto type = static_cast<ZEGO::AV::StreamUpdateType>(update.type);
    roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) {
        cb->OnStreamUpdated(type, infos.data(), static_cast<unsigned int>(infos.size()), update.room.c_str());
    });
}

void ZegoClient::OnStreamFrame(const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) {
    const uint64_t soundDelay = sound_.SoundDelayMs(streamId);
    // Without a sound delay there is nothing to wait for and the frame is queued at once.
    // Otherwise it is held so that the picture does not run ahead of its sound. Whether the stream
    // is played and rendered is decided later, in Render.
    if (soundDelay == 0) {
        QueueRender(streamId, frame, false);
        return;
    }
    pictureSync_.Add(streamId, frame, soundDelay);
}

void ZegoClient::QueueRender(const std::string& streamId, std::shared_ptr<const I420Frame> frame, bool preview) {
    const std::string key = preview ? std::string(kPreviewKey) : streamId;
    std::lock_guard<std::mutex> lock(renderMutex_);
    RenderQueue& queue = renderQueues_[key];
    // A slow callback costs the oldest frames, not memory or growing delay: the new frame takes
    // the place of the first one, and the loss is counted for RenderDropped.
    if (queue.frames.size() >= kRenderQueueFrames) {
        queue.frames.pop_front();
        ++queue.dropped;
    }
    queue.frames.push_back(std::move(frame));
    // One task serves a queue at a time and keeps going until the queue is empty. The flag is read
    // and changed under renderMutex_ here and in RenderQueued, so a frame is either seen by the
    // running task or gets a new one.
    if (queue.posted) {
        return;
    }
    queue.posted = true;
    render_.Post([this, key] { RenderQueued(key); });
}

void ZegoClient::RenderQueued(const std::string& key) {
    const bool preview = key == kPreviewKey;
    const std::string streamId = preview ? std::string(ZEGO::AV::kZegoVideoDataMainPublishingStream) : key;
    for (;;) {
        std::shared_ptr<const I420Frame> frame;
        {
            std::lock_guard<std::mutex> lock(renderMutex_);
            // Looked up again for each frame, because the lock is released while rendering and
            // Reset may clear the map in between. An iterator kept from the last round could
            // dangle.
            auto it = renderQueues_.find(key);
            if (it == renderQueues_.end()) {
                return;  // forgotten by a reset
            }
            if (it->second.frames.empty()) {
                // Cleared under the same lock that found the queue empty. With a gap between the
                // two, a frame could be added that no task would fetch.
                it->second.posted = false;
                return;
            }
            frame = std::move(it->second.frames.front());
            it->second.frames.pop_front();
        }
        // Called without renderMutex_. Render takes mutex_, and Reset takes renderMutex_ while
        // holding mutex_, so holding it here would reverse the order and could deadlock. New
        // frames can also be queued while the callback runs.
        Render(streamId, frame, preview);
    }
}

uint64_t ZegoClient::RenderDropped(const std::string& streamId) const {
    // The preview is known outside by its stream name but queued under the private key, so the
    // name is translated. The count starts at 0 again after Reset.
    const std::string key = streamId == ZEGO::AV::kZegoVideoDataMainPublishingStream ? kPreviewKey : streamId;
    std::lock_guard<std::mutex> lock(renderMutex_);
    auto it = renderQueues_.find(key);
    return it == renderQueues_.end() ? 0 : it->second.dropped;
}

void ZegoClient::OnStreamSideInfo(const std::string& streamId, const std::string& bytes) {
    // The task keeps copies of the id and the bytes, and the pointer given to the callback is good
    // until the callback returns.
    PostEvent([this, streamId, bytes] {
        sideCallback_.Call([&](ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback* cb) {
            cb->OnRecvMediaSideInfo(streamId.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
        });
    });
}

void ZegoClient::OnStreamSound(const std::string& streamId, const sound::Packet& packet) {
    sound_.OnSound(streamId, packet);
}

void ZegoClient::OnLocalPreview(int, const std::shared_ptr<const I420Frame>& frame) {
    // The channels call their Output on capture or filter threads, possibly while ApplyChannel
    // waits in the pipe with mutex_ held. This and the next two methods must therefore not take
    // mutex_. The check whether the preview is wanted is left to Render on its own thread.
    QueueRender(ZEGO::AV::kZegoVideoDataMainPublishingStream, frame, true);
}

void ZegoClient::OnPublishedFrame(int, const std::string& streamId, const std::shared_ptr<const I420Frame>& frame) {
    cloud_.SendFrame(*this, streamId, frame);
}

void ZegoClient::OnCaptureError(int, const std::string& deviceId, int code) { devices_.ReportError(deviceId, code); }

void ZegoClient::PostEvent(std::function<void()> task) { hub_.Thread().Post(std::move(task)); }

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void ZegoClient::Reset() {
    // The callbacks go first, so that leaving the room and stopping the channels below is not
    // reported to an application that is already done. The devices, the sound and the timer are
    // then reset before mutex_ is taken.
    roomCallback_.Set(nullptr);
    publisherCallback_.Set(nullptr);
    playerCallback_.Set(nullptr);
    eventCallback_.Set(nullptr);
    renderCallback_.Set(nullptr);
    sideCallback_.Set(nullptr);
    devices_.Reset();
    sound_.Reset();
    quality_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    LeaveRoomLocked(true);
    initialised_ = false;
    for (Channel& channel : channels_) {
        // The pipe is taken out so that the fresh Channel wipes the settings and not the pipe,
        // which is put back afterwards. The rest of the class uses the pipe without a null test,
        // so no channel may be left without one.
        std::unique_ptr<ZegoChannel> pipe = std::move(channel.pipe);
        pipe->Stop();
        channel = Channel{};
        channel.pipe = std::move(pipe);
    }
    userId_.clear();
    userName_.clear();
    config_.clear();
    auxAudioSource_ = 0;
    renderType_ = 0;
    acceptedAppId_.reset();
    acceptedSign_.clear();
    packetLoss_ = 0;
    rtt_ = 0;
    hub_.Router().Detach(*this);
    // Taken inside mutex_, the order that any other code needing both locks has to follow. A
    // render task still under way finds its queue gone and ends.
    std::lock_guard<std::mutex> render(renderMutex_);
    renderQueues_.clear();
}

void ZegoClient::SetAcceptedApp(unsigned int appId, const std::vector<uint8_t>& sign) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts from the next InitSDK, so a client already initialised is not affected. An empty sign
    // means that the app id alone is checked.
    acceptedAppId_ = appId;
    acceptedSign_ = sign;
}

void ZegoClient::SetNetworkQuality(int packetLossPercent, int rttMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Used by the next quality report, both as figures and for the grade: 3 percent with 250 ms
    // gives grade 2, as the round trip decides.
    packetLoss_ = packetLossPercent;
    rtt_ = rttMs;
}

void ZegoClient::InjectTempBroken(int code) {
    // The room is read when the task runs, so the event names the room of that moment. Room()
    // releases mutex_ before the callback starts. The client's own state is not changed, and the
    // same holds for the reconnect, disconnect and kick-out events below.
    PostEvent([this, code] {
        const std::string room = Room();
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnTempBroken(code, room.c_str()); });
    });
}

void ZegoClient::InjectReconnect(int code) {
    PostEvent([this, code] {
        const std::string room = Room();
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnReconnect(code, room.c_str()); });
    });
}

void ZegoClient::InjectDisconnect(int code) {
    PostEvent([this, code] {
        const std::string room = Room();
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnDisconnect(code, room.c_str()); });
    });
}

void ZegoClient::InjectKickOut(int reason) {
    // Unlike OnKicked, this just reports: the room, the publishes and the plays stay as they are.
    PostEvent([this, reason] {
        const std::string room = Room();
        roomCallback_.Call([&](ZEGO::LIVEROOM::IRoomCallback* cb) { cb->OnKickOut(reason, room.c_str()); });
    });
}

void ZegoClient::InjectAVKitEvent(int event) {
    PostEvent(
        [this, event] { eventCallback_.Call([&](ZEGO::AV::IZegoLiveEventCallback* cb) { cb->OnAVKitEvent(event); }); });
}

void ZegoClient::InjectRelayState(const std::string& streamId, const std::string& url, int state) {
    PostEvent([this, streamId, url, state] {
        ZEGO::AV::ZegoStreamRelayCDNInfo relay;
        CopyText(relay.url, url);
        relay.state = state;
        publisherCallback_.Call([&](ZEGO::LIVEROOM::ILivePublisherCallback* cb) {
            cb->OnRelayCDNStateUpdate(streamId.c_str(), &relay, 1);
        });
    });
}

void ZegoClient::InjectPublishState(const std::string& streamId, int code) {
    PostEvent([this, streamId, code] {
        // The channel field keeps its default, as the event is given a stream id and no channel.
        // Nothing is published or stopped by it, and Published() answers as before.
        ZEGO::AV::ZegoPublishingStreamInfo info;
        CopyText(info.url, kPlayUrlPrefix + streamId);
        publisherCallback_.Call([&](ZEGO::LIVEROOM::ILivePublisherCallback* cb) {
            cb->OnPublishStateUpdate(code, streamId.c_str(), info);
        });
    });
}

void ZegoClient::InjectPublishQuality(const std::string& streamId, const ZEGO::AV::ZegoPublishQuality& quality) {
    PostEvent([this, streamId, quality] {
        publisherCallback_.Call(
            [&](ZEGO::LIVEROOM::ILivePublisherCallback* cb) { cb->OnPublishQualityUpdate(streamId.c_str(), quality); });
    });
}

void ZegoClient::InjectPlayState(const std::string& streamId, int code) {
    PostEvent([this, streamId, code] {
        playerCallback_.Call(
            [&](ZEGO::LIVEROOM::ILivePlayerCallback* cb) { cb->OnPlayStateUpdate(code, streamId.c_str()); });
    });
}

bool ZegoClient::Initialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialised_;
}

std::string ZegoClient::Room() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_;
}

std::string ZegoClient::UserId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userId_;
}

std::string ZegoClient::Published(int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown channel gives the same empty answer as a channel that does not publish.
    if (channel < 0 || channel >= ZEGO::AV::kPublishChannels) {
        return {};
    }
    return channels_[channel].state.publishing;
}

std::vector<std::string> ZegoClient::Played() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [id, play] : plays_) {
        out.push_back(id);
    }
    return out;
}

bool ZegoClient::Capturing(int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel < 0 || channel >= ZEGO::AV::kPublishChannels) {
        return false;
    }
    // Asks the pipe and not the settings: a channel with an enabled camera that was lost or could
    // not be opened answers false.
    return channels_[channel].pipe->SourceRunning();
}

std::string ZegoClient::CameraFormat(int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel < 0 || channel >= ZEGO::AV::kPublishChannels) {
        return {};
    }
    // Empty for a channel without a camera, the same answer as for an unknown channel.
    return channels_[channel].pipe->CameraFormat();
}

std::string ZegoClient::Config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

int ZegoClient::AuxAudioSource() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return auxAudioSource_;
}

}  // namespace zego
