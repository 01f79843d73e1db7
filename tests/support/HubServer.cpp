// The loopback hub server: connections, the layers' routers and services, and each process's queue of pushes.
#include "support/HubServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "hub/Credentials.h"
#include "hub/IServiceConnection.h"
#include "hub/Party.h"
#include "hub/Wire.h"
#include "win/Clock.h"

namespace vktest {
namespace {

namespace wire = hub::wire;
using wire::Kind;

// Put before a line only when it goes to standard error; a log callback in the options gets the
// line without it.
constexpr char kLogPrefix[] = "hub_server: ";
// Written into Address(). It must name the same interface that Start binds, INADDR_LOOPBACK.
constexpr char kHost[] = "127.0.0.1";
constexpr char kNotARequest[] = "not a request";
constexpr char kNoParty[] = "no party named";
constexpr char kNoService[] = "the layer has no service";
constexpr char kNoLayer[] = "no more layers are made";
constexpr char kNotControl[] = "only the test-control connection may ask this";
constexpr char kNoIdentifier[] = "a sign-in without an identifier";
constexpr char kSignInRefused[] = "a sign-in without the platform's signature for its identifier";
constexpr char kTooManyParties[] = "more parties than a connection may have";
constexpr char kTooManyRooms[] = "more rooms joined than a connection may have";
constexpr char kTooFast[] = "sends faster than the layer takes";
constexpr int kBacklog = 64;

// What one connection may make the server hold, beyond the frame limits of hub/Wire.h and the queue of the options.
constexpr size_t kMaxLayers = 16;                // layers are made on their first use, by any connection
// Counts the parties held now: kDetach gives a place back, and a party already known is still
// found when the limit is reached.
constexpr size_t kMaxPartiesPerConnection = 64;  // the parties of one process, over every layer
constexpr size_t kMaxRoomsPerConnection = 256;   // rooms the parties of one process have joined at once

// A party's allowance of sends: a bucket of `burst` sends that fills at `rate` per second of the clock layer.
class SendAllowance {
public:
    // Takes one send from the bucket, or answers false and takes nothing. A burst below 1 lets no
    // send through, since the bucket is capped at it, so a layer that sets a rate must set a burst
    // too.
    bool Take(double rate, double burst) {
        const uint64_t now = win::NowMs();
        // The first call only fills the bucket; there is no earlier time to measure from.
        if (!started_) {
            started_ = true;
            tokens_ = burst;
        } else {
            // With rate 10 and burst 5, five sends in one millisecond pass and the sixth finds 0
            // tokens; 100 ms later 10 * 100 / 1000 adds 1.0 and one more passes. A long pause adds
            // no more than the burst.
            tokens_ = std::min(burst, tokens_ + rate * static_cast<double>(now - lastMs_) / 1000.0);
        }
        // Moved on for a refused send as well: its share of the time is already in tokens_, and
        // keeping the old time would count it twice.
        lastMs_ = now;
        if (tokens_ < 1.0) {
            return false;
        }
        tokens_ -= 1.0;
        return true;
    }

private:
    bool started_ = false;
    double tokens_ = 0;
    uint64_t lastMs_ = 0;
};

Json::Value Header() { return Json::Value(Json::objectValue); }

// Whether a count that grew by `added` to `total` passed 1, 10, 100, ...: the drops worth a log line.
bool PassedPowerOfTen(uint64_t total, uint64_t added) {
    // Looks for a mark that lies above the old count and not above the new one. From 9 to 12
    // (added 3) passes 10, so true; from 11 to 12 passes nothing, so false. Taking `added` into
    // account matters because one push can drop several frames and step over a mark.
    for (uint64_t mark = 1; mark <= total && mark != 0; mark *= 10) {
        if (total - added < mark) {
            return true;
        }
    }
    return false;
}

}  // namespace

// One connected process: its reading thread acts on its requests; its writing thread sends what is queued for it.
class HubServer::Connection {
public:
    // Takes over `fd`, which the destructor closes. The threads use both the descriptor and this
    // object, so Join must have returned before the object is destroyed.
    Connection(HubServer& server, uint64_t id, int fd) : server_(server), id_(id), fd_(fd) {}
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Called once, after the object is in the server's list; both threads hold `this`.
    void Start() {
        reader_ = std::thread([this] { Read(); });
        writer_ = std::thread([this] { Write(); });
    }
    // Ends the connection: its reading thread parts the process and ends.
    void Shutdown() { ::shutdown(fd_, SHUT_RDWR); }
    // Set by the reading thread after Part, so a connection that has ended has no party left in a
    // router and may be freed once joined.
    bool Ended() const { return ended_; }
    void Join() {
        reader_.join();
        writer_.join();
    }

