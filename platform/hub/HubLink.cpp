// The process's connection to the loopback hub server: requests answered by sequence number, pushes handed to the
// layers' handlers on one receiving thread, and a watching thread that connects again after a loss.
#include "hub/HubLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hub/Credentials.h"
#include "win/LibraryUnload.h"

namespace hub {
namespace {

// Keeps one socket to the hub server, lets many threads wait for replies on it at once, and
// replaces it after a loss. Call registers a numbered request and sleeps; the receiving thread
// matches replies to requests and hands other frames to handlers. A broken connection goes through
// GoDown, which fails the waiting calls and wakes Keep, and Keep reconnects and tells the
// watchers. A generation number ties requests and receiving threads to their connection, so late
// news of an old one leaves the new one alone. Where both are taken, writeMutex_ comes before
// mutex_.
constexpr char kHelloLayer[] = "hub";
constexpr char kLogPrefix[] = "hub link";
constexpr char kBadAddress[] = "is no loopback address of the form 127.0.0.1:PORT";
constexpr char kNoAnswer[] = "the hub server did not answer in time";
constexpr char kWriteFailed[] = "the connection failed while sending";
constexpr char kClosedByServer[] = "the hub server closed the connection";
constexpr char kBack[] = "connected again";

}  // namespace

HubLink* HubLink::Shared() {
    // Decided once per process: the variable is read at the first call, and a null link stays null
    // afterwards.
    static HubLink* const link = []() -> HubLink* {
        const char* address = std::getenv(kAddressVariable);
        if (address == nullptr || *address == '\0') {
            return nullptr;
        }
        auto* made = new HubLink(address);
        // After every hub that routes through it is gone.
        win::FreeOnLibraryUnload([made] { delete made; });
        return made;
    }();
    return link;
}

std::optional<std::pair<std::string, uint16_t>> HubLink::ParseAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    // At most five port digits are let through, so the sum below cannot pass 99999 or overflow:
    // port text 7000 gives 7000, while 70000 is summed and then refused by the range check.
    if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon - 1 > 5) {
        return std::nullopt;
    }
    const std::string host = text.substr(0, colon);
    in_addr ip{};
    // Only the top byte is compared, so the whole 127 block passes as loopback.
    if (::inet_pton(AF_INET, host.c_str(), &ip) != 1 || (ntohl(ip.s_addr) >> 24) != 127) {
        return std::nullopt;
    }
    uint32_t port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        port = port * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (port == 0 || port > 65535) {
        return std::nullopt;
    }
    return std::make_pair(host, static_cast<uint16_t>(port));
}

HubLink::HubLink(const std::string& address, const std::string& controlKey)
    : address_(address), controlProof_(ControlProof(controlKey)) {
    if (!ParseAddress(address)) {
        std::fprintf(stderr, "%s: %s=%s %s\n", kLogPrefix, kAddressVariable, address.c_str(), kBadAddress);
        // Neither thread is started in this case, which is why the destructor asks whether they
        // are joinable.
        closing_ = true;  // nothing to connect to, ever
        return;
    }
    if (!Connect() || !SayHello()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failed first try is handed to Keep as a loss, so the constructor returns and
        // connecting goes on in the background.
        lost_ = true;
    }
    keeper_ = std::thread([this] { Keep(); });
}

