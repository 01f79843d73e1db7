// The in-process hub behind the VKL::AVCORE calls: media-server rooms keyed by the server text and the room number,
// the process's own client and the test controls that let one test play the media server and the other parties.
//
// The calls bind the process's own client (AvCoreClient). Tests add peers (AvCorePeer) that log in to rooms, publish,
// play and send live messages, and read what reached them. Every call is recorded by name with its arguments as
// texts; ScriptReturn makes the next call of a name return a code (no effect, no report); ScriptCompletion makes the
// next accepted LoginRoom, LogoutRoom, StartPublishExternal or StartPlay report a code (a non-zero code: the call had
// no effect); Hold keeps those reports back until Release. Sign-ins, rooms and delivery are the hub core's router
// (hub/IRouter.h); scripts, holds and records its test controls (hub/TestControls.h). When the process is given a hub
// server's address (VKLIVE_HUB), rooms and delivery are the server's, shared with the other processes there (a
// process's identities carry its process id); scripts, holds and records stay in the process, and Reset forgets this
// process's part only.
//
// Threads: every method is safe from any thread. Reports of the own client run on the hub's callback thread; Drain and
// Reset must not be called from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCoreClient.h"
#include "hub/Hub.h"
#include "hub/HubTypes.h"

namespace avcore {

class AvCorePeer;

// One call of a dump hook: the hook's name, the name it was given and its values; `bytes` is a copy of the data
// (I420: width x height x 3 / 2 bytes; bitmaps: width x height x bits / 8; PCM: the length).
struct DumpRecord {
    std::string hook;
    std::string name;
    int sourceKind = 0;
    int stage = -1;  // -1 where the hook takes none
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::string bytes;
};

class AvCoreHub {
public:
    using DumpRecorder = std::function<void(const DumpRecord&)>;

    static AvCoreHub& Instance();
    ~AvCoreHub();

    // ---- test controls ----
    // Waits for queued reports, then forgets everything: the own client uninitialised with no callbacks, peers
    // detached (their calls fail with kErrNotInitialised), rooms, scripts, holds (held reports are dropped uncalled),
    // records and the dump recorder.
    void Reset();
    void ScriptReturn(const std::string& call, int value);
    void ScriptCompletion(const std::string& call, int code);
    void Hold(const std::string& call = {});
    void Release(const std::string& call = {});
    size_t HeldCount() const;
    std::vector<hub::Call> Calls() const;
    std::vector<hub::Call> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Waits until every queued report of the own client has run (held ones excepted).
    bool Drain(uint64_t realTimeoutMs = 30'000);
    // The identities in the media room of that server text and number, in identity order (the own client's is
    // Client().Identifier(), a peer's "avcore:<pid>:peer:<name>").
    std::vector<std::string> RoomMembers(const std::string& servers, uint32_t roomId) const;
    // A new peer; `name` makes its identity unique in the hub.
    std::shared_ptr<AvCorePeer> AddPeer(const std::string& name);
    // Reports raised as the library would raise them.
    void InjectDisconnect(int reason);
    void InjectVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width, uint32_t height);
    void InjectCaptureVideoSizeChanged(uint32_t streamId, uint32_t fps, uint32_t bps, uint32_t width, uint32_t height);
    void InjectPreviewData(uint32_t deviceId, int value1, int value2);
    // GetAVgetQosQuality of that stream answers these figures (frame rate, kbit/s) from now on, until Reset.
    void ScriptQos(uint32_t streamId, int fps, int kbps);
    // The dump hooks hand their calls to `recorder` (null: they do nothing).
    void SetDumpRecorder(DumpRecorder recorder);
    // Whether the own client's callback thread runs (it starts with the first report and UnInit stops it).
    bool CallbackThreadRunning();

    AvCoreClient& Client() { return client_; }

    // ---- for the dump hooks ----
    // Hands the record `make` builds to the recorder; without a recorder `make` is not called.
    void Dump(const std::function<DumpRecord()>& make);

private:
    AvCoreHub();

    hub::Hub hub_;
    AvCoreClient client_;
    mutable std::mutex mutex_;  // guards peers_ and recorder_
    std::vector<std::shared_ptr<AvCorePeer>> peers_;
    DumpRecorder recorder_;
};

}  // namespace avcore
