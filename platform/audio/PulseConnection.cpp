// A PulseAudio connection: the server's endpoints, defaults and volumes kept from its subscription.
#include "audio/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <bit>

namespace audio {

namespace {

// Keeps a copy of a PulseAudio server's sinks and sources that callers can read without asking the
// server. Connect starts the main loop, waits for the context to be ready, subscribes and waits
// for the first listings; after that, events on the loop's thread re-read or erase single entries.
// Two locks are in play: the main loop's guards calls into the library, mutex_ guards the kept
// state. The callbacks take mutex_ with the loop's lock already held, so code holding mutex_ must
// not take the loop's lock, or both threads block.
constexpr char kClientName[] = "vklive";
constexpr char kNoAnswer[] = "the sound server did not answer in time";
constexpr char kNoLoop[] = "no main loop for the sound server";

// A request's answer, waited for by the caller that made it.
struct Pending {
    // Lets OnDone reach the mutex and the condition, as the library hands back a single pointer.
    PulseConnection* connection = nullptr;
    // Both flags are guarded by the connection's mutex_.
    bool finished = false;
    bool ok = false;
};

// The speaker bits of the mix format's channel mask, by server channel position.
uint32_t SpeakerBit(pa_channel_position_t position) {
    switch (position) {
        case PA_CHANNEL_POSITION_MONO:
        case PA_CHANNEL_POSITION_FRONT_CENTER:
            return 0x4;
        case PA_CHANNEL_POSITION_FRONT_LEFT:
            return 0x1;
        case PA_CHANNEL_POSITION_FRONT_RIGHT:
            return 0x2;
        case PA_CHANNEL_POSITION_LFE:
            return 0x8;
        case PA_CHANNEL_POSITION_REAR_LEFT:
            return 0x10;
        case PA_CHANNEL_POSITION_REAR_RIGHT:
            return 0x20;
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
            return 0x40;
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
            return 0x80;
        case PA_CHANNEL_POSITION_REAR_CENTER:
            return 0x100;
        case PA_CHANNEL_POSITION_SIDE_LEFT:
            return 0x200;
        case PA_CHANNEL_POSITION_SIDE_RIGHT:
            return 0x400;
        default:
            return 0;
    }
}

MixFormat MixOf(const pa_sample_spec& spec, const pa_channel_map& map) {
    MixFormat mix;
    mix.channels = spec.channels;
    mix.sampleRate = spec.rate;
    mix.extensible = true;
    uint32_t mask = 0;
    // Front left and front right give 0x1 | 0x2 = 0x3, two bits for two channels, so the mask is
    // kept. Two channels both marked mono give 0x4, one bit for two channels, so it becomes 0.
    for (uint8_t channel = 0; channel < map.channels; ++channel) mask |= SpeakerBit(map.map[channel]);
    // A layout the mask cannot say (unknown or repeated positions) is left to the channel count.
    mix.channelMask = std::popcount(mask) == spec.channels ? mask : 0;
    return mix;
}

int Percent(const pa_cvolume& volume) {
    // Averages the channels and rounds to the nearest percent. SetVolume turns 49 into 65536 * 49
    // / 100 = 32112; here (3211200 + 32768) / 65536 gives 49 again, where cutting off would give
    // 48.
    return static_cast<int>((uint64_t{pa_cvolume_avg(&volume)} * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A source's or sink's record (their infos share these fields).
template <class Info>
ServerEndpoint EndpointOf(const Info& info, DataFlow flow) {
    ServerEndpoint endpoint;
    endpoint.id = Text(info.name);
    endpoint.name = info.description != nullptr ? info.description : endpoint.id;
    endpoint.flow = flow;
    endpoint.mix = MixOf(info.sample_spec, info.channel_map);
    endpoint.index = info.index;
    endpoint.volume = Percent(info.volume);
    endpoint.muted = info.mute != 0;
    return endpoint;
}

}  // namespace

PulseConnection::PulseConnection(uint64_t limitMs) : limitMs_(limitMs) {}

PulseConnection::~PulseConnection() {
    // Connect drops a half-built object on its early returns, so either pointer can still be null
    // here.
    if (loop_ == nullptr) return;
    if (context_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
        // The callbacks come off first, because disconnecting changes the state and would call
        // OnState on an object being destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
    }
    // Stopped with the lock released: stopping joins the loop's thread, which needs that lock to
    // finish.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

PulseConnection::Lock::Lock(const PulseConnection& connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

std::shared_ptr<PulseConnection> PulseConnection::Connect(const std::string& address, uint64_t limitMs,
                                                          std::string* error) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection(limitMs));
    PulseConnection* self = connection.get();
    self->loop_ = pa_threaded_mainloop_new();
    if (self->loop_ == nullptr) {
        *error = kNoLoop;
        return nullptr;
    }
    self->context_ = pa_context_new(pa_threaded_mainloop_get_api(self->loop_), kClientName);
    if (self->context_ == nullptr) {
        *error = kNoLoop;
        return nullptr;
    }
    // The loop is not running yet, so this needs no lock, and no state change can be missed.
    pa_context_set_state_callback(self->context_, &PulseConnection::OnState, self);
    if (pa_context_connect(self->context_, address.empty() ? nullptr : address.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0 ||
        pa_threaded_mainloop_start(self->loop_) < 0) {
        *error = pa_strerror(pa_context_errno(self->context_));
        return nullptr;
    }
    // OnState sets state_ on the loop's thread and wakes this wait. The two end states count as
    // settled, so a refused connection is reported at once and not after the limit.
    const bool settled = self->WaitFor([self] {
        return self->state_ == PA_CONTEXT_READY || self->state_ == PA_CONTEXT_FAILED ||
               self->state_ == PA_CONTEXT_TERMINATED;
    });
    if (!settled || !self->Alive()) {
        // Reading the context's error needs the loop's lock. It is released before `connection`
        // goes out of scope, as the destructor must stop the loop without it.
        Lock lock(*self);
        *error = settled ? pa_strerror(pa_context_errno(self->context_)) : kNoAnswer;
        return nullptr;
    }
    {
        // Held over all the requests, so no answer can run until the last one has been made.
        Lock lock(*self);
        {
            std::lock_guard<std::mutex> guard(self->mutex_);
            // One each for the server info, the sinks and the sources. The subscription has no
            // callback and is not counted.
            self->listsPending_ = 3;
        }
        pa_context_set_subscribe_callback(self->context_, &PulseConnection::OnEvent, self);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                              PA_SUBSCRIPTION_MASK_SERVER);
        // A braced list is evaluated left to right, so the subscription goes out first and a
        // change made during the listings still raises an event.
        for (pa_operation* operation :
             {pa_context_subscribe(self->context_, mask, nullptr, nullptr),
              pa_context_get_server_info(self->context_, &PulseConnection::OnServer, self),
              pa_context_get_sink_info_list(self->context_, &PulseConnection::OnSink, self),
              pa_context_get_source_info_list(self->context_, &PulseConnection::OnSource, self)}) {
            // Gives up our reference only; the request itself goes on.
            if (operation != nullptr) pa_operation_unref(operation);
        }
    }
    // Losing the server ends this wait too, hence the second look at Alive: a connection with a
    // partial list is not handed out.
    if (!self->WaitFor([self] { return self->listsPending_ == 0 || self->state_ != PA_CONTEXT_READY; }) ||
        !self->Alive()) {
        *error = kNoAnswer;
        return nullptr;
    }
    return connection;
}

// Call it without the loop's lock: the callbacks that make `ready` true run under that lock and
// could not come. `ready` must not lock mutex_, which is already held here, so the lambdas read
// state_ and not Alive().
bool PulseConnection::WaitFor(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.WaitFor(lock, limitMs_, ready);
}

bool PulseConnection::Alive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == PA_CONTEXT_READY;
}

void PulseConnection::OnState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Collected under mutex_ and told after its release, since Tell locks mutex_ itself and a
    // std::mutex cannot be locked twice by one thread.
    std::vector<ServerEndpoint> gone;
    {
        std::lock_guard<std::mutex> lock(connection->mutex_);
        const bool wasReady = connection->state_ == PA_CONTEXT_READY;
        connection->state_ = state;
        if (wasReady && state != PA_CONTEXT_READY) {
            // The server went away: every endpoint with it.
            for (auto& [key, endpoint] : connection->endpoints_) gone.push_back(std::move(endpoint));
            connection->endpoints_.clear();
        }
    }
    connection->changed_.NotifyAll();
    for (const ServerEndpoint& endpoint : gone) connection->Tell(endpoint, false);
}

void PulseConnection::OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* operation = nullptr;
    // A server event concerns no single endpoint; it may mean new defaults, so those are read
    // again.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        operation = pa_context_get_server_info(context, &PulseConnection::OnServer, self);
    } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // The subscription covers sinks, sources and the server, so what is no sink here is a
        // source. A monitor source was not recorded, so Remove finds nothing and tells nobody.
        connection->Remove(facility == PA_SUBSCRIPTION_EVENT_SINK ? DataFlow::Render : DataFlow::Capture, index);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        // New and changed endpoints are both read afresh; Upsert tells them apart by whether the
        // key is known.
        operation = pa_context_get_sink_info_by_index(context, index, &PulseConnection::OnSink, self);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        operation = pa_context_get_source_info_by_index(context, index, &PulseConnection::OnSource, self);
    }
    if (operation != nullptr) pa_operation_unref(operation);
}

