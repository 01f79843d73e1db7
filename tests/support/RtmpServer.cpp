// nginx with its RTMP module on a loopback port, for tests that push and play RTMP streams.
#include "support/RtmpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vktest {
namespace {

// Runs one nginx child process that tests push to and play from. The constructor picks ports;
// Launch writes the configuration, starts nginx and probes the RTMP port until it accepts, which
// sets ok_. Every way of ending the process first lifts a hold, and Restart goes through Launch
// again with the same ports and folder. The RTMP port is bound either by nginx or, after
// KillAndHoldPort, by the socket in heldPort_, which must be closed before nginx can bind.
constexpr char kNginx[] = "/usr/sbin/nginx";
constexpr char kRtmpModule[] = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr char kLogFile[] = "nginx.log";
constexpr char kConfFile[] = "nginx.conf";
constexpr char kRecordFolder[] = "recordings";
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(10);
// Each try may wait up to kStartLimit, so a constructor that fails by timeout takes about 30
// seconds.
constexpr int kTries = 3;

// A port the kernel hands out for 127.0.0.1 now; nginx binds it right after.
int FreePort() {
    // Port 0 is the answer for any failure; the constructor checks for it before it launches.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    // The port stays 0 in the zeroed address, which asks the kernel to choose one; getsockname
    // then reads the choice.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    // The socket is closed by now, so another program may take the port before nginx does; the
    // constructor's further tries cover that.
    return port;
}

// A completed connect shows that something listens on the port, not that it speaks RTMP. With no
// listener, loopback refuses at once, so polling is cheap.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// nginx-rtmp answers a publish before its access rules run and closes the connection afterwards; a publish hook that
// nginx's own HTTP server answers with 403 refuses the publish before it starts, as a server that denies it does.
std::string Config(int port, int hookPort, const std::string& recordings) {
    const std::string hook = "127.0.0.1:" + std::to_string(hookPort);
    // Without daemon and master process nginx stays the very process that was started, so signals
    // and exit codes concern the server itself. Both recording applications share one folder;
    // record_unique adds the suffix by which UniqueRecordings finds its files.
    return std::string("load_module ") + kRtmpModule +
           ";\n"
           "daemon off;\n"
           "master_process off;\n"
           "worker_processes 1;\n"
           "error_log stderr warn;\n"
           "pid nginx.pid;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "    access_log off;\n"
           "    server {\n"
           "        listen " +
           hook +
           ";\n"
           "        location /refuse { return 403; }\n"
           "    }\n"
           "}\n"
           "rtmp {\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           std::to_string(port) +
           ";\n"
           "        application live {\n"
           "            live on;\n"
           "            record off;\n"
           "        }\n"
           "        application rec {\n"
           "            live on;\n"
           "            record all;\n"
           "            record_path " +
           recordings +
           ";\n"
           "            record_unique off;\n"
           "            meta copy;\n"
           "        }\n"
           "        application recu {\n"
           "            live on;\n"
           "            record all;\n"
           "            record_path " +
           recordings +
           ";\n"
           "            record_unique on;\n"
           "            meta copy;\n"
           "        }\n"
           "        application deny {\n"
           "            live on;\n"
           "            on_publish http://" +
           hook +
           "/refuse;\n"
           "        }\n"
           "    }\n"
           "}\n";
}

}  // namespace

RtmpServer::RtmpServer() : dir_("rtmp") {
    for (int attempt = 0; attempt < kTries && !ok_; ++attempt) {
        port_ = FreePort();
        hookPort_ = FreePort();
        // FreePort closes its socket before the second call, so both calls can return the same
        // number; such a pair is dropped and costs one try.
        if (port_ != 0 && hookPort_ != 0 && hookPort_ != port_) Launch();
    }
}