    // Queues a frame for the process (see HubServer.h for what is dropped).
    void Push(const std::string& layer, Kind kind, const Json::Value& header, std::string bytes, bool droppable);

private:
    // A party of this process, as one layer's router knows it.
    class RemoteParty : public hub::Party {
    public:
        RemoteParty(Connection& connection, std::string layer, Layer& routes, uint64_t id)
            : connection_(connection), layer_(std::move(layer)), routes_(routes), id_(id) {}

        // The layer outlives the party: layers are not removed while the server lives, so the
        // reference needs no lock.
        Layer& Routes() { return routes_; }
        SendAllowance& Sends() { return sends_; }

        // Called by the router, perhaps for a message another process sent. It goes to Push, which
        // takes outMutex_ and not partiesMutex_; taking partiesMutex_ here would turn round the
        // lock order stated at that mutex.
        void OnMessage(const hub::Message& message) override {
            Json::Value header = Addressed();
            header[wire::kRoom] = message.room;
            header[wire::kFrom] = message.from;
            if (message.droppable) {
                header[wire::kDrop] = true;
            }
            connection_.Push(layer_, Kind::kMessage, header, message.payload, message.droppable);
        }
        void OnRoomEvent(const hub::RoomEvent& event) override {
            Json::Value header = Addressed();
            header[wire::kEvent] = event.kind == hub::RoomEvent::Kind::kJoined ? wire::kJoined : wire::kLeft;
            header[wire::kRoom] = event.room;
            header[wire::kMember] = event.member;
            header[wire::kCount] = static_cast<Json::UInt64>(event.memberCount);
            connection_.Push(layer_, Kind::kRoomEvent, header, {}, false);
        }
        void OnKicked() override { connection_.Push(layer_, Kind::kKicked, Addressed(), {}, false); }

    private:
        // The header every push to a party starts from: the party's number, by which the process
        // tells its parties in one layer apart.
        Json::Value Addressed() const {
            Json::Value header = Header();
            header[wire::kParty] = static_cast<Json::UInt64>(id_);
            return header;
        }

        Connection& connection_;
        const std::string layer_;
        Layer& routes_;
        const uint64_t id_;
        SendAllowance sends_;  // the reading thread's only
    };

    // The process as one layer's service sees it.
    class ServiceView : public hub::IServiceConnection {
    public:
        ServiceView(Connection& connection, std::string layer) : connection_(connection), layer_(std::move(layer)) {}

        uint64_t Id() const override { return connection_.id_; }
        void Push(const Json::Value& header, std::string bytes, bool droppable) override {
            connection_.Push(layer_, Kind::kServicePush, header, std::move(bytes), droppable);
        }
        // Takes partiesMutex_ of the connection, so nothing may call it with that lock held.
        bool SignedInAs(const std::string& identifier) const override {
            return connection_.SignedInAs(layer_, identifier);
        }

    private:
        Connection& connection_;
        const std::string layer_;
    };

    // A frame waiting to be written: its encoded head and its payload. Size() counts both, and the
    // queue limits are measured with it.
    struct Out {
        std::string head;
        std::string bytes;
        bool droppable = false;
        // Must give the same number when the item is queued and when it is taken out, or the byte
        // counts drift; so an item is not changed while it waits.
        size_t Size() const { return head.size() + bytes.size(); }
    };

    void Read();
    void Write();
    // Acts on one request and answers it.
    void Handle(const wire::Frame& frame);
    // A router request's answer; `reply` gets the router's result and what else the request answers.
    void Route(const wire::Frame& frame, Layer& layer, Json::Value& reply);
    // A party's request: its checks and the router's result.
    void RoutePartyRequest(const wire::Frame& frame, Layer& layer, RemoteParty& party, Json::Value& reply);
    // Answers kRefused with `why`, counting it (logged at 1, 10, 100, ... refusals).
    void Refuse(Json::Value& reply, const std::string& why);
    // The process has gone: its services' state ends, then its parties leave their rooms and are forgotten.
    void Part();
    // The party of that number, made on its first request; null for 0 or past the parties' limit (`why` says which).
    RemoteParty* PartyOf(const std::string& layer, Layer& routes, uint64_t id, const char** why);
    ServiceView& ViewOf(const std::string& layer);
    bool SignedInAs(const std::string& layer, const std::string& identifier) const;
    std::string Name() const {
        return "connection " + std::to_string(id_) + " (pid " + std::to_string(pid_.load()) + ")";
    }

