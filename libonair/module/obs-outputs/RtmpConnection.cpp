// librtmp publishing connection with the TCP connection, bind address and chunk size made here.
#include "module/obs-outputs/RtmpConnection.h"

#include <fcntl.h>
#include <librtmp/log.h>
#include <librtmp/rtmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/OnairLog.h"

// Opens the TCP connection itself, hands a duplicate of the socket to librtmp for the handshake
// and the publish, then passes FLV tags through. The order is Setup, Connect, ConnectStream, then
// DrainInput and Write, and Close at the end. Two descriptors name the same socket: librtmp's,
// which it may close on failure, and socket_, which stays open so that Abort can shut the
// connection down from another thread under socketMutex_.
#define LOG_LIBRTMP "%s"

namespace rtmp_output {

namespace {

constexpr int kDefaultPort = 1935;
constexpr int kDrainPiece = 512;
constexpr uint8_t kSetChunkSizeType = 0x01;
constexpr int kControlChannel = 0x02;
constexpr size_t kLogLineMax = 2048;

// librtmp's levels grow with verbosity, so those above warning are skipped. A message is cut at
// 2047 characters and loses one trailing newline.
void LibrtmpLog(int level, const char* format, va_list args) {
    if (level > RTMP_LOGWARNING) return;
    char line[kLogLineMax];
    std::vsnprintf(line, sizeof(line), format, args);
    const size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    ONAIR_LOGI(LOG_LIBRTMP, line);
}

// librtmp sends without MSG_NOSIGNAL: a write to a connection the server dropped raises SIGPIPE, which is directed
// at the writing thread. While a guard lives the signal is blocked, so the write fails with EPIPE instead; a SIGPIPE
// the guarded calls raised is taken before the thread's mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the guard is not the guard's to take; the destructor
        // leaves it pending.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // A zero time-out collects the pending signal without blocking; left in place, it
            // would be delivered as soon as the old mask returns.
            const timespec none{};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_;
    bool wasPending_ = false;
};

// The AVal points into the string without copying it, so the string must neither change nor go
// away while librtmp uses it.
AVal Text(std::string& text) { return AVal{text.data(), static_cast<int>(text.size())}; }

}  // namespace

RtmpConnection::RtmpConnection() : rtmp_(RTMP_Alloc()) {
    if (rtmp_ != nullptr) RTMP_Init(rtmp_);
}

RtmpConnection::~RtmpConnection() {
    Close();
    if (rtmp_ != nullptr) RTMP_Free(rtmp_);
}

void RtmpConnection::InstallLog() {
    RTMP_LogSetCallback(LibrtmpLog);
    RTMP_LogSetLevel(RTMP_LOGWARNING);
}

bool RtmpConnection::Setup(std::string& url, std::string& key, std::string& username, std::string& password,
                           std::string& flashVersion) {
    if (rtmp_ == nullptr || url.empty()) return false;
    if (!RTMP_SetupURL(rtmp_, url.data())) return false;
    if ((rtmp_->Link.protocol & RTMP_FEATURE_SSL) != 0) return false;
    RTMP_EnableWrite(rtmp_);
    rtmp_->Link.flashVer = Text(flashVersion);
    rtmp_->Link.pubUser = Text(username);
    rtmp_->Link.pubPasswd = Text(password);
    rtmp_->Link.swfUrl = rtmp_->Link.tcUrl;
    // Set after RTMP_SetupURL, so the key replaces a play path parsed from the URL.
    rtmp_->Link.playpath = Text(key);
    return true;
}

std::string RtmpConnection::Host() const {
    if (rtmp_ == nullptr || rtmp_->Link.hostname.av_val == nullptr) return {};
    // The host name points into the URL text and has no terminator of its own; the length bounds
    // the copy.
    return std::string(rtmp_->Link.hostname.av_val, static_cast<size_t>(rtmp_->Link.hostname.av_len));
}

int RtmpConnection::OpenSocket(const netif::BindAddress& bind) {
    const std::string host = Host();
    const int port = rtmp_->Link.port != 0 ? rtmp_->Link.port : kDefaultPort;
    addrinfo hints{};
    // With a bind address, only addresses of its family are looked up, since a socket of the other
    // family could not bind to it.
    hints.ai_family = bind.length != 0 ? bind.storage.ss_family : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* it = found; it != nullptr && fd < 0; it = it->ai_next) {
        fd = ::socket(it->ai_family, it->ai_socktype | SOCK_CLOEXEC, it->ai_protocol);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(socketMutex_);
            // An Abort that came before this socket was recorded had nothing to shut down, so the
            // flag ends the search here.
            if (aborted_) {
                ::close(fd);
                fd = -1;
                break;
            }
            socket_ = fd;
        }
        const bool bound =
            bind.length == 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bind.storage), bind.length) == 0;
        // connect runs without the lock; otherwise Abort could not get in to shut the socket down
        // while it blocks.
        if (bound && ::connect(fd, it->ai_addr, it->ai_addrlen) == 0) break;
        std::lock_guard<std::mutex> lock(socketMutex_);
        // Cleared under the lock before the descriptor closes, so Abort cannot act on a number
        // that has meanwhile been given to another file.
        socket_ = -1;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    timeval timeout{};
    timeout.tv_sec = rtmp_->Link.timeout;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return fd;
}