// The keeper is joined first because its Connect may still replace receiver_ and fd_. The socket
// is closed last, when no thread reads from it; closed sooner, its number could be reused under
// the reader.
HubLink::~HubLink() {
    Close();
    if (keeper_.joinable()) {
        keeper_.join();
    }
    if (receiver_.joinable()) {
        receiver_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool HubLink::Connect() {
    // The constructor starts no connection for an address that does not parse, so the result is
    // used unchecked.
    const auto endpoint = ParseAddress(address_);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(endpoint->second);
    ::inet_pton(AF_INET, endpoint->first.c_str(), &to.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // One line per outage: further tries stay silent until Keep clears the flag after an
        // answered hello.
        if (!toldLoss_) {
            std::fprintf(stderr, "%s: cannot reach the hub server at %s: %s\n", kLogPrefix, address_.c_str(),
                         std::strerror(error));
            toldLoss_ = true;
        }
        return false;
    }
    // Requests are small and each waits for its answer: no batching delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::thread old;
    int oldFd = -1;
    {
        // The write mutex keeps the socket from being swapped while a Call is in the middle of a
        // frame.
        std::lock_guard<std::mutex> write(writeMutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        // Close may have run during the connect, when this socket was not yet in fd_ for it to
        // shut down.
        if (closing_) {
            ::close(fd);
            return false;
        }
        oldFd = fd_;
        fd_ = fd;
        const uint64_t generation = ++generation_;
        up_ = true;
        lost_ = false;
        old = std::move(receiver_);
        receiver_ = std::thread([this, fd, generation] { Receive(fd, generation); });
        receiverId_ = receiver_.get_id();
    }
    // The old connection's reading thread ended at its lost socket, or ends at its next read.
    if (old.joinable()) {
        // Joined without the locks, because the old thread may need mutex_ in GoDown before it can
        // end. Its socket is closed only after that.
        old.join();
    }
    if (oldFd >= 0) {
        ::close(oldFd);
    }
    return true;
}

bool HubLink::SayHello() {
    Json::Value hello(Json::objectValue);
    hello[wire::kPid] = static_cast<Json::Int64>(::getpid());
    if (!controlProof_.empty()) {
        hello[wire::kControl] = controlProof_;
    }
    // Any reply counts as success; its content is not looked at.
    return Call(kHelloLayer, wire::Kind::kHello, hello).has_value();
}

void HubLink::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // Shut down rather than closed: this wakes a blocked read, and the receiving thread then fails
    // the waiting calls through GoDown.
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
    kept_.NotifyAll();
}

bool HubLink::Up() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return up_;
}

std::optional<HubLink::Answer> HubLink::Call(const std::string& layer, wire::Kind kind, Json::Value header,
                                             const std::string& bytes) {
    auto pending = std::make_shared<Pending>();
    uint64_t seq = 0;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The receiving thread is turned away because it would wait for a reply that only it can
        // read.
        if (!up_ || std::this_thread::get_id() == receiverId_) {
            return std::nullopt;
        }
        seq = nextSeq_++;
        generation = generation_;
        // Registered before the write, since the reply may arrive before WriteFrame returns.
        pending_[seq] = pending;
    }
    header[wire::kSeq] = static_cast<Json::UInt64>(seq);
    const std::string head = wire::EncodeHead(layer, kind, header, bytes.size());
    bool written = false;
    if (!head.empty()) {
        // Held for the whole frame so that frames of different callers do not mix. mutex_ is
        // released before the write, so replies still get through while a large frame blocks.
        std::lock_guard<std::mutex> write(writeMutex_);
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The connection may have been replaced since the request was registered. A request of
            // generation 4 is not written to the socket of generation 5, because GoDown has
            // already given it up.
            fd = up_ && generation == generation_ ? fd_ : -1;
        }
        written = fd >= 0 && wire::WriteFrame(fd, head, bytes);
    }
    if (!written) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.erase(seq);
        }
        if (!head.empty()) {
            GoDown(kWriteFailed, generation);
        }
        return std::nullopt;  // a frame too large to send leaves the link up
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A reply sets done, and so does GoDown, which leaves the answer empty, so a lost link ends
    // the wait early. Running out of time takes the connection down for the other waiting calls
    // too. The lock is released first because GoDown takes it.
    if (!answered_.wait_for(lock, std::chrono::milliseconds(kCallLimitMs), [&] { return pending->done; })) {
        pending_.erase(seq);
        lock.unlock();
        GoDown(kNoAnswer, generation);
        return std::nullopt;
    }
    return std::move(pending->answer);
}

void HubLink::SetHandler(const std::string& layer, wire::Kind kind, Handler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex_);
    handlers_[{layer, kind}] = std::move(handler);
}