    HubServer& server_;
    const uint64_t id_;
    const int fd_;
    // Stays 0 in the log until the hello arrives. Atomic because Name() is also called from other
    // connections' threads when they push here.
    std::atomic<int64_t> pid_{0};
    std::atomic<bool> control_{false};  // the hello showed the control proof
    std::atomic<bool> ended_{false};
    std::atomic<uint64_t> refused_{0};
    std::thread reader_;
    std::thread writer_;

    std::mutex outMutex_;  // guards what is queued for the process
    std::condition_variable outWake_;
    // In sending order, droppable frames and the rest mixed; dropping takes frames out of the
    // middle and leaves the order of the others as it was.
    std::deque<Out> out_;
    // The sum of Size() over the droppable items in out_. It and queuedBytes_ change together with
    // out_, under outMutex_.
    size_t droppableBytes_ = 0;
    size_t queuedBytes_ = 0;  // the rest
    // Set once by the reading thread when the process has parted: the writing thread ends and
    // later pushes are ignored.
    bool closing_ = false;
    // Set when the queue overflowed or a write failed: later pushes are ignored while the reading
    // thread is still on its way to parting.
    bool broken_ = false;
    uint64_t dropped_ = 0;

    mutable std::mutex partiesMutex_;  // guards parties_ and views_; taken before a router's lock, never after
    std::map<std::pair<std::string, uint64_t>, std::unique_ptr<RemoteParty>> parties_;
    std::map<std::string, std::unique_ptr<ServiceView>> views_;
    // The reading thread's only: the identifiers its parties signed in with, and the rooms they joined.
    std::set<std::pair<std::string, std::string>> signedAs_;           // (layer, identifier)
    // Only kLeave takes an entry out; a party that signs out or detaches without leaving keeps its
    // rooms in the count.
    std::set<std::tuple<std::string, uint64_t, std::string>> joined_;  // (layer, party, room)
};

// Runs on whichever thread caused the push, often another connection's reading thread, so it only
// queues and does not wait for the socket. Under the lock it decides between queueing, dropping
// older video and giving the process up; logging and shutting the socket come after the lock is
// let go.
void HubServer::Connection::Push(const std::string& layer, Kind kind, const Json::Value& header, std::string bytes,
                                 bool droppable) {
    std::string head = wire::EncodeHead(layer, kind, header, bytes.size());
    // An empty head is the encoder's refusal. The frame is left out and the connection goes on.
    if (head.empty()) {
        server_.Log(Name() + ": a frame too large to send was left out");
        return;
    }
    Out item{std::move(head), std::move(bytes), droppable};
    uint64_t droppedNow = 0;
    uint64_t droppedInAll = 0;
    // The size that would have been queued when the limit is passed, else 0. A passed limit makes
    // it greater than 0, so it serves as the flag as well.
    size_t overflow = 0;
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (closing_ || broken_) {
            return;
        }
        // Filling the queue exactly is allowed. With the default 33554432 bytes and 33554000
        // queued, a frame of 432 bytes still fits and one of 433 ends the connection.
        if (!droppable && queuedBytes_ + item.Size() > server_.options_.queueBytes) {
            // A process that does not read: it is dropped before what waits for it fills the server.
            overflow = queuedBytes_ + item.Size();
            broken_ = true;
            out_.clear();
            droppableBytes_ = 0;
            queuedBytes_ = 0;
        } else if (!droppable) {
            queuedBytes_ += item.Size();
        }
        if (overflow != 0) {
            // Told below, outside the lock.
        } else if (droppable) {
            // With a limit of 100 and two frames of 40 queued, a new one of 30 makes 110: the
            // older 40 goes, 70 remain and one drop is counted.
            while (droppableBytes_ + item.Size() > server_.options_.frameQueueBytes) {
                auto oldest = std::find_if(out_.begin(), out_.end(), [](const Out& o) { return o.droppable; });
                // No droppable frame is left to give up, so the new one is larger than the whole
                // limit. It is queued all the same, alone of its sort, and the next droppable
                // frame may push it out.
                if (oldest == out_.end()) {
                    break;
                }
                droppableBytes_ -= oldest->Size();
                out_.erase(oldest);
                ++droppedNow;
            }
            droppableBytes_ += item.Size();
        }
        if (overflow == 0) {
            out_.push_back(std::move(item));
        }
        dropped_ += droppedNow;
        // Copied under the lock for the log line below, where dropped_ may no longer be read.
        droppedInAll = dropped_;
    }
    if (overflow != 0) {
        server_.Log(Name() + " does not read: " + std::to_string(overflow) + " bytes would be queued for it (limit " +
                    std::to_string(server_.options_.queueBytes) + "); connection closed");
        ::shutdown(fd_, SHUT_RDWR);  // the reading thread parts the process
        return;
    }
    // One wake is enough, as only the writing thread waits on this.
    outWake_.notify_one();
    if (droppedNow != 0) {
        // The server's total over all connections, an atomic of its own; the log line goes by this
        // connection's count.
        server_.dropped_ += droppedNow;
        if (PassedPowerOfTen(droppedInAll, droppedNow)) {
            server_.Log(Name() + " does not keep up: " + std::to_string(droppedInAll) + " video frames dropped");
        }
    }
}

