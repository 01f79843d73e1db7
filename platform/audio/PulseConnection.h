// One connection to a PulseAudio server (PipeWire's included) on a threaded main loop of its own: the server's
// sources and sinks kept up to date from its subscription, their defaults, volumes and mutes, and the watchers told
// of endpoints added and removed. The streams of dshow/audio attach to it (audio/PulseStream.h).
//
// Every request that waits for the server's answer waits at most its time limit on the clock layer. Monitor sources
// are no capture endpoints: they are their sinks' loopbacks.
//
// Threads: every public method is safe from any thread but the connection's own (the server's callbacks run there,
// and so do the watchers, which must not call back into the connection). The last reference must not be dropped on
// the connection's thread.
#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "win/Clock.h"

namespace audio {

struct ServerEndpoint {
    std::string id;    // the server's name of the source or sink
    std::string name;  // its description (UTF-8)
    DataFlow flow = DataFlow::Capture;
    MixFormat mix;
    std::string monitor;  // render endpoints: the source that carries what the sink plays
    uint32_t index = 0;
    int volume = 100;  // percent of the normal volume
    bool muted = false;
};

class PulseConnection {
public:
    using Watcher = std::function<void(const ServerEndpoint& endpoint, bool added)>;

    // Connects to `address` (empty: the server the environment names, else the user's) within `limitMs`; null, with
    // the server's error text, when it cannot.
    static std::shared_ptr<PulseConnection> Connect(const std::string& address, uint64_t limitMs, std::string* error);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // False once the server went away.
    bool Alive() const;
    std::vector<ServerEndpoint> Endpoints() const;
    std::optional<ServerEndpoint> Find(const std::string& id) const;
    // The server's default source or sink, when it has one.
    std::optional<ServerEndpoint> Default(DataFlow flow) const;
    // Percent of the normal volume on every channel; false when the server refused or did not answer in time.
    bool SetVolume(const std::string& id, int percent);
    bool SetMute(const std::string& id, bool mute);

    void SetWatcher(Watcher watcher);

    // For the streams: the main loop's lock (held while calling the server) and the context.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };
    pa_context* Context() const { return context_; }
    uint64_t LimitMs() const { return limitMs_; }

private:
    explicit PulseConnection(uint64_t limitMs);

    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void OnServer(pa_context* context, const pa_server_info* info, void* self);
    static void OnSink(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSource(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void OnDone(pa_context* context, int success, void* done);

    // One answer of the first listing has come.
    void ListAnswered();
    // Waits (on the clock layer, at most the limit) until `ready` holds; answers it.
    bool WaitFor(const std::function<bool()>& ready);
    // On the connection's thread: records an endpoint and tells the watcher of a new one.
    void Upsert(ServerEndpoint endpoint);
    void Remove(DataFlow flow, uint32_t index);
    void Tell(const ServerEndpoint& endpoint, bool added);
    // Makes a request answered with a success flag and waits for the answer: false when refused or not answered in
    // time (the request is then cancelled).
    using Maker = std::function<pa_operation*(pa_context*, pa_context_success_cb_t, void*)>;
    bool Request(const Maker& make);
    // Applies a change the server accepted to the kept record, before its own notice comes.
    void Note(const ServerEndpoint& endpoint, const std::function<void(ServerEndpoint&)>& change);

    const uint64_t limitMs_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;

    mutable std::mutex mutex_;
    win::TimedCondition changed_;
    pa_context_state_t state_ = PA_CONTEXT_UNCONNECTED;
    int listsPending_ = 0;  // the first listing's answers still to come
    std::map<std::pair<DataFlow, uint32_t>, ServerEndpoint> endpoints_;
    std::string defaultSource_;
    std::string defaultSink_;
    Watcher watcher_;
};

}  // namespace audio