// The answers of the first listing come before any answer to an event's request (a connection answers in order),
// so the first answers of each kind are the ones the listing waits for.
void PulseConnection::ListAnswered() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Answers to later events come through here as well, so the count stops at 0, the value
        // Connect waits for.
        if (listsPending_ > 0) --listsPending_;
    }
    changed_.NotifyAll();
}

void PulseConnection::OnServer(pa_context*, const pa_server_info* info, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    // Null means the request failed: the old defaults stay, but the answer is still counted so
    // that Connect does not wait for it.
    if (info != nullptr) {
        std::lock_guard<std::mutex> lock(connection->mutex_);
        connection->defaultSource_ = Text(info->default_source_name);
        connection->defaultSink_ = Text(info->default_sink_name);
    }
    connection->ListAnswered();
}

void PulseConnection::OnSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    // A listing calls this for each sink and then once more with `eol` set, negative on an error.
    // That last call alone counts as the answer.
    if (eol != 0 || info == nullptr) {
        connection->ListAnswered();
        return;
    }
    ServerEndpoint endpoint = EndpointOf(*info, DataFlow::Render);
    endpoint.monitor = Text(info->monitor_source_name);
    connection->Upsert(std::move(endpoint));
}

void PulseConnection::OnSource(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (eol != 0 || info == nullptr) {
        connection->ListAnswered();
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;  // a sink's loopback
    connection->Upsert(EndpointOf(*info, DataFlow::Capture));
}

void PulseConnection::Upsert(ServerEndpoint endpoint) {
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto key = std::make_pair(endpoint.flow, endpoint.index);
        // Looked up before the write, because operator[] creates the entry. A change to a known
        // endpoint replaces its record without telling the watcher.
        added = endpoints_.count(key) == 0;
        endpoints_[key] = endpoint;
    }
    changed_.NotifyAll();
    if (added) Tell(endpoint, true);
}