// The reading thread's whole life: requests are handled one at a time until the stream ends,
// breaks or a request throws, and each of these ways out leads to the same parting below.
void HubServer::Connection::Read() {
    wire::FrameReader reader(fd_);
    for (;;) {
        wire::Frame frame;
        std::string error;
        const wire::FrameReader::Status status = reader.Next(frame, &error);
        if (status == wire::FrameReader::Status::kClosed) {
            break;
        }
        if (status == wire::FrameReader::Status::kBroken) {
            // While the server stops it shuts the sockets itself, so a broken read is expected
            // then and not logged.
            if (!server_.stopping_) {
                server_.Log(Name() + ": " + error + "; connection closed");
            }
            break;
        }
        // An exception that left the thread's function would end the whole server program; caught
        // here it costs this connection alone.
        try {
            Handle(frame);
        } catch (const std::exception& e) {
            server_.Log(Name() + ": a request failed (" + e.what() + "); connection closed");
            break;
        }
    }
    // Before closing_ and ended_: the routers must have let go of the parties before the accepting
    // thread may join and free this object.
    Part();
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        // Set under the lock so that the writing thread cannot miss it between testing its
        // condition and going to sleep.
        closing_ = true;
    }
    outWake_.notify_all();
    // Set before Wake, so that the accepting thread, once woken, finds this connection ended and
    // reaps it.
    ended_ = true;
    server_.Wake();
}

// The writing thread's whole life. It holds outMutex_ only to take the next frame and writes
// without it, so a slow socket does not hold up the threads that push here.
void HubServer::Connection::Write() {
    for (;;) {
        Out item;
        {
            std::unique_lock<std::mutex> lock(outMutex_);
            outWake_.wait(lock, [this] { return closing_ || !out_.empty(); });
            if (closing_) {
                return;  // the process has gone: what is left has no one to reach
            }
            // From here the frame no longer counts towards the limits: they bound what waits, not
            // the one frame being written.
            item = std::move(out_.front());
            out_.pop_front();
            (item.droppable ? droppableBytes_ : queuedBytes_) -= item.Size();
        }
        // A failed write gives up the rest of the queue. Shutting the socket makes the reading
        // thread's read end, and that thread does the parting.
        if (!wire::WriteFrame(fd_, item.head, item.bytes)) {
            std::lock_guard<std::mutex> lock(outMutex_);
            broken_ = true;
            out_.clear();
            droppableBytes_ = 0;
            queuedBytes_ = 0;
            ::shutdown(fd_, SHUT_RDWR);  // the reading thread parts the process
            return;
        }
    }
}

