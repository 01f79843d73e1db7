// The process's connection to the loopback hub server: requests answered by sequence number, pushes handed to the
// layers' handlers on one receiving thread.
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

#include "win/LibraryUnload.h"

namespace hub {
namespace {

constexpr char kHelloLayer[] = "hub";
constexpr char kLogPrefix[] = "hub link";
constexpr char kBadAddress[] = "is no loopback address of the form 127.0.0.1:PORT";
constexpr char kNoAnswer[] = "the hub server did not answer in time";
constexpr char kWriteFailed[] = "the connection failed while sending";
constexpr char kClosedByServer[] = "the hub server closed the connection";

}  // namespace

HubLink* HubLink::Shared() {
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
    if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon - 1 > 5) {
        return std::nullopt;
    }
    const std::string host = text.substr(0, colon);
    in_addr ip{};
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

HubLink::HubLink(const std::string& address) : address_(address) {
    if (!Connect(address)) {
        return;
    }
    Json::Value hello(Json::objectValue);
    hello[wire::kPid] = static_cast<Json::Int64>(::getpid());
    Call(kHelloLayer, wire::Kind::kHello, hello);
}

HubLink::~HubLink() {
    Close();
    if (receiver_.joinable()) {
        receiver_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool HubLink::Connect(const std::string& address) {
    const auto endpoint = ParseAddress(address);
    if (!endpoint) {
        std::fprintf(stderr, "%s: %s=%s %s\n", kLogPrefix, kAddressVariable, address.c_str(), kBadAddress);
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(endpoint->second);
    ::inet_pton(AF_INET, endpoint->first.c_str(), &to.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        std::fprintf(stderr, "%s: cannot reach the hub server at %s: %s\n", kLogPrefix, address.c_str(),
                     std::strerror(errno));
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return false;
    }
    // Requests are small and each waits for its answer: no batching delay.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::lock_guard<std::mutex> lock(mutex_);
    up_ = true;
    receiver_ = std::thread([this] { Receive(); });
    receiverId_ = receiver_.get_id();
    return true;
}

void HubLink::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

bool HubLink::Up() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return up_;
}

std::optional<HubLink::Answer> HubLink::Call(const std::string& layer, wire::Kind kind, Json::Value header,
                                             const std::string& bytes) {
    auto pending = std::make_shared<Pending>();
    uint64_t seq = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!up_ || std::this_thread::get_id() == receiverId_) {
            return std::nullopt;
        }
        seq = nextSeq_++;
        pending_[seq] = pending;
    }
    header[wire::kSeq] = static_cast<Json::UInt64>(seq);
    const std::string head = wire::EncodeHead(layer, kind, header, bytes.size());
    bool written = false;
    if (!head.empty()) {
        std::lock_guard<std::mutex> lock(writeMutex_);
        written = wire::WriteFrame(fd_, head, bytes);
    }
    if (!written) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.erase(seq);
        }
        if (!head.empty()) {
            GoDown(kWriteFailed);
        }
        return std::nullopt;  // a frame too large to send leaves the link up
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!answered_.wait_for(lock, std::chrono::milliseconds(kCallLimitMs), [&] { return pending->done; })) {
        pending_.erase(seq);
        lock.unlock();
        GoDown(kNoAnswer);
        return std::nullopt;
    }
    return std::move(pending->answer);
}

void HubLink::SetHandler(const std::string& layer, wire::Kind kind, Handler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex_);
    handlers_[{layer, kind}] = std::move(handler);
}

void HubLink::RemoveHandler(const std::string& layer, wire::Kind kind) {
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

void HubLink::Receive() {
    wire::FrameReader reader(fd_);
    for (;;) {
        wire::Frame frame;
        std::string error;
        const wire::FrameReader::Status status = reader.Next(frame, &error);
        if (status != wire::FrameReader::Status::kFrame) {
            GoDown(status == wire::FrameReader::Status::kClosed ? kClosedByServer : error);
            return;
        }
        if (frame.kind == wire::Kind::kReply) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = pending_.find(wire::IdOf(frame.header, wire::kSeq));
            if (it != pending_.end()) {
                it->second->answer = Answer{std::move(frame.header), std::move(frame.bytes)};
                it->second->done = true;
                pending_.erase(it);
                answered_.notify_all();
            }
            continue;
        }
        std::lock_guard<std::mutex> lock(handlerMutex_);
        auto it = handlers_.find({frame.layer, frame.kind});
        if (it != handlers_.end()) {
            it->second(frame);
        }
    }
}

void HubLink::GoDown(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!up_) {
        return;
    }
    up_ = false;
    for (auto& [seq, pending] : pending_) {
        pending->done = true;
    }
    pending_.clear();
    answered_.notify_all();
    if (!closing_) {
        std::fprintf(stderr, "%s: %s: %s\n", kLogPrefix, address_.c_str(), why.c_str());
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);  // the receiving thread ends at its next read
    }
}

}  // namespace hub