void PulseConnection::Remove(DataFlow flow, uint32_t index) {
    std::optional<ServerEndpoint> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = endpoints_.find({flow, index});
        if (it == endpoints_.end()) return;
        // Moved out before the erase, as the watcher gets the whole record once mutex_ is
        // released.
        removed = std::move(it->second);
        endpoints_.erase(it);
    }
    changed_.NotifyAll();
    Tell(*removed, false);
}

void PulseConnection::Tell(const ServerEndpoint& endpoint, bool added) {
    Watcher watcher;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the watcher runs without mutex_. A watcher replaced through SetWatcher
        // may therefore still finish a call already under way.
        watcher = watcher_;
    }
    if (watcher) watcher(endpoint, added);
}

void PulseConnection::SetWatcher(Watcher watcher) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Endpoints already kept are not told to the new watcher; the caller gets those from
    // Endpoints().
    watcher_ = std::move(watcher);
}

std::vector<ServerEndpoint> PulseConnection::Endpoints() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ServerEndpoint> endpoints;
    // By flow, then in the order the server made them.
    for (const auto& [key, endpoint] : endpoints_) endpoints.push_back(endpoint);
    return endpoints;
}

std::optional<ServerEndpoint> PulseConnection::Find(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is keyed by flow and index, so an id needs a walk; sinks and sources are searched
    // alike and the first match wins.
    for (const auto& [key, endpoint] : endpoints_) {
        if (endpoint.id == id) return endpoint;
    }
    return std::nullopt;
}