// Builds one reply and queues it at the very end, after the pushes the request caused. So a
// process that gets a message through its own request finds it ahead of the answer.
void HubServer::Connection::Handle(const wire::Frame& frame) {
    Json::Value reply = Header();
    // Handed back as it came, so that the process can match the answer to its request.
    reply[wire::kSeq] = static_cast<Json::UInt64>(wire::IdOf(frame.header, wire::kSeq));
    switch (frame.kind) {
        case Kind::kHello: {
            pid_ = wire::IntOf(frame.header, wire::kPid);
            const std::string& key = server_.options_.key;
            // Decided anew at each hello: one without the right proof takes the control right away
            // again. With no key set, no proof is accepted.
            control_ =
                !key.empty() && hub::SameSecret(wire::TextOf(frame.header, wire::kControl), hub::ControlProof(key));
            server_.Log(Name() + (control_ ? ": connected as the test control" : ": connected"));
            break;
        }
        // Kinds the server sends and does not take; they are answered with an error and the
        // connection stays open.
        case Kind::kReply:
        case Kind::kMessage:
        case Kind::kRoomEvent:
        case Kind::kKicked:
        case Kind::kServicePush:
            reply[wire::kError] = kNotARequest;
            break;
        case Kind::kServiceCall: {
            Layer* layer = server_.LayerOf(frame.layer);
            if (layer == nullptr || !layer->service) {
                reply[wire::kError] = kNoService;
                break;
            }
            // ViewOf has released partiesMutex_ by the time the service runs, so the service may
            // ask SignedInAs during the call.
            Json::Value answer = layer->service->Call(ViewOf(frame.layer), frame.header, frame.bytes);
            // The service's answer replaces the whole reply, so the sequence number has to be
            // carried over first.
            answer[wire::kSeq] = reply[wire::kSeq];
            reply = std::move(answer);
            break;
        }
        // Everything else belongs to a router. A kind that Route and RoutePartyRequest do not know
        // either ends there as not a request.
        default: {
            Layer* layer = server_.LayerOf(frame.layer);
            if (layer == nullptr) {
                Refuse(reply, kNoLayer);
                break;
            }
            Route(frame, *layer, reply);
            break;
        }
    }
    Push(frame.layer, Kind::kReply, reply, {}, false);
}

// Works in three steps: the control-only kinds are checked, the kinds that concern no party are
// answered, and the rest go on with the party they name.
void HubServer::Connection::Route(const wire::Frame& frame, Layer& layer, Json::Value& reply) {
    hub::LocalRouter& router = layer.router;
    const Json::Value& h = frame.header;
    auto answer = [&](hub::Result result) { reply[wire::kResult] = static_cast<int>(result); };
    switch (frame.kind) {
        case Kind::kBroadcast:
        case Kind::kCreateRoom:
        case Kind::kRequireRooms:
            // The server's own side: the test controls' only.
            if (!control_) {
                Refuse(reply, kNotControl);
                return;
            }
            break;
        default:
            break;
    }
    switch (frame.kind) {
        case Kind::kBroadcast:
            answer(router.Broadcast(wire::TextOf(h, wire::kRoom), frame.bytes));
            return;
        case Kind::kCreateRoom:
            // No result is set here or for kRequireRooms: the reply with its sequence number alone
            // says that it was done.
            router.CreateRoom(wire::TextOf(h, wire::kRoom));
            return;
        case Kind::kRequireRooms:
            router.SetRequireExistingRooms(wire::BoolOf(h, wire::kRequire));
            return;
        case Kind::kMembers: {
            Json::Value members(Json::arrayValue);
            for (const std::string& member : router.Members(wire::TextOf(h, wire::kRoom))) {
                members.append(member);
            }
            reply[wire::kMembers] = std::move(members);
            return;
        }
        default:
            break;
    }
    const char* why = kNoParty;
    // May make the party, so whatever request comes first for a number introduces it; there is no
    // separate request for that.
    RemoteParty* party = PartyOf(frame.layer, layer, wire::IdOf(h, wire::kParty), &why);
    if (party == nullptr) {
        reply[wire::kError] = why;
        // Answered directly and not through Refuse, so it is not in the count of refused requests.
        answer(hub::Result::kNotSignedIn);
        return;
    }
    RoutePartyRequest(frame, layer, *party, reply);
}

