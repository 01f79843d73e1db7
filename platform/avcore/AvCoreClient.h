// The process's own client of the core library's hub, behind the VKL::AVCORE calls: initialisation, registered
// callbacks, room login, external captures, publishes and plays, each call's checks, its effect on the hub's router
// and its reports.
//
// Threads: every method is safe from any thread. One lock serialises the calls and guards the state; it is held
// around router calls and never while a callback runs. The play table has a lock of its own, taken inside the first
// and by what the router hands this client (under the router's lock), so a packet meets the plays of the moment it
// arrives; its deliveries are posted. Reports run on the hub's callback thread, which UnInit halts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avcore/AvCorePacket.h"
#include "avcore/AvCoreTypes.h"
#include "avcore/CdnRelay.h"
#include "avcore/PlayTable.h"
#include "hub/HubTypes.h"
#include "hub/Party.h"

namespace hub {
class Hub;
}

namespace VKL::AVCORE {
class IRoomCallback;
class IPlayerCallback;
class IPublisherCallback;
class IRenderCallback;
}  // namespace VKL::AVCORE

namespace avcore {

class AvCoreClient : public hub::Party {
public:
    // onDisconnect's reason when another party took this client's identity.
    static constexpr int kDisconnectKicked = 1;

    explicit AvCoreClient(hub::Hub& hub);
    ~AvCoreClient() override;
    AvCoreClient(const AvCoreClient&) = delete;
    AvCoreClient& operator=(const AvCoreClient&) = delete;

    // ---- the VKL::AVCORE calls ----
    int SetRoomCallback(VKL::AVCORE::IRoomCallback* callback);
    int SetPlayerCallback(VKL::AVCORE::IPlayerCallback* callback);
    int SetPublisherCallback(VKL::AVCORE::IPublisherCallback* callback);
    int SetRenderCallback(VKL::AVCORE::IRenderCallback* callback);
    int Init(int version, const char* server, int length);
    int UnInit();
    int SetLogDir(const char* folder);
    int EnableAACCodec(bool enable);
    int SetServerInfo(const char* servers, const char* operatorText);
    int LoginRoom(uint32_t roomId, uint32_t streamId, int mode, int role);
    int LogoutRoom();
    int EnableExternalCapture(const char* hash, int kinds, int on);
    int SetExternalVideoParam(const char* hash, int kinds, VKL::AVCORE::ExternalVideoParam param);
    int SetExternalAudioParam(const char* hash, int kinds, VKL::AVCORE::ExternalAudioParam param);
    int SendExternalVideoData(const char* hash, const uint8_t* data, int size);
    int SendExternalAudioData(const char* hash, const uint8_t* pcm, int length);
    int StartPublishExternal(uint32_t streamId, int kinds, const char* devices, int joinLiveMark, const char* url);
    int StopPublish(uint32_t streamId);
    int PausePublish(uint32_t streamId, int flag, bool pause);
    int GetAVgetQosQuality(uint32_t streamId, int* fps, int* kbps);
    int SetRcInfo(int32_t value);
    int SendLiveMessage(const unsigned char* id, const char* data, int size);
    int StartPlay(uint32_t streamId, int reserved, VKL::AVCORE::IRenderCallback* render);
    int StopPlay(uint32_t streamId);
    int SetDeviceVolume(int device, uint32_t streamId, int volume);
    int GetDeviceVolume(int device, uint32_t streamId);

    // ---- for the test controls ----
    // Uninitialised, logged out, every capture, publish, play and registered callback forgotten.
    void Reset();
    bool Initialised() const;
    bool LoggedIn() const;
    uint32_t Room() const;
    std::string Identifier() const { return identifier_; }
    // Post a report as the library would raise it.
    void PostDisconnect(int reason);
    void PostVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width, uint32_t height);
    void PostCaptureVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width, uint32_t height);
    void PostPreviewData(uint32_t deviceId, int value1, int value2);
    // GetAVgetQosQuality of that stream answers these figures from now on (no publish needed) until Reset.
    void ScriptQos(uint32_t streamId, int fps, int kbps);

private:
    struct Capture {
        int kinds = 0;
        bool on = false;
        std::optional<VKL::AVCORE::ExternalVideoParam> video;
        std::optional<VKL::AVCORE::ExternalAudioParam> audio;
    };
    struct Sent {
        uint64_t atMs = 0;
        size_t bytes = 0;
        bool video = false;
    };
    struct Publish {
        int kinds = 0;
        std::string audioHash;
        std::string videoHash;
        bool paused = false;
        int32_t width = 0;  // of the last frame sent
        int32_t height = 0;
        std::deque<Sent> sent;            // the last second
        std::unique_ptr<CdnRelay> relay;  // the copy the media server sends to the push URL
    };
    enum class Needs { kNothing, kInit, kLogin };

    // hub::Party: what the router routes here (router lock held: post only).
    void OnMessage(const hub::Message& message) override;
    void OnRoomEvent(const hub::RoomEvent& event) override;
    void OnKicked() override;

    // Records the call and applies a scripted return; then refuses before Init (or login where needed).
    // Answers non-zero to refuse. mutex_ held.
    int Begin(const char* name, std::vector<std::string> args, Needs needs);
    // A call that reports through a callback: the hub's test controls record it, apply scripted returns and reports
    // and hold reports. `act` makes the effect and answers its report; `report` runs on the callback thread.
    // mutex_ held.
    int RunReported(const char* name, std::vector<std::string> args, Needs needs, const std::function<int()>& check,
                    const std::function<hub::Outcome()>& act, std::function<void(const hub::Outcome&)> report);
    // Posts `task` to run with the registered callbacks read when it runs (without the lock).
    struct Callbacks {
        VKL::AVCORE::IRoomCallback* room = nullptr;
        VKL::AVCORE::IPlayerCallback* player = nullptr;
        VKL::AVCORE::IPublisherCallback* publisher = nullptr;
        VKL::AVCORE::IRenderCallback* render = nullptr;
    };
    void PostReport(std::function<void(const Callbacks&)> task);
    // Runs `task` now with the registered callbacks (on the callback thread, without the lock).
    void RunReport(const std::function<void(const Callbacks&)>& task);
    // Sends a packet to the room. mutex_ held, logged in.
    void SendToRoom(const AvCorePacket& packet);
    // Leaves the router's room and signs out. mutex_ held.
    void LeaveRoom();
    // Ends every play. mutex_ held.
    void ClearPlays();
    // The publishes that take their video (or audio) from the capture. mutex_ held.
    std::vector<uint32_t> PublishesOf(const std::string& hash, bool video) const;
    // Runs on the callback thread with what a packet yielded.
    void Deliver(const std::vector<Delivery>& deliveries);
    std::string RouterRoom() const;

    hub::Hub& hub_;
    const std::string identifier_;
    mutable std::mutex mutex_;
    Callbacks callbacks_;
    bool initialised_ = false;
    std::string joinLiveServer_;
    std::string logDir_;
    bool aac_ = false;
    std::string servers_;
    std::string operator_;
    bool loggedIn_ = false;
    uint32_t room_ = 0;
    std::string routerRoom_;  // the room joined on the router
    int32_t rcInfo_ = 0;
    std::map<std::string, Capture> captures_;
    std::map<uint32_t, Publish> publishes_;
    std::map<uint32_t, std::pair<int, int>> scriptedQos_;  // stream id -> frame rate, kbit/s
    mutable std::mutex playMutex_;  // guards plays_ and playRoom_; taken after mutex_, never around router calls
    PlayTable plays_;
    uint32_t playRoom_ = 0;  // the room the plays are in
};

}  // namespace avcore