std::optional<ServerEndpoint> PulseConnection::Default(DataFlow flow) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string& id = flow == DataFlow::Capture ? defaultSource_ : defaultSink_;
    for (const auto& [key, endpoint] : endpoints_) {
        // A default source that is some sink's monitor was skipped by OnSource, so it matches
        // nothing and the answer is nullopt.
        if (endpoint.flow == flow && endpoint.id == id) return endpoint;
    }
    return std::nullopt;
}

void PulseConnection::OnDone(pa_context*, int success, void* done) {
    // Points into the stack frame of Request, which does not return until the answer has run or
    // can no longer come.
    auto* pending = static_cast<Pending*>(done);
    PulseConnection* connection = pending->connection;
    {
        std::lock_guard<std::mutex> lock(connection->mutex_);
        pending->finished = true;
        pending->ok = success != 0;
    }
    connection->changed_.NotifyAll();
}

bool PulseConnection::Request(const Maker& make) {
    // The caller must hold neither lock: Alive takes mutex_, and the answer cannot run while
    // another thread keeps the loop's lock.
    if (!Alive()) return false;
    Pending pending{this};
    pa_operation* operation = nullptr;
    {
        Lock lock(*this);
        operation = make(context_, &PulseConnection::OnDone, &pending);
    }
    // Refused on the spot, so no answer will come to write into `pending`.
    if (operation == nullptr) return false;
    const bool answered = WaitFor([&pending] { return pending.finished; });
    {
        // Answers run under the main loop's lock: once it is held, none is running, and a cancelled request's answer
        // never comes.
        Lock lock(*this);
        if (!answered) pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer that arrives after the wait gave up still counts as a failure, and the kept record
    // is then left to the server's own event.
    return answered && pending.ok;
}

void PulseConnection::Note(const ServerEndpoint& endpoint, const std::function<void(ServerEndpoint&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = endpoints_.find({endpoint.flow, endpoint.index});
    // The endpoint may have been removed during the request; find, unlike operator[], does not
    // bring it back as an empty record.
    if (it != endpoints_.end()) change(it->second);
}

bool PulseConnection::SetVolume(const std::string& id, int percent) {
    const std::optional<ServerEndpoint> endpoint = Find(id);
    // There is no upper bound: 150 percent gives 98304, above the normal 65536.
    if (!endpoint || percent < 0) return false;
    pa_cvolume volume;
    // Every channel gets the same value, so a balance between them is lost. The product is taken
    // in 64 bits because 65536 * percent can exceed 32.
    pa_cvolume_set(&volume, endpoint->mix.channels,
                   static_cast<pa_volume_t>(uint64_t{PA_VOLUME_NORM} * static_cast<uint64_t>(percent) / 100));
    const bool render = endpoint->flow == DataFlow::Render;
    const uint32_t index = endpoint->index;
    // Capturing by reference is enough, as Request runs the lambda before it returns.
    const bool done = Request([&](pa_context* context, pa_context_success_cb_t answer, void* data) {
        return render ? pa_context_set_sink_volume_by_index(context, index, &volume, answer, data)
                      : pa_context_set_source_volume_by_index(context, index, &volume, answer, data);
    });
    if (done) Note(*endpoint, [percent](ServerEndpoint& kept) { kept.volume = percent; });
    return done;
}

bool PulseConnection::SetMute(const std::string& id, bool mute) {
    const std::optional<ServerEndpoint> endpoint = Find(id);
    if (!endpoint) return false;
    // The id may name a sink or a source; the flow found with it picks the server call.
    const bool render = endpoint->flow == DataFlow::Render;
    const uint32_t index = endpoint->index;
    const bool done = Request([&](pa_context* context, pa_context_success_cb_t answer, void* data) {
        return render ? pa_context_set_sink_mute_by_index(context, index, mute ? 1 : 0, answer, data)
                      : pa_context_set_source_mute_by_index(context, index, mute ? 1 : 0, answer, data);
    });
    if (done) Note(*endpoint, [mute](ServerEndpoint& kept) { kept.muted = mute; });
    return done;
}

}  // namespace audio