// Runs on the reading thread, which alone uses signedAs_, joined_ and the party's allowance; they
// have no lock for that reason.
void HubServer::Connection::RoutePartyRequest(const wire::Frame& frame, Layer& layer, RemoteParty& party,
                                              Json::Value& reply) {
    hub::LocalRouter& router = layer.router;
    const Json::Value& h = frame.header;
    auto answer = [&](hub::Result result) { reply[wire::kResult] = static_cast<int>(result); };
    const uint64_t partyId = wire::IdOf(h, wire::kParty);
    switch (frame.kind) {
        case Kind::kSignIn: {
            const std::string identifier = wire::TextOf(h, wire::kIdentifier);
            if (identifier.empty()) {
                Refuse(reply, kNoIdentifier);
                return;
            }
            // The signature is worked out from the layer as well as the identifier, so the one for
            // a given identifier in "im" is not the one expected in "zego".
            if (layer.rules.checkSignIn &&
                !hub::SameSecret(wire::TextOf(h, wire::kCredential),
                                 hub::SignInSignature(server_.options_.key, frame.layer, identifier))) {
                Refuse(reply, std::string(kSignInRefused) + " (" + frame.layer + ", " + identifier + ")");
                return;
            }
            const hub::Result result = router.SignIn(party, identifier);
            // Kept even after a sign-out: Part goes through this set to take the identifier out of
            // rooms it still belongs to.
            if (result == hub::Result::kOk) {
                signedAs_.insert({frame.layer, identifier});
            }
            answer(result);
            return;
        }
        case Kind::kSignOut:
            answer(router.SignOut(party));
            return;
        case Kind::kStateOf: {
            const hub::PartyState state = router.StateOf(party);
            reply[wire::kIdentifier] = state.identifier;
            reply[wire::kSignedIn] = state.signedIn;
            reply[wire::kKickedState] = state.kicked;
            return;
        }
        case Kind::kDetach: {
            // The router lets go first; the object may be freed only when nothing there refers to
            // it.
            router.Detach(party);
            // Declared before the lock, so it is destroyed after the lock is released and the
            // party is not freed under partiesMutex_.
            std::unique_ptr<RemoteParty> gone;  // nothing calls it once the router has let go
            std::lock_guard<std::mutex> lock(partiesMutex_);
            // Always found: PartyOf has just returned this party, and only this thread takes
            // entries out. `party` must not be used after the erase.
            auto it = parties_.find({frame.layer, partyId});
            gone = std::move(it->second);
            parties_.erase(it);
            return;
        }
        case Kind::kJoin: {
            const std::string room = wire::TextOf(h, wire::kRoom);
            const auto key = std::make_tuple(frame.layer, partyId, room);
            // At 256 rooms a new one is refused, but joining a room already counted still goes to
            // the router, as it adds nothing to the set.
            if (joined_.count(key) == 0 && joined_.size() >= kMaxRoomsPerConnection) {
                Refuse(reply, kTooManyRooms);
                return;
            }
            const hub::Result result = router.Join(party, room);
            if (result == hub::Result::kOk) {
                joined_.insert(key);
            }
            answer(result);
            return;
        }
        case Kind::kLeave: {
            const std::string room = wire::TextOf(h, wire::kRoom);
            // Taken out whatever the router answers: a leave that fails must not keep a place in
            // the count.
            joined_.erase(std::make_tuple(frame.layer, partyId, room));
            answer(router.Leave(party, room));
            return;
        }
        case Kind::kSendToRoom:
        case Kind::kSendToParty: {
            const LayerRules& rules = layer.rules;
            // A rate of 0 means no limit. The identifier is the one the router has for the party,
            // not one the request names.
            const bool limited =
                rules.sendsPerSecond > 0 && rules.unlimited.count(router.StateOf(party).identifier) == 0;
            // Before the payload check, so a payload the rules refuse has used up a send too. For
            // a party without a limit Take is not called.
            if (limited && !party.Sends().Take(rules.sendsPerSecond, rules.sendBurst)) {
                Refuse(reply, kTooFast);
                return;
            }
            if (rules.refusal) {
                // The rule's own text becomes the error the sender reads, and the payload does not
                // reach the router.
                if (const std::string why = rules.refusal(frame.bytes); !why.empty()) {
                    Refuse(reply, why);
                    return;
                }
            }
            if (frame.kind == Kind::kSendToParty) {
                answer(router.SendToParty(party, wire::TextOf(h, wire::kIdentifier), frame.bytes));
                return;
            }
            const std::string room = wire::TextOf(h, wire::kRoom);
            // Only sends to a room can be droppable; the flag is not read for a send to one party.
            answer(wire::BoolOf(h, wire::kDrop) ? router.SendDroppableToRoom(party, room, frame.bytes)
                                                : router.SendToRoom(party, room, frame.bytes));
            return;
        }
        default:
            reply[wire::kError] = kNotARequest;
            return;
    }
}

// Sets both the text and the result code, so a caller needs only to return afterwards. The
// connection stays open.
void HubServer::Connection::Refuse(Json::Value& reply, const std::string& why) {
    reply[wire::kError] = why;
    reply[wire::kResult] = static_cast<int>(hub::Result::kRefused);
    const uint64_t total = ++refused_;
    // Each refusal adds one, so the 1st, 10th and 100th are logged and a process that keeps asking
    // does not flood the log.
    if (PassedPowerOfTen(total, 1)) {
        server_.Log(Name() + ": " + std::to_string(total) + (total == 1 ? " request" : " requests") +
                    " refused, the last: " + why);
    }
}