bool RtmpServer::Launch() {
    ok_ = false;
    // A socket left by KillAndHoldPort would keep nginx from binding its own port.
    ReleasePort();
    const std::string recordings = dir_.File(kRecordFolder);
    ::mkdir(recordings.c_str(), 0700);
    // Written anew at each launch, because every try of the constructor has other ports.
    const std::string conf = dir_.Write(kConfFile, Config(port_, hookPort_, recordings));
    if (!nginx_.Start({kNginx, "-p", dir_.Path(), "-c", conf}, dir_.File(kLogFile))) return false;
    // nginx tells nothing when it listens: its port is tried until it answers or nginx has ended.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port_)) {
            ok_ = true;
            break;
        }
        if (nginx_.Wait(0) != -1) break;  // ended: the port was taken meanwhile, or the module is missing
        std::this_thread::sleep_for(kPollStep);
    }
    // At the time limit nginx may still be running without accepting; it must not live on into the
    // next try.
    if (!ok_) nginx_.Stop(SIGKILL);
    return ok_;
}

void RtmpServer::Kill() {
    // SIGKILL ends a stopped process too, but held_ has to be cleared or it would wrongly describe
    // the nginx started next.
    Release();
    nginx_.Stop(SIGKILL);
    ok_ = false;
}

int RtmpServer::Stop(uint64_t timeoutMs) {
    // A stopped process does not act on SIGTERM until it is continued, so a held server would only
    // run into the timeout.
    Release();
    // The answer is also -1 when nginx was not running at all.
    const int code = nginx_.Running() ? nginx_.Stop(SIGTERM, timeoutMs) : -1;
    ok_ = false;
    return code;
}

void RtmpServer::Hold() {
    // held_ is set only if the signal was sent, so Release does not continue a process that was
    // never stopped.
    if (nginx_.Signal(SIGSTOP)) held_ = true;
}

void RtmpServer::Release() {
    if (held_) nginx_.Signal(SIGCONT);
    held_ = false;
}

void RtmpServer::KillAndHoldPort() {
    Kill();
    // Closes a socket from an earlier call, which would otherwise block the bind below and leak
    // when heldPort_ is overwritten.
    ReleasePort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without address reuse no other socket can bind the port; a closed connection of nginx's still waiting on it
    // needs reuse, which still keeps out every program that binds without it.
    for (int reuse : {0, 1}) {
        // Close-on-exec keeps programs started meanwhile from inheriting the socket and holding
        // the port beyond ReleasePort.
        heldPort_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (heldPort_ < 0) return;
        ::setsockopt(heldPort_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        if (::bind(heldPort_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return;
        // Resets heldPort_ to -1 for the next round; if the bind with reuse fails as well, the
        // port ends up not held.
        ReleasePort();
    }
}

void RtmpServer::ReleasePort() {
    if (heldPort_ >= 0) ::close(heldPort_);
    heldPort_ = -1;
}

bool RtmpServer::Restart() {
    Kill();
    // There is one try and no new port, so URLs handed out earlier stay valid; false means nginx
    // did not come up on it.
    return Launch();
}

std::string RtmpServer::AppUrl(const std::string& app) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + app;
}

std::string RtmpServer::RecordingPath(const std::string& stream) const {
    return dir_.File(std::string(kRecordFolder) + "/" + stream + ".flv");
}

std::vector<std::string> RtmpServer::UniqueRecordings(const std::string& stream) const {
    std::vector<std::string> paths;
    const std::string folder = dir_.File(kRecordFolder);
    const std::string prefix = stream + "-";
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // At least one character must stand between prefix and ending: for "cam", "cam-17.flv"
        // fits, while "cam.flv" of "rec" lacks the dash.
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".flv") == 0)
            paths.push_back(entry.path().string());
    }
    // Folder order is unspecified; names sort by publish time as long as the times have equally
    // many digits.
    std::sort(paths.begin(), paths.end());
    return paths;
}

RtmpServer::~RtmpServer() {
    // A held nginx must run again to act on the SIGTERM that follows. It is ended here, before the
    // members and their folder go.
    Release();
    nginx_.Stop(SIGTERM);
    ReleasePort();
}

std::string RtmpServer::Url(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

std::string RtmpServer::Log() const { return dir_.Read(kLogFile); }

}  // namespace vktest
