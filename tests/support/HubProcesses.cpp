// The server and children of a multi-process test.
#include "support/HubProcesses.h"

namespace vktest {
namespace {

// Runs a server and named children, each started with a log named after it. StartChild puts the
// server's environment entry before the caller's own, and the children_ map owns what it starts.
// Logs joins the output of all of them for test messages.
constexpr char kServerName[] = "server";
constexpr char kLogSuffix[] = ".log";
constexpr char kOk[] = "0 ";

}  // namespace

HubProcesses::HubProcesses(std::string serverProgram) : serverProgram_(std::move(serverProgram)) {}

// The children go first: they are killed before the server they talk to stops.
HubProcesses::~HubProcesses() { children_.clear(); }

bool HubProcesses::StartServer(const std::vector<std::string>& args) {
    return server_.Start(serverProgram_, dir_.File(std::string(kServerName) + kLogSuffix), args);
}

DrivenChild* HubProcesses::StartChild(const std::string& name, const std::string& program,
                                      const std::vector<std::string>& environment) {
    std::vector<std::string> all{server_.Environment()};
    all.insert(all.end(), environment.begin(), environment.end());
    auto child = std::make_unique<DrivenChild>();
    if (!child->Start(program, dir_.File(name + kLogSuffix), all)) {
        return nullptr;
    }
    DrivenChild* started = child.get();
    // Starting a name again destroys the earlier child, which kills it and ends the pointer
    // returned for it.
    children_[name] = std::move(child);
    return started;
}

std::string HubProcesses::Logs() const {
    std::string out = std::string(kServerName) + ":\n" + server_.Log();
    for (const auto& [name, child] : children_) {
        out += "\n" + name + ":\n" + child->Log();
    }
    return out;
}

std::string HubProcesses::AfterOk(const std::string& answer) {
    // The space is part of the match: "0 abc" gives "abc", while a bare "0" is reported as not 0.
    if (answer.rfind(kOk, 0) != 0) {
        return "(not 0: " + answer + ")";
    }
    return answer.substr(sizeof(kOk) - 1);
}

}  // namespace vktest