// The pointer is used after the lock is gone. That holds because only the reading thread, which is
// the caller, removes parties (kDetach and Part); the lock is for other threads that look through
// the map in SignedInAs.
HubServer::Connection::RemoteParty* HubServer::Connection::PartyOf(const std::string& layer, Layer& routes, uint64_t id,
                                                                   const char** why) {
    if (id == 0) {
        *why = kNoParty;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(partiesMutex_);
    auto it = parties_.find({layer, id});
    if (it != parties_.end()) {
        return it->second.get();
    }
    // Tested only for a number not known yet, and over all layers together: with 64 parties held,
    // the 65th is refused in whatever layer it is.
    if (parties_.size() >= kMaxPartiesPerConnection) {
        *why = kTooManyParties;
        return nullptr;
    }
    auto& party = parties_[{layer, id}];
    party = std::make_unique<RemoteParty>(*this, layer, routes, id);
    return party.get();
}

// A view is made once per layer and stays until the connection is freed, so the reference remains
// good after the lock is released.
HubServer::Connection::ServiceView& HubServer::Connection::ViewOf(const std::string& layer) {
    std::lock_guard<std::mutex> lock(partiesMutex_);
    std::unique_ptr<ServiceView>& view = views_[layer];
    if (!view) {
        view = std::make_unique<ServiceView>(*this, layer);
    }
    return *view;
}

// True when some party of this process is signed in under that identifier in that layer at this
// moment. It asks the router and not signedAs_, which also remembers sign-ins that are over.
bool HubServer::Connection::SignedInAs(const std::string& layer, const std::string& identifier) const {
    std::lock_guard<std::mutex> lock(partiesMutex_);
    return std::any_of(parties_.begin(), parties_.end(), [&](const auto& entry) {
        if (entry.first.first != layer) {
            return false;
        }
        RemoteParty& party = *entry.second;
        // The router is asked with partiesMutex_ held, which is the permitted order of the two
        // locks.
        const hub::PartyState state = party.Routes().router.StateOf(party);
        return state.signedIn && state.identifier == identifier;
    });
}

// Runs once, on the reading thread, after its last request. Services hear of it first, while the
// parties are still in place and SignedInAs still answers for them.
void HubServer::Connection::Part() {
    for (Layer* layer : server_.LayersWithServices()) {
        // Reaches every layer with a service, including those this process did not call; ViewOf
        // makes the view then.
        layer->service->Closed(ViewOf(layer->name));
    }
    std::map<std::pair<std::string, uint64_t>, std::unique_ptr<RemoteParty>> parties;
    {
        std::lock_guard<std::mutex> lock(partiesMutex_);
        // Moved out so that the routers are called without partiesMutex_. The objects live until
        // the end of this function, past the Detach of each.
        parties.swap(parties_);
    }
    for (auto& [key, party] : parties) {
        hub::LocalRouter& router = party->Routes().router;
        router.LeaveAllRooms(*party);
        router.Detach(*party);
    }
    // Identifiers whose parties signed out or were forgotten first still belong to rooms: they leave them too, unless
    // another process holds them now.
    for (const auto& [layerName, identifier] : signedAs_) {
        if (Layer* layer = server_.LayerOf(layerName); layer != nullptr) {
            layer->router.LeaveAllRooms(identifier);
        }
    }
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        // Read under the lock, since other threads may have been pushing here until now.
        dropped = dropped_;
    }
    if (!server_.stopping_) {
        server_.Log(Name() + ": closed; " + std::to_string(dropped) + " video frames dropped");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The server

HubServer::HubServer(Options options) : options_(std::move(options)) {}

HubServer::~HubServer() {
    // Set before the wake, so that the accepting thread sees it as soon as its poll returns.
    stopping_ = true;
    // False when Start was not called or failed; then there is no thread to wake. Joined before
    // the list is taken, so no connection can be added afterwards.
    if (acceptor_.joinable()) {
        Wake();
        acceptor_.join();
    }
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections.swap(connections_);
    }
    // All are shut before the first is joined, so they part side by side instead of one after
    // another.
    for (auto& connection : connections) {
        connection->Shutdown();
    }
    for (auto& connection : connections) {
        connection->Join();
    }
    // Only after every thread has ended: a parting connection may still push to the parties of
    // another. The pipe is closed later still, because each reading thread writes to it as its
    // last act.
    connections.clear();
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Does nothing for a name LayerOf does not take. The service keeps to the layer's router, which is
// declared before it in Layer and so is destroyed after it.
void HubServer::AddService(const std::string& layer, const ServiceMaker& make) {
    Layer* made = LayerOf(layer);
    if (made != nullptr) {
        made->service = make(made->router);
    }
}

void HubServer::SetRules(const std::string& layer, LayerRules rules) {
    Layer* made = LayerOf(layer);
    if (made != nullptr) {
        // Connections read the rules without a lock, which is why they may not change once the
        // server has started.
        made->rules = std::move(rules);
    }
}

// On a failure the descriptors opened so far stay in their fields, and the destructor closes them.
bool HubServer::Start() {
    // Made first, as the accepting thread polls it from its first round. Close-on-exec keeps it,
    // like the sockets, out of programs this process may start.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return false;
    }
    // Lets a server started again bind its former port while old connections on it are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    socklen_t length = sizeof(addr);
    // getsockname comes last to read the port back: with port 0 the system picks one during bind,
    // and Address() has to give the real number.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listenFd_, kBacklog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        return false;
    }
    port_ = ntohs(addr.sin_port);
    // Last, so that port_ and both descriptors are set before another thread runs.
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

std::string HubServer::Address() const { return std::string(kHost) + ":" + std::to_string(port_); }

// Holds layersMutex_ throughout, so requests that need a layer wait until all are reset. The
// connections' own party objects stay and can sign in again.
void HubServer::Reset() {
    std::lock_guard<std::mutex> lock(layersMutex_);
    for (auto& [name, layer] : layers_) {
        if (layer->service) {
            layer->service->Reset();
        }
        layer->router.Reset();
    }
    Log("reset");
}

size_t HubServer::Connections() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    // One that has ended may still be in the list until it is reaped, so the size of the list
    // would be too high.
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](const auto& connection) { return !connection->Ended(); }));
}

