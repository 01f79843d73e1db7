// The process's own core-library client: each VKL::AVCORE call's checks, its effect on the hub's router and its
// reports on the callback thread.
#include "avcore/AvCoreClient.h"

#include <unistd.h>

#include <algorithm>

#include "avcore/IPlayerCallback.h"
#include "avcore/IPreviewRenderCallback.h"
#include "avcore/IPublisherCallback.h"
#include "avcore/IRenderCallback.h"
#include "avcore/IRoomCallback.h"
#include "hub/Hub.h"
#include "win/Clock.h"

namespace avcore {
namespace {

using namespace VKL::AVCORE;

// Holds one client's login, captures, publishes and callbacks under mutex_, and its plays under
// playMutex_. A call is recorded, checked for a scripted result and for the state it needs, and
// then changes that state. Captured frames become packets for the router's room; arriving packets
// are matched with the plays and delivered on the hub's thread. Where both locks are held, mutex_
// is taken first. Callbacks run with neither lock held, so they may call back into the client.
constexpr char kIdentifierPrefix[] = "avcore:";
constexpr char kIdentifierSelf[] = ":self";
constexpr char kDeviceSeparator = ';';
constexpr char kOn[] = "on";
constexpr char kOff[] = "off";
constexpr char kSet[] = "set";
constexpr char kNull[] = "null";
// The caller passes an id without a length, so exactly this many bytes are read from its pointer.
constexpr size_t kLiveMessageIdSize = 16;
// One second, so bytes * 8 / 1000 over the window is already kbit/s.
constexpr uint64_t kQosWindowMs = 1000;

// Lets null text from a caller be recorded and stored as empty.
std::string Str(const char* s) { return s != nullptr ? s : ""; }
std::string Num(int64_t n) { return std::to_string(n); }
template <typename T>
std::string PtrText(T* p) {
    // Records only whether a pointer was given, so recorded arguments do not change with
    // addresses.
    return p != nullptr ? kSet : kNull;
}

hub::Outcome Succeeded() { return {kOk, "", ""}; }

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable matters: with a signed char, bytes from 0x80 up would give
    // negative indexes. High digit first, so byte 10 becomes "0a".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0xF]);
    }
    return out;
}

// "audio;video": either part may be empty.
std::pair<std::string, std::string> SplitDevices(const std::string& devices) {
    // "a;v" gives a and v, ";v" gives only video, and text without a separator is all audio.
    const size_t at = devices.find(kDeviceSeparator);
    if (at == std::string::npos) {
        return {devices, ""};
    }
    std::string video = devices.substr(at + 1);
    // One closing separator is dropped, so "a;v;" reads the same as "a;v".
    if (!video.empty() && video.back() == kDeviceSeparator) {
        video.pop_back();
    }
    return {devices.substr(0, at), video};
}

}  // namespace

// The process id keeps clients of different processes apart on the router: process 1234 signs in
// as "avcore:1234:self".
AvCoreClient::AvCoreClient(hub::Hub& hub)
    : hub_(hub), identifier_(kIdentifierPrefix + std::to_string(::getpid()) + kIdentifierSelf) {}

// The router is given references to this object, so it must let go of it before the members are
// destroyed.
AvCoreClient::~AvCoreClient() { hub_.Router().Detach(*this); }

// ---------------------------------------------------------------------------------------------------------------
// Test controls

void AvCoreClient::Reset() {
    // Goes further than UnInit: it also forgets the callbacks, server texts and scripted figures.
    // Reports still queued then find null callbacks, because RunReport reads them only when it
    // runs.
    std::lock_guard<std::mutex> lock(mutex_);
    LeaveRoom();
    callbacks_ = {};
    initialised_ = false;
    joinLiveServer_.clear();
    logDir_.clear();
    aac_ = false;
    servers_.clear();
    operator_.clear();
    rcInfo_ = 0;
    captures_.clear();
    publishes_.clear();
    scriptedQos_.clear();
    ClearPlays();
}

// The figures need no publish of that stream; they stand until Reset and take precedence over what
// is measured.
void AvCoreClient::ScriptQos(uint32_t streamId, int fps, int kbps) {
    std::lock_guard<std::mutex> lock(mutex_);
    scriptedQos_[streamId] = {fps, kbps};
}

bool AvCoreClient::Initialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialised_;
}

