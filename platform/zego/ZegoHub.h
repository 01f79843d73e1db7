// The in-process Zego cloud behind the ZEGO:: functions and the screen-capture library, with the test controls that
// let one test play the cloud and the other parties.
//
// The functions bind the process's one client (zego/ZegoClient.h), as the real SDK is one per process. Tests add
// peers (zego/ZegoPeer.h) that log into rooms, publish, send frames and side information and play; they list, plug
// and unplug devices and inject room, device, relay and player events through the client's and the components'
// controls; they set the accepted app id and sign, the network figures of the quality reports
// and the screens. Rooms and sign-ins are the hub core's router; scripts, holds and call records its test controls:
// a scripted non-zero return refuses the next call of that name; a scripted completion answers it with that code
// (without effect); a hold keeps its answer back until Release (never released: never answered).
//
// When the process is given a hub server's address (VKLIVE_HUB), the rooms and sign-ins are the server's router and
// the stream table, plays and deliveries the cloud the server runs (zego/RemoteCloud.h), shared with every other
// process there; scripts, holds and records stay in the process, and Reset forgets this process's part only.
//
// Threads: every method is safe from any thread; Drain not from the SDK's own threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hub/CallbackThread.h"
#include "hub/Hub.h"
#include "hub/LayerLog.h"
#include "zego/CallRecorder.h"
#include "zego/ICloud.h"
#include "zego/MediaPlayer.h"
#include "zego/ScreenCapturer.h"
#include "zego/ZegoClient.h"
#include "zego/ZegoMediaPlayer.h"
#include "zego/ZegoPeer.h"

namespace zego {

class ZegoHub {
public:
    static ZegoHub& Instance();
    ~ZegoHub();
    ZegoHub(const ZegoHub&) = delete;
    ZegoHub& operator=(const ZegoHub&) = delete;

    // ---- the SDK's parts ----
    ZegoClient& Client() { return client_; }
    ScreenCapturer& Screen() { return screen_; }
    CallRecorder& Recorder() { return recorder_; }
    // Creates the media player of that index (true when it exists afterwards).
    bool InitPlayer(int type, int index);
    // The created player of that index, or null.
    ZegoMediaPlayer* Player(int index);

    // ---- test controls ----
    // Waits for queued answers and events, then forgets everything: the client stopped and reset, peers detached
    // (their calls fail), streams, players, the screen library, scripts, holds (held answers dropped) and records.
    void Reset();
    void ScriptReturn(const std::string& call, int value);
    void ScriptCompletion(const std::string& call, int code, const std::string& desc = {});
    void Hold(const std::string& call = {});
    void Release(const std::string& call = {});
    size_t HeldCount() const;
    std::vector<hub::Call> Calls() const;
    std::vector<hub::Call> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Waits until every queued answer, event and render callback has run (held ones excepted).
    bool Drain(uint64_t realTimeoutMs = 30'000);
    std::shared_ptr<ZegoPeer> AddPeer();
    void SetRequireExistingRooms(bool require);
    void CreateRoom(const std::string& room);
    std::vector<std::string> RoomMembers(const std::string& room) const;
    std::vector<CloudStream> StreamsIn(const std::string& room) const;
    // Whether a callback runs on one of the SDK's callback threads (event or render) now.
    bool OnCallbackThread();

private:
    ZegoHub();

    hub::LayerLog log_;
    hub::Hub hub_;
    hub::CallbackThread render_;
    CallRecorder recorder_;
    std::unique_ptr<ICloud> cloud_;  // in-process, or at the hub server
    ZegoClient client_;
    ScreenCapturer screen_;
    mutable std::mutex mutex_;  // guards players_ and peers_
    std::array<std::unique_ptr<ZegoMediaPlayer>, ZEGO::MEDIAPLAYER::kMediaPlayerCount> players_;
    std::vector<std::shared_ptr<ZegoPeer>> peers_;
};

}  // namespace zego