// The only thread that adds to the list and reaps from it while the server runs. It sleeps in poll
// without a time limit, so a stop or an ended connection has to come through the pipe.
void HubServer::Accept() {
    for (;;) {
        // Made anew each round with revents at 0: when a signal interrupts poll, the tests below
        // find nothing and the loop goes round.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (stopping_) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            // Takes up to 64 wakes at once. Bytes left over only make poll return again; one Reap
            // handles all connections that have ended by then.
            char drained[64];
            [[maybe_unused]] const ssize_t n = ::read(wakeFds_[0], drained, sizeof(drained));
            Reap();
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Sends small frames at once instead of holding them back to be joined with later ones,
        // which would delay the short requests' answers.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        auto connection = std::make_unique<Connection>(*this, nextConnection_++, fd);
        // Still valid after the move below, which hands over the pointer and not the object.
        // Nothing can free it before Start, since Reap runs on this same thread.
        Connection& started = *connection;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            connections_.push_back(std::move(connection));
        }
        started.Start();
    }
}

void HubServer::Wake() {
    const char byte = 1;
    // The byte carries no meaning: the woken thread looks at stopping_ and at each connection's
    // Ended().
    [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &byte, 1);
}

// Ended connections are moved out under the lock and joined without it, so Connections() does not
// wait for a thread to finish. Leaving the function frees them, which closes their sockets.
void HubServer::Reap() {
    std::list<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->Ended()) {
                ended.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : ended) {
        connection->Join();
    }
}

// The pointer may be kept and used without the lock: layers are not removed before the server is
// destroyed, and the map holds them by pointer, so adding others does not move them.
HubServer::Layer* HubServer::LayerOf(const std::string& name) {
    if (!wire::ValidLayer(name)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(layersMutex_);
    auto it = layers_.find(name);
    if (it != layers_.end()) {
        return it->second.get();
    }
    // A known layer is still found at the limit; only a 17th name gets null. Layers given rules or
    // services before Start count too.
    if (layers_.size() >= kMaxLayers) {
        return nullptr;
    }
    std::unique_ptr<Layer>& layer = layers_[name];
    // A layer made here on a request has no rules and no service: sign-ins are unchecked and sends
    // unlimited unless SetRules named it before.
    layer = std::make_unique<Layer>();
    layer->name = name;
    return layer.get();
}

// Returns a copy so that Part can call the services without layersMutex_ held.
std::vector<HubServer::Layer*> HubServer::LayersWithServices() {
    std::vector<Layer*> out;
    std::lock_guard<std::mutex> lock(layersMutex_);
    for (auto& [name, layer] : layers_) {
        if (layer->service) {
            out.push_back(layer.get());
        }
    }
    return out;
}

void HubServer::Log(const std::string& line) const {
    // Called from many threads with no lock around it, so the callback must do its own locking.
    if (options_.log) {
        options_.log(line);
        return;
    }
    std::fprintf(stderr, "%s%s\n", kLogPrefix, line.c_str());
    // Written out line by line, so that a server which is killed has its last lines in the log.
    std::fflush(stderr);
}

}  // namespace vktest