void HubLink::RemoveHandler(const std::string& layer, wire::Kind kind) {
    // Declared outside the block so that the handler's captures are destroyed after the lock is
    // released. Taking the lock waits for a running handler, so a handler must not remove itself.
    Handler gone;
    {
        std::lock_guard<std::mutex> lock(handlerMutex_);
        auto it = handlers_.find({layer, kind});
        if (it == handlers_.end()) {
            return;
        }
        gone = std::move(it->second);
        handlers_.erase(it);
    }
}

void HubLink::Watch(const std::string& name, Watcher watcher) {
    std::lock_guard<std::mutex> lock(watcherMutex_);
    watchers_[name] = std::move(watcher);
}

void HubLink::Unwatch(const std::string& name) {
    Watcher gone;
    {
        // Tell holds this mutex while watchers run, so the wait can last through a router's whole
        // replay of sign-ins.
        std::lock_guard<std::mutex> lock(watcherMutex_);
        auto it = watchers_.find(name);
        if (it == watchers_.end()) {
            return;
        }
        gone = std::move(it->second);
        watchers_.erase(it);
    }
}

void HubLink::Receive(int fd, uint64_t generation) {
    wire::FrameReader reader(fd);
    for (;;) {
        wire::Frame frame;
        std::string error;
        const wire::FrameReader::Status status = reader.Next(frame, &error);
        if (status != wire::FrameReader::Status::kFrame) {
            GoDown(status == wire::FrameReader::Status::kClosed ? kClosedByServer : error, generation);
            return;
        }
        if (frame.kind == wire::Kind::kReply) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pending_.find(wire::IdOf(frame.header, wire::kSeq));
            // A reply whose caller has given up finds no entry and is dropped.
            if (it != pending_.end()) {
                it->second->answer = Answer{std::move(frame.header), std::move(frame.bytes)};
                it->second->done = true;
                pending_.erase(it);
                answered_.notify_all();
            }
            continue;
        }
        // Handlers run on the thread that reads replies, so a push that arrives ahead of a reply
        // is finished before that caller wakes. A slow handler delays the replies behind it.
        std::lock_guard<std::mutex> lock(handlerMutex_);
        auto it = handlers_.find({frame.layer, frame.kind});
        if (it != handlers_.end()) {
            it->second(frame);
        }
    }
}

void HubLink::GoDown(const std::string& why, uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A writer, a waiting caller and the reader may report the same failure; the first one acts
    // and the others return here.
    if (!up_ || generation != generation_) {
        return;
    }
    up_ = false;
    lost_ = true;
    for (auto& [seq, pending] : pending_) {
        pending->done = true;
    }
    pending_.clear();
    answered_.notify_all();
    if (!closing_ && !toldLoss_) {
        std::fprintf(stderr, "%s: %s: %s\n", kLogPrefix, address_.c_str(), why.c_str());
        toldLoss_ = true;
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);  // the receiving thread ends at its next read
    }
    kept_.NotifyAll();
}

void HubLink::Keep() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            kept_.Wait(lock, [&] { return closing_ || lost_; });
            if (closing_) {
                return;
            }
            lost_ = false;
        }
        Tell(false);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The pause comes before the first try as well, and closing cuts it short.
                kept_.WaitFor(lock, kReconnectEveryMs, [&] { return closing_; });
                if (closing_) {
                    return;
                }
            }
            // A connection whose hello gets no answer counts as a failed try, and the next Connect
            // replaces its socket and thread.
            if (Connect() && SayHello()) {
                break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            toldLoss_ = false;
        }
        std::fprintf(stderr, "%s: %s: %s\n", kLogPrefix, address_.c_str(), kBack);
        // Watchers may use Call here, as this is not the receiving thread and mutex_ is free. If
        // the link drops again meanwhile, lost_ is set and the loop starts over at once.
        Tell(true);
    }
}

void HubLink::Tell(bool up) {
    std::lock_guard<std::mutex> lock(watcherMutex_);
    for (auto& [name, watcher] : watchers_) {
        watcher(up);
    }
}

}  // namespace hub
