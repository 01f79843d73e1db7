// The hub server program of a test: started, its port read from its log, reset and ended.
#include "support/HubServerProcess.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include "hub/Credentials.h"
#include "support/PollUntil.h"

namespace vktest {
namespace {

// Runs the hub server as a child process and follows it through its log file. Start launches it
// and polls the log for the port line, from which Address and Environment are built. Restart goes
// through Start again with the port pinned, and Reset sends a signal and watches the log for the
// line that answers it. Start comes first, since it sets the program, log path, arguments and port
// the others use.
constexpr char kPortLine[] = "port=";
constexpr char kResetLine[] = "hub_server: reset\n";
constexpr char kHost[] = "127.0.0.1:";
constexpr char kVariable[] = "VKLIVE_HUB=";
constexpr char kPortOption[] = "--port";

// A file that cannot be opened reads as empty, so Start can measure the log before it exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts matches that do not overlap: the search goes on behind each match, so `what` must not be
// empty.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

}  // namespace

HubServerProcess::~HubServerProcess() {
    if (process_.Running()) {
        process_.Stop(SIGTERM);
    }
}

std::string HubServerProcess::KeyEnvironment() const { return std::string(hub::kPlatformKeyVariable) + "=" + key_; }

std::string HubServerProcess::Signature(const std::string& layer, const std::string& identifier) const {
    return hub::SignInSignature(key_, layer, identifier);
}

bool HubServerProcess::Start(const std::string& program, const std::string& logFile,
                             const std::vector<std::string>& args, uint64_t timeoutMs) {
    program_ = program;
    logFile_ = logFile;
    args_ = args;
    // Made only when there is none, so a restart keeps the key and earlier signatures still match
    // it.
    if (key_.empty()) {
        key_ = hub::NewPlatformKey();
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The log file grows over a restart: the port line is looked for in what this start writes.
    const size_t from = Log().size();
    ChildProcess::Launch launch;
    launch.environment = {KeyEnvironment()};
    if (!process_.Start(argv, logFile_, launch)) {
        return false;
    }
    return vktest::PollUntil(
               [&] {
                   const std::string all = Log();
                   const std::string log = all.size() > from ? all.substr(from) : std::string();
                   const size_t at = log.find(kPortLine);
                   const size_t end = at == std::string::npos ? at : log.find('\n', at);
                   // A line without its newline may be half written: "port=40" could still become
                   // "port=40123".
                   if (end == std::string::npos) {
                       return false;
                   }
                   // The count may reach past the newline, but stoi stops there: "port=40123\n" is
                   // read from offset 5 and gives 40123.
                   port_ = std::stoi(log.substr(at + sizeof(kPortLine) - 1, end - at));
                   return true;
               },
               timeoutMs) &&
           port_ > 0;
}

bool HubServerProcess::Restart(uint64_t timeoutMs) {
    const int port = port_;
    if (process_.Running()) {
        process_.Stop(SIGKILL);
    }
    const std::vector<std::string> kept = args_;
    std::vector<std::string> args = args_;
    args.push_back(kPortOption);
    args.push_back(std::to_string(port));
    // The server listens with SO_REUSEADDR: the old one's port is free to it at once.
    const bool started = Start(program_, logFile_, args, timeoutMs) && port_ == port;
    // Start stored the list with the port option added; putting the old one back keeps further
    // restarts from piling up such options.
    args_ = kept;
    return started;
}

std::string HubServerProcess::Address() const { return kHost + std::to_string(port_); }

std::string HubServerProcess::Environment() const { return kVariable + Address(); }

std::string HubServerProcess::Log() const { return ReadAll(logFile_); }

bool HubServerProcess::WaitForLog(const std::string& text, uint64_t timeoutMs) const {
    return vktest::PollUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

bool HubServerProcess::Reset(uint64_t timeoutMs) {
    // Counted before the signal: with two earlier resets in the log, only a third line ends the
    // wait.
    const size_t before = Count(Log(), kResetLine);
    if (!process_.Signal(SIGHUP)) {
        return false;
    }
    return vktest::PollUntil([&] { return Count(Log(), kResetLine) > before; }, timeoutMs);
}

}  // namespace vktest