bool AvCoreClient::LoggedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loggedIn_;
}

uint32_t AvCoreClient::Room() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_;
}

// The callbacks are looked up when the task runs, not when it is posted, so a registration changed
// in between is the one used.
void AvCoreClient::PostReport(std::function<void(const Callbacks&)> task) {
    hub_.Thread().Post([this, task = std::move(task)] { RunReport(task); });
}

void AvCoreClient::RunReport(const std::function<void(const Callbacks&)>& task) {
    // Copied under the lock and called without it. mutex_ is not recursive, so a callback that
    // calls the client would otherwise deadlock. The copy also means a replaced object must stay
    // alive until a report already running has ended.
    Callbacks callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks = callbacks_;
    }
    task(callbacks);
}

void AvCoreClient::PostDisconnect(int reason) {
    // Read at posting time, so the report names the room of that moment even if a login follows
    // before it runs.
    const uint32_t room = Room();
    PostReport([reason, room](const Callbacks& cb) {
        if (cb.room != nullptr) {
            cb.room->onDisconnect(reason, room);
        }
    });
}

void AvCoreClient::PostVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width,
                                        uint32_t height) {
    const uint32_t room = Room();
    PostReport([=](const Callbacks& cb) {
        if (cb.player != nullptr) {
            cb.player->onVideoSizeChanged(room, streamId, fps, bps, width, height);
        }
    });
}

void AvCoreClient::PostCaptureVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width,
                                               uint32_t height) {
    const uint32_t room = Room();
    PostReport([=](const Callbacks& cb) {
        if (cb.publisher != nullptr) {
            cb.publisher->onCaptureVideoSizeChanged(room, streamId, fps, bps, width, height);
        }
    });
}

void AvCoreClient::PostPreviewData(uint32_t deviceId, int value1, int value2) {
    PostReport([=](const Callbacks& cb) {
        // The preview interface is optional on the registered render object. The cast gives null
        // for an object without it, and for no object at all, and the report is then skipped.
        if (auto* preview = dynamic_cast<IPreviewRenderCallback*>(cb.render)) {
            preview->onPreviewData(deviceId, value1, value2);
        }
    });
}

// ---------------------------------------------------------------------------------------------------------------
// What the router routes here (router lock held: post only)

void AvCoreClient::OnMessage(const hub::Message& message) {
    std::optional<AvCorePacket> packet = AvCorePacket::Decode(message.payload);
    if (!packet) {
        return;  // not a packet of this layer: nothing to hand on
    }
    std::vector<Delivery> deliveries;
    {
        std::lock_guard<std::mutex> lock(playMutex_);
        // The time is passed in for rules that depend on it, such as dropping repeated live
        // messages.
        deliveries = plays_.Receive(*packet, message.from, win::NowMs());
    }
    if (deliveries.empty()) {
        return;
    }
    hub_.Thread().Post([this, deliveries = std::move(deliveries)] { Deliver(deliveries); });
}

// Room events change nothing here; plays are driven by the packets alone.
void AvCoreClient::OnRoomEvent(const hub::RoomEvent&) {}

void AvCoreClient::OnKicked() {
    // The router has signed this client out already; its room membership stays with the identifier.
    hub_.Thread().Post([this] {
        // The flag is cleared in the posted task, as mutex_ cannot be taken under the router's
        // lock.
        uint32_t room = 0;
        Callbacks callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // routerRoom_, publishes and plays are kept. Sends skip their publishes while this
            // flag is false, and the next LoginRoom leaves the old router room before joining.
            loggedIn_ = false;
            room = room_;
            callbacks = callbacks_;
        }
        if (callbacks.room != nullptr) {
            callbacks.room->onDisconnect(kDisconnectKicked, room);
        }
    });
}

