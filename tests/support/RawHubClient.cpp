// A raw client of the hub server: frames written as given, replies and pushes read back with limits.
#include "support/RawHubClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "hub/HubLink.h"

namespace vktest {
namespace {

// Frames leave here in two ways: Frame() lays out what it is given, while Ask() goes through the
// hub's own encoder; both end in SendBytes(). Reading goes through Next(), which Ask() and
// WaitClosed() call in a loop against one deadline. Pushes they meet on the way are kept in
// pushes_ until TakePushes() empties it. Once a read fails, closed_ stays set and later reads
// return false at once.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 258 (0x102) goes out as 02 01 00 00.
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint64_t NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

RawHubClient::RawHubClient(const std::string& address) {
    const auto endpoint = hub::HubLink::ParseAddress(address);
    if (!endpoint) {
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(endpoint->second);
    ::inet_pton(AF_INET, endpoint->first.c_str(), &to.sin_addr);
    // fd_ is set only after a successful connect, so a bad address or a refused connection leaves
    // it at -1 and Connected() false.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    fd_ = fd;
}

RawHubClient::~RawHubClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawHubClient::SendBytes(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // The kernel may take only part of the bytes, so each round goes on from `done`.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would end the test process.
        const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return true;
}

std::string RawHubClient::Frame(const std::string& layer, uint8_t kind, const std::string& headerText,
                                const std::string& bytes) {
    std::string body;
    body.push_back(static_cast<char>(layer.size()));
    body += layer;
    body.push_back(static_cast<char>(kind));
    PutU32(body, static_cast<uint32_t>(headerText.size()));
    body += headerText;
    body += bytes;
    std::string frame;
    // The leading length does not count its own four bytes. Layer "im", a two-byte header and no
    // raw bytes give a body of 1 + 2 + 1 + 4 + 2 = 10 bytes and a frame of 14.
    PutU32(frame, static_cast<uint32_t>(body.size()));
    return frame + body;
}

bool RawHubClient::SendFrame(const std::string& layer, uint8_t kind, const std::string& headerText,
                             const std::string& bytes) {
    return SendBytes(Frame(layer, kind, headerText, bytes));
}

std::optional<Json::Value> RawHubClient::Ask(const std::string& layer, hub::wire::Kind kind, Json::Value header,
                                             const std::string& bytes, uint64_t limitMs) {
    const uint64_t seq = nextSeq_++;
    header[hub::wire::kSeq] = static_cast<Json::UInt64>(seq);
    const std::string head = hub::wire::EncodeHead(layer, kind, header, bytes.size());
    if (head.empty() || !SendBytes(head + bytes)) {
        return std::nullopt;
    }
    // Fixed once, so a steady stream of pushes cannot stretch the wait past limitMs.
    const uint64_t deadline = NowMs() + limitMs;
    for (;;) {
        const uint64_t now = NowMs();
        hub::wire::Frame frame;
        if (now >= deadline || !Next(frame, deadline - now)) {
            return std::nullopt;
        }
        if (frame.kind == hub::wire::Kind::kReply && hub::wire::IdOf(frame.header, hub::wire::kSeq) == seq) {
            return frame.header;
        }
        // A reply with another seq, such as the late answer to an Ask() that ran out of time, is
        // dropped.
        if (frame.kind != hub::wire::Kind::kReply) {
            pushes_.push_back(std::move(frame));
        }
    }
}

std::vector<hub::wire::Frame> RawHubClient::TakePushes() {
    std::vector<hub::wire::Frame> out;
    out.swap(pushes_);
    return out;
}

bool RawHubClient::WaitClosed(uint64_t limitMs) {
    const uint64_t deadline = NowMs() + limitMs;
    while (!closed_) {
        const uint64_t now = NowMs();
        hub::wire::Frame frame;
        if (now >= deadline) {
            return false;
        }
        if (Next(frame, deadline - now) && frame.kind != hub::wire::Kind::kReply) {
            pushes_.push_back(std::move(frame));
        }
    }
    return true;
}

bool RawHubClient::Next(hub::wire::Frame& frame, uint64_t limitMs) {
    if (fd_ < 0 || closed_) {
        return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(limitMs));
    // Running out of time leaves closed_ as it was, so a later call can still read.
    if (polled <= 0) {
        return false;
    }
    hub::wire::FrameReader reader(fd_);
    std::string error;
    if (reader.Next(frame, &error) != hub::wire::FrameReader::Status::kFrame) {
        closed_ = true;
        return false;
    }
    return true;
}

}  // namespace vktest