bool RtmpConnection::Connect(const netif::BindAddress& bind) {
    if (rtmp_ == nullptr) return false;
    const int fd = OpenSocket(bind);
    if (fd < 0) return false;
    // librtmp closes its own descriptor of the socket whenever it fails; this one stays for Abort until Close.
    rtmp_->m_sb.sb_socket = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (rtmp_->m_sb.sb_socket < 0) return false;
    SigpipeGuard guard;
    if (!RTMP_Connect1(rtmp_, nullptr)) return false;
    return SendChunkSize();
}

bool RtmpConnection::SendChunkSize() {
    char buffer[RTMP_MAX_HEADER_SIZE + 4] = {};
    RTMPPacket packet{};
    packet.m_nChannel = kControlChannel;
    packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
    packet.m_packetType = kSetChunkSizeType;
    packet.m_nBodySize = 4;
    // RTMP_SendPacket writes the chunk header into the bytes in front of the body, hence the room
    // left there.
    packet.m_body = buffer + RTMP_MAX_HEADER_SIZE;
    const auto size = static_cast<uint32_t>(kChunkSize);
    // 4096 is 0x00001000, so the body is 00 00 10 00, high byte first; the protocol wants the top
    // bit to be 0.
    packet.m_body[0] = static_cast<char>((size >> 24) & 0x7F);
    packet.m_body[1] = static_cast<char>(size >> 16);
    packet.m_body[2] = static_cast<char>(size >> 8);
    packet.m_body[3] = static_cast<char>(size);
    if (!RTMP_SendPacket(rtmp_, &packet, FALSE)) return false;
    // Changed after the send: the announcement still goes out under the old size, and the server
    // applies the new one from then on.
    rtmp_->m_outChunkSize = kChunkSize;
    return true;
}

bool RtmpConnection::ConnectStream() {
    if (rtmp_ == nullptr) return false;
    SigpipeGuard guard;
    return RTMP_ConnectStream(rtmp_, 0) != 0;
}

void RtmpConnection::RaiseSendBuffer() {
    if (rtmp_ == nullptr || rtmp_->m_sb.sb_socket < 0) return;
    int size = 0;
    socklen_t length = sizeof(size);
    if (::getsockopt(rtmp_->m_sb.sb_socket, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return;
    if (size >= kMinSendBuffer) return;
    size = kMinSendBuffer;
    ::setsockopt(rtmp_->m_sb.sb_socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

void RtmpConnection::Abort() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    aborted_ = true;
    // shutdown rather than close: blocked calls return while the descriptor stays valid for the
    // thread using it. aborted_ is not cleared again, so an aborted connection cannot connect
    // later.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void RtmpConnection::Close() {
    if (rtmp_ != nullptr) {
        SigpipeGuard guard;  // closing sends the unpublish and delete commands
        RTMP_Close(rtmp_);
    }
    // RTMP_Close dealt with librtmp's duplicate; this closes the other descriptor. A second Close,
    // such as the destructor's, finds -1 and skips it.
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool RtmpConnection::DrainInput(int& error, int& bytesLeft) {
    error = 0;
    bytesLeft = 0;
    if (rtmp_ == nullptr || !RTMP_IsConnected(rtmp_)) return false;
    const int fd = rtmp_->m_sb.sb_socket;
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0) return true;
    char piece[kDrainPiece];
    // Asking for no more than FIONREAD reported keeps recv from waiting: 1200 pending bytes are
    // read as 512, 512 and 176.
    while (pending > 0) {
        const int want = pending < kDrainPiece ? pending : kDrainPiece;
        const ssize_t got = ::recv(fd, piece, static_cast<size_t>(want), 0);
        if (got < 0) {
            error = errno;
            bytesLeft = pending;
            return false;
        }
        // A read of zero bytes is the server's orderly close: the answer is false with error 0,
        // which tells it from a failed receive.
        if (got == 0) return false;
        pending -= static_cast<int>(got);
    }
    return true;
}

bool RtmpConnection::Write(const uint8_t* data, size_t size, size_t streamIndex) {
    if (rtmp_ == nullptr || streamIndex != 0) return false;
    SigpipeGuard guard;
    return RTMP_Write(rtmp_, reinterpret_cast<const char*>(data), static_cast<int>(size)) > 0;
}

}  // namespace rtmp_output