void AvCoreClient::Deliver(const std::vector<Delivery>& deliveries) {
    Callbacks callbacks;
    uint32_t room = 0;
    {
        // The two locks are taken one after the other, and both are released before the first
        // callback.
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks = callbacks_;
    }
    {
        std::lock_guard<std::mutex> lock(playMutex_);
        room = playRoom_;
    }
    for (const Delivery& d : deliveries) {
        // A render object given to StartPlay takes precedence over the registered one.
        IRenderCallback* render = d.render != nullptr ? d.render : callbacks.render;
        // Points into the delivery, so frame data is valid only during the callback; a receiver
        // that needs it later must copy it.
        const auto* bytes = reinterpret_cast<const uint8_t*>(d.data.data());
        switch (d.kind) {
            case Delivery::Kind::kSizeChanged:
                if (callbacks.player != nullptr) {
                    // The values are stored as width, height, fps, bitrate, while the callback
                    // wants fps and bitrate first, hence the order 2, 3, 0, 1.
                    callbacks.player->onVideoSizeChanged(room, d.stream, d.values[2], d.values[3], d.values[0],
                                                         d.values[1]);
                }
                break;
            case Delivery::Kind::kVideo:
                if (render != nullptr) {
                    const RenderVideoFrame frame{kFrameFormatI420, d.values[0], d.values[1],
                                                 static_cast<int32_t>(d.data.size()), bytes};
                    render->onVideoData(d.stream, &frame);
                }
                break;
            case Delivery::Kind::kAudio:
                if (render != nullptr) {
                    const RenderAudioFrame frame{d.values[0], d.values[1], static_cast<int32_t>(d.data.size()), bytes};
                    render->onRenderAudio(0, &frame);
                }
                break;
            case Delivery::Kind::kLiveMessage:
                if (callbacks.player != nullptr) {
                    callbacks.player->onReceiveStreamLiveMessage(room, d.stream, d.data.data(),
                                                                 static_cast<int>(d.data.size()));
                }
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Call plumbing

int AvCoreClient::Begin(const char* name, std::vector<std::string> args, Needs needs) {
    // Call with mutex_ held, as it reads the login state. The call is recorded before any test, so
    // refused calls show up too.
    hub::TestControls& controls = hub_.Controls();
    controls.Record(name, std::move(args));
    // A scripted 0 is not a refusal: the call goes on through its normal checks.
    if (auto scripted = controls.TakeReturn(name); scripted && *scripted != 0) {
        return *scripted;
    }
    // Tested before the login, so a call made before Init gets kErrNotInitialised even when it
    // needs a login as well.
    if (needs != Needs::kNothing && !initialised_) {
        return kErrNotInitialised;
    }
    if (needs == Needs::kLogin && !loggedIn_) {
        return kErrNotLoggedIn;
    }
    return kOk;
}

int AvCoreClient::RunReported(const char* name, std::vector<std::string> args, Needs needs,
                              const std::function<int()>& check, const std::function<hub::Outcome()>& act,
                              std::function<void(const hub::Outcome&)> report) {
    // For calls that end in a report. `check` and `act` refer to the caller's locals and must run
    // before this returns. `report` takes mutex_, which the caller still holds, so it has to run
    // later on another thread and may capture only by value.
    hub::TestControls::CallSteps steps;
    steps.refuse = [&] {
        if (needs != Needs::kNothing && !initialised_) {
            return kErrNotInitialised;
        }
        if (needs == Needs::kLogin && !loggedIn_) {
            return kErrNotLoggedIn;
        }
        // A null `check` means that the state tests above are enough.
        return check ? check() : kOk;
    };
    steps.act = act;
    steps.complete = std::move(report);
    return hub_.Controls().RunCall(name, std::move(args), steps);
}

// Built from both the server text and the room number, so equal numbers under different server
// texts are different rooms. LoginRoom must set room_ before calling this.
std::string AvCoreClient::RouterRoom() const { return RouterRoomOf(servers_, room_); }

void AvCoreClient::SendToRoom(const AvCorePacket& packet) {
    hub::IRouter& router = hub_.Router();
    // Only pictures may be dropped on the way; sound and live messages go by the ordinary send,
    // since a lost one is not made good by the next.
    if (packet.kind == AvCorePacket::Kind::kVideo) {
        router.SendDroppableToRoom(*this, routerRoom_, packet.Encode());
        return;
    }
    router.SendToRoom(*this, routerRoom_, packet.Encode());
}

// Call with mutex_ held. room_ keeps its value, so reports can still name the room that was left.
void AvCoreClient::LeaveRoom() {
    if (!routerRoom_.empty()) {
        hub_.Router().Leave(*this, routerRoom_);
        routerRoom_.clear();
    }
    // Signs out even when no room was joined, so it can be called in any state.
    hub_.Router().SignOut(*this);
    loggedIn_ = false;
}

void AvCoreClient::ClearPlays() {
    // Takes playMutex_ itself, so the caller must not hold it.
    std::lock_guard<std::mutex> lock(playMutex_);
    plays_.Clear();
}

// One capture may feed several publishes, so this returns a list; it is a copy of the stream
// numbers, empty when nothing uses the capture.
std::vector<uint32_t> AvCoreClient::PublishesOf(const std::string& hash, bool video) const {
    std::vector<uint32_t> out;
    for (const auto& [stream, publish] : publishes_) {
        if ((video ? publish.videoHash : publish.audioHash) == hash) {
            out.push_back(stream);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Registrations and start-up

int AvCoreClient::SetRoomCallback(IRoomCallback* callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The result is not used: the call is recorded and the object registered whatever a test has
    // scripted. The other three registrations do the same.
    Begin("SetRoomCallback", {PtrText(callback)}, Needs::kNothing);
    callbacks_.room = callback;
    return kOk;
}

int AvCoreClient::SetPlayerCallback(IPlayerCallback* callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    Begin("SetPlayerCallback", {PtrText(callback)}, Needs::kNothing);
    callbacks_.player = callback;
    return kOk;
}

int AvCoreClient::SetPublisherCallback(IPublisherCallback* callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    Begin("SetPublisherCallback", {PtrText(callback)}, Needs::kNothing);
    callbacks_.publisher = callback;
    return kOk;
}

int AvCoreClient::SetRenderCallback(IRenderCallback* callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    Begin("SetRenderCallback", {PtrText(callback)}, Needs::kNothing);
    callbacks_.render = callback;
    return kOk;
}

int AvCoreClient::Init(int version, const char* server, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The text is built from `length` and needs no terminator; null or a length of 0 or less gives
    // an empty text.
    const std::string text = server != nullptr && length > 0 ? std::string(server, length) : std::string();
    if (int refusal = Begin("Init", {Num(version), text}, Needs::kNothing); refusal != kOk) {
        return refusal;
    }
    // A second Init is refused before anything is stored, so the first server text stays.
    if (initialised_) {
        return kErrAlreadyInitialised;
    }
    initialised_ = true;
    joinLiveServer_ = text;
    return kOk;
}

int AvCoreClient::UnInit() {
    {
        // Under the lock everything tied to the session goes: login, captures, publishes and
        // plays. Callbacks, server texts and the log folder stay for a later Init.
        std::lock_guard<std::mutex> lock(mutex_);
        if (int refusal = Begin("UnInit", {}, Needs::kInit); refusal != kOk) {
            return refusal;
        }
        LeaveRoom();
        initialised_ = false;
        captures_.clear();
        publishes_.clear();
        ClearPlays();
    }
    // Without the lock: a report still running may be waiting for it.
    if (!hub_.Thread().OnThread()) {
        // Left out on the hub's own thread, which cannot wait for itself to finish.
        hub_.Thread().Halt();
    }
    return kOk;
}

int AvCoreClient::SetLogDir(const char* folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Needs::kNothing lets the folder be set before Init.
    if (int refusal = Begin("SetLogDir", {Str(folder)}, Needs::kNothing); refusal != kOk) {
        return refusal;
    }
    logDir_ = Str(folder);
    return kOk;
}

int AvCoreClient::EnableAACCodec(bool enable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("EnableAACCodec", {Num(enable ? 1 : 0)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    aac_ = enable;
    return kOk;
}

int AvCoreClient::SetServerInfo(const char* servers, const char* operatorText) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("SetServerInfo", {Str(servers), Str(operatorText)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    // LoginRoom takes an empty servers_ as "not set", so an empty text is never stored.
    if (Str(servers).empty()) {
        return kErrInvalidArgument;
    }
    // The room already joined is not moved: routerRoom_ keeps the name built from the old text
    // until the next login.
    servers_ = Str(servers);
    operator_ = Str(operatorText);
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Rooms

int AvCoreClient::LoginRoom(uint32_t roomId, uint32_t streamId, int mode, int role) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto act = [&] {
        // Moving from room to room leaves the old one first. Publishes and plays are not touched
        // and go on in the new room.
        if (!routerRoom_.empty()) {
            hub_.Router().Leave(*this, routerRoom_);
            routerRoom_.clear();
        }
        room_ = roomId;
        {
            // A second copy of the room number, under the plays' own lock, for Deliver to read.
            std::lock_guard<std::mutex> plays(playMutex_);
            playRoom_ = roomId;
        }
        // The order matters: sign in, build the room name from the new room_, then join under that
        // name.
        hub_.Router().SignIn(*this, identifier_);
        routerRoom_ = RouterRoom();
        hub_.Router().Join(*this, routerRoom_);
        loggedIn_ = true;
        return Succeeded();
    };
    auto check = [&] {
        const bool knownMode = mode == kLoginModeMeeting || mode == kLoginModeOther;
        // SetServerInfo must have come first, as its text is part of the room's name.
        return knownMode && role >= 1 && role <= 3 && !servers_.empty() ? kOk : kErrInvalidArgument;
    };
    auto report = [this, roomId](const hub::Outcome& outcome) {
        // roomId is copied into the report, which runs after this call has returned.
        RunReport([roomId, code = outcome.code](const Callbacks& cb) {
            if (cb.room != nullptr) {
                cb.room->onLogin(code, roomId);
            }
        });
    };
    return RunReported("LoginRoom", {Num(roomId), Num(streamId), Num(mode), Num(role)}, Needs::kInit, check, act,
                       report);
}

int AvCoreClient::LogoutRoom() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the logout for the report that follows it.
    const uint32_t room = room_;
    auto act = [&] {
        LeaveRoom();
        // Captures stay enabled with their formats, so publishing can start again after the next
        // login.
        publishes_.clear();
        ClearPlays();
        return Succeeded();
    };
    auto report = [this, room](const hub::Outcome& outcome) {
        RunReport([room, code = outcome.code](const Callbacks& cb) {
            if (cb.room != nullptr) {
                cb.room->onLogout(code, room);
            }
        });
    };
    return RunReported("LogoutRoom", {}, Needs::kLogin, nullptr, act, report);
}

// ---------------------------------------------------------------------------------------------------------------
// External captures

int AvCoreClient::EnableExternalCapture(const char* hash, int kinds, int on) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(hash);
    if (int refusal = Begin("EnableExternalCapture", {id, Num(kinds), on != 0 ? kOn : kOff}, Needs::kInit);
        refusal != kOk) {
        return refusal;
    }
    if (id.empty()) {
        return kErrInvalidArgument;
    }
    // Switching off forgets the capture together with its formats. A second switch-off finds
    // nothing and returns kErrUnknownDevice.
    if (on == 0) {
        return captures_.erase(id) != 0 ? kOk : kErrUnknownDevice;
    }
    // Creates the capture or finds the existing one; enabling again updates the kinds and keeps
    // formats already set.
    Capture& capture = captures_[id];
    capture.kinds = kinds;
    capture.on = true;
    return kOk;
}

int AvCoreClient::SetExternalVideoParam(const char* hash, int kinds, ExternalVideoParam param) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(hash);
    if (int refusal = Begin("SetExternalVideoParam",
                            {id, Num(kinds), Num(param.width), Num(param.height), Num(param.fps), Num(param.bitrate)},
                            Needs::kInit);
        refusal != kOk) {
        return refusal;
    }
    auto it = captures_.find(id);
    if (it == captures_.end()) {
        return kErrUnknownDevice;
    }
    // Both sides must be even, because I420 halves its chroma planes in each direction.
    if (param.width <= 0 || param.height <= 0 || param.width % 2 != 0 || param.height % 2 != 0) {
        return kErrInvalidArgument;
    }
    // Running publishes are not told here; SendExternalVideoData notices the new size at the next
    // frame.
    it->second.video = param;
    return kOk;
}

int AvCoreClient::SetExternalAudioParam(const char* hash, int kinds, ExternalAudioParam param) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(hash);
    if (int refusal =
            Begin("SetExternalAudioParam",
                  {id, Num(kinds), Num(param.sampleRate), Num(param.channels), Num(param.bits)}, Needs::kInit);
        refusal != kOk) {
        return refusal;
    }
    auto it = captures_.find(id);
    if (it == captures_.end()) {
        return kErrUnknownDevice;
    }
    // Positive channels and whole-byte sample sizes also keep the frame size that
    // SendExternalAudioData divides by above zero.
    if (param.sampleRate <= 0 || param.channels <= 0 || (param.bits != 8 && param.bits != 16 && param.bits != 32)) {
        return kErrInvalidArgument;
    }
    it->second.audio = param;
    return kOk;
}

int AvCoreClient::SendExternalVideoData(const char* hash, const uint8_t* data, int size) {
    // Size reports are gathered while mutex_ is held and posted once it is released.
    std::vector<std::function<void(const Callbacks&)>> reports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string id = Str(hash);
        if (int refusal = Begin("SendExternalVideoData", {id, Num(size)}, Needs::kInit); refusal != kOk) {
            return refusal;
        }
        auto it = captures_.find(id);
        // A capture without video settings counts as unknown, since its frames could not be
        // checked for size.
        if (it == captures_.end() || !it->second.video) {
            return kErrUnknownDevice;
        }
        const ExternalVideoParam& param = *it->second.video;
        // The size must match exactly: 640 x 480 needs 640 * 480 * 12 / 8 = 460800 bytes.
        if (data == nullptr || size != param.width * param.height * 12 / 8) {
            return kErrBadFrame;
        }
        const uint64_t now = win::NowMs();
        for (uint32_t stream : PublishesOf(id, true)) {
            Publish& publish = publishes_[stream];
            // A skipped publish is no error: the call still returns kOk. Its stored size is not
            // updated either, so a change made during a pause is reported with the first frame
            // after it.
            if (publish.paused || !loggedIn_) {
                continue;
            }
            if (publish.width != param.width || publish.height != param.height) {
                publish.width = param.width;
                publish.height = param.height;
                const uint32_t room = room_;
                // Capturing by value copies the settings behind the reference `param`, so the
                // report stays valid if the capture is switched off before it runs.
                reports.push_back([=](const Callbacks& cb) {
                    if (cb.publisher != nullptr) {
                        cb.publisher->onCaptureVideoSizeChanged(room, stream, param.fps, param.bitrate, param.width,
                                                                param.height);
                    }
                });
            }
            AvCorePacket packet;
            packet.kind = AvCorePacket::Kind::kVideo;
            packet.stream = stream;
            packet.values[0] = param.width;
            packet.values[1] = param.height;
            // Rate and bitrate travel with every picture, so a receiver can report a size change
            // from the packet alone.
            packet.values[2] = param.fps;
            packet.values[3] = param.bitrate;
            // Copied, so the caller may reuse its buffer as soon as the call returns.
            packet.data.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            SendToRoom(packet);
            // The unencoded size is noted; GetAVgetQosQuality measures from these entries.
            publish.sent.push_back({now, static_cast<size_t>(size), true});
            if (publish.relay) {
                publish.relay->Picture(data, param.width, param.height, param.fps, param.bitrate);
            }
        }
    }
    for (auto& report : reports) {
        PostReport(std::move(report));
    }
    return kOk;
}

int AvCoreClient::SendExternalAudioData(const char* hash, const uint8_t* pcm, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string id = Str(hash);
    if (int refusal = Begin("SendExternalAudioData", {id, Num(length)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    auto it = captures_.find(id);
    if (it == captures_.end() || !it->second.audio) {
        return kErrUnknownDevice;
    }
    const ExternalAudioParam& param = *it->second.audio;
    // One sample for every channel: 2 channels of 16 bits give 4 bytes, so a length of 1763 is
    // refused as a broken frame.
    const int frameBytes = param.channels * param.bits / 8;
    if (pcm == nullptr || length <= 0 || length % frameBytes != 0) {
        return kErrBadFrame;
    }
    const uint64_t now = win::NowMs();
    for (uint32_t stream : PublishesOf(id, false)) {
        Publish& publish = publishes_[stream];
        if (publish.paused || !loggedIn_) {
            continue;
        }
        AvCorePacket packet;
        packet.kind = AvCorePacket::Kind::kAudio;
        packet.stream = stream;
        packet.values[0] = param.sampleRate;
        packet.values[1] = param.channels;
        packet.values[2] = param.bits;
        packet.data.assign(reinterpret_cast<const char*>(pcm), static_cast<size_t>(length));
        SendToRoom(packet);
        // Marked as not video: it counts towards the bitrate but not the frame rate.
        publish.sent.push_back({now, static_cast<size_t>(length), false});
        if (publish.relay) {
            publish.relay->Sound(pcm, length, param.sampleRate, param.channels, param.bits);
        }
    }
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing

int AvCoreClient::StartPublishExternal(uint32_t streamId, int kinds, const char* devices, int joinLiveMark,
                                       const char* url) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [audio, video] = SplitDevices(Str(devices));
    auto check = [&, audio = audio, video = video] {
        // One of the two ids may be missing, but not both.
        if (audio.empty() && video.empty()) {
            return kErrInvalidArgument;
        }
        // Stream numbers are unique within the client; a running publish must be stopped before
        // its number is used again.
        if (publishes_.count(streamId) != 0) {
            return kErrStreamBusy;
        }
        // An empty id passes as known, because it stands for a part that is not published.
        const auto known = [&](const std::string& id) { return id.empty() || captures_.count(id) != 0; };
        return known(audio) && known(video) ? kOk : kErrUnknownDevice;
    };
    const std::string pushUrl = Str(url);
    auto act = [&, audio = audio, video = video] {
        Publish& publish = publishes_[streamId];
        publish.kinds = kinds;
        publish.audioHash = audio;
        publish.videoHash = video;
        // Only push URLs that the relay accepts get one; it is told at the start whether to expect
        // pictures, sound or both.
        if (CdnRelay::Relays(pushUrl)) {
            publish.relay = std::make_unique<CdnRelay>(streamId, pushUrl, !video.empty(), !audio.empty());
        }
        return Succeeded();
    };
    // Copied now, so the report names the room the publish started in.
    const uint32_t room = room_;
    auto report = [this, room, streamId](const hub::Outcome& outcome) {
        RunReport([room, streamId, code = outcome.code](const Callbacks& cb) {
            if (cb.publisher != nullptr) {
                cb.publisher->onPublish(room, streamId, code);
            }
        });
    };
    return RunReported("StartPublishExternal", {Num(streamId), Num(kinds), Str(devices), Num(joinLiveMark), Str(url)},
                       Needs::kLogin, check, act, report);
}

int AvCoreClient::StopPublish(uint32_t streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("StopPublish", {Num(streamId)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    // Erasing the publish also destroys its relay, if it has one. The captures stay enabled for
    // other publishes.
    return publishes_.erase(streamId) != 0 ? kOk : kErrUnknownStream;
}

int AvCoreClient::PausePublish(uint32_t streamId, int flag, bool pause) {
    std::lock_guard<std::mutex> lock(mutex_);
    // One body for two calls, recorded under the name the caller used. Repeating a pause or a
    // resume is accepted.
    if (int refusal = Begin(pause ? "PausePublish" : "ResumePublish", {Num(streamId), Num(flag)}, Needs::kInit);
        refusal != kOk) {
        return refusal;
    }
    auto it = publishes_.find(streamId);
    if (it == publishes_.end()) {
        return kErrUnknownStream;
    }
    it->second.paused = pause;
    return kOk;
}

int AvCoreClient::GetAVgetQosQuality(uint32_t streamId, int* fps, int* kbps) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("GetAVgetQosQuality", {Num(streamId)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    // Scripted figures are answered before the publish is looked up, so they work for streams
    // never published. Null outputs are skipped.
    if (auto scripted = scriptedQos_.find(streamId); scripted != scriptedQos_.end()) {
        if (fps != nullptr) {
            *fps = scripted->second.first;
        }
        if (kbps != nullptr) {
            *kbps = scripted->second.second;
        }
        return kOk;
    }
    auto it = publishes_.find(streamId);
    if (it == publishes_.end()) {
        return kErrUnknownStream;
    }
    std::deque<Sent>& sent = it->second.sent;
    const uint64_t now = win::NowMs();
    // Entries were added in time order, so dropping from the front is enough. At 5000 an entry
    // from 4000 goes and one from 4001 stays.
    while (!sent.empty() && now - sent.front().atMs >= kQosWindowMs) {
        sent.pop_front();
    }
    size_t bytes = 0;
    int frames = 0;
    // Pictures and sound both add bytes, only pictures add frames. 15 pictures of 460800 bytes
    // give 15 fps and 6912000 * 8 / 1000 = 55296 kbit/s.
    for (const Sent& s : sent) {
        bytes += s.bytes;
        frames += s.video ? 1 : 0;
    }
    if (fps != nullptr) {
        *fps = frames;
    }
    if (kbps != nullptr) {
        *kbps = static_cast<int>(bytes * 8 / 1000);
    }
    return kOk;
}

int AvCoreClient::SetRcInfo(int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("setRcInfo", {Num(value)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    rcInfo_ = value;
    return kOk;
}

int AvCoreClient::SendLiveMessage(const unsigned char* id, const char* data, int size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Built with an explicit length because an id may contain zero bytes, which would cut a C
    // string short.
    const std::string idBytes = id != nullptr ? std::string(reinterpret_cast<const char*>(id), kLiveMessageIdSize) : "";
    const std::string text = data != nullptr && size > 0 ? std::string(data, static_cast<size_t>(size)) : "";
    if (int refusal = Begin("sendLiveMessage", {Hex(idBytes), text}, Needs::kLogin); refusal != kOk) {
        return refusal;
    }
    if (id == nullptr || text.empty()) {
        return kErrInvalidArgument;
    }
    // A message travels with published streams, so without a publish there is nobody to address.
    if (publishes_.empty()) {
        return kErrUnknownStream;
    }
    AvCorePacket packet;
    packet.kind = AvCorePacket::Kind::kLiveMessage;
    // One packet names all the published streams, so the message enters the room once, however
    // many publishes there are. Paused ones are included.
    for (const auto& [stream, publish] : publishes_) {
        packet.streams.push_back(stream);
    }
    packet.id = idBytes;
    packet.data = text;
    SendToRoom(packet);
    // Relays lie outside the router's room and get the message separately.
    for (const auto& [stream, publish] : publishes_) {
        if (publish.relay) {
            publish.relay->LiveMessage(idBytes, text);
        }
    }
    return kOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Playing

int AvCoreClient::StartPlay(uint32_t streamId, int reserved, IRenderCallback* render) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto check = [&] {
        // The lock is released between `check` and `act`, but mutex_ is held throughout, so no
        // other StartPlay can slip in between.
        std::lock_guard<std::mutex> plays(playMutex_);
        return plays_.Plays(streamId) ? kErrStreamBusy : kOk;
    };
    auto act = [&] {
        std::lock_guard<std::mutex> plays(playMutex_);
        // A null render is stored as it is; Deliver then falls back to the registered object.
        plays_.Start(streamId, render);
        return Succeeded();
    };
    const uint32_t room = room_;
    auto report = [this, room, streamId](const hub::Outcome& outcome) {
        RunReport([room, streamId, code = outcome.code](const Callbacks& cb) {
            if (cb.player != nullptr) {
                cb.player->onPlay(room, streamId, code);
            }
        });
    };
    return RunReported("StartPlay", {Num(streamId), Num(reserved), PtrText(render)}, Needs::kLogin, check, act, report);
}

int AvCoreClient::StopPlay(uint32_t streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("StopPlay", {Num(streamId)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    std::lock_guard<std::mutex> plays(playMutex_);
    // Deliveries already queued still run after this returns, so the render object must outlive
    // them.
    return plays_.Stop(streamId) ? kOk : kErrUnknownStream;
}

int AvCoreClient::SetDeviceVolume(int device, uint32_t streamId, int volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("SetDeviceVolume", {Num(device), Num(streamId), Num(volume)}, Needs::kInit);
        refusal != kOk) {
        return refusal;
    }
    // Negative volumes are refused, as GetDeviceVolume uses negative values for errors.
    if (device != kDevicePlayStream || volume < 0) {
        return kErrInvalidArgument;
    }
    std::lock_guard<std::mutex> plays(playMutex_);
    return plays_.SetVolume(streamId, volume) ? kOk : kErrUnknownStream;
}

int AvCoreClient::GetDeviceVolume(int device, uint32_t streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int refusal = Begin("GetDeviceVolume", {Num(device), Num(streamId)}, Needs::kInit); refusal != kOk) {
        return refusal;
    }
    if (device != kDevicePlayStream) {
        return kErrInvalidArgument;
    }
    std::lock_guard<std::mutex> plays(playMutex_);
    // A negative volume means that the stream is not being played.
    const int volume = plays_.Volume(streamId);
    return volume >= 0 ? volume : kErrUnknownStream;
}

}  // namespace avcore
