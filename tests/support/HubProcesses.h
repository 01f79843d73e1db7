// The processes of a multi-process test at the loopback hub server: the server program and the child programs that
// meet there, each writing its log to a file of its own temporary folder. Ended (children killed, the server stopped)
// when the object dies. Owned by one test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/DrivenChild.h"
#include "support/HubServerProcess.h"
#include "support/TempDir.h"

namespace vktest {

class HubProcesses {
public:
    // `serverProgram`: the hub_server binary.
    explicit HubProcesses(std::string serverProgram);
    ~HubProcesses();
    HubProcesses(const HubProcesses&) = delete;
    HubProcesses& operator=(const HubProcesses&) = delete;

    bool StartServer(const std::vector<std::string>& args = {});
    // Kills the server and starts it again on the same port (HubServerProcess::Restart).
    bool RestartServer() { return server_.Restart(); }
    // Starts `program` as the child `name`, with the server's address and `environment` ("NAME=value" entries) in its
    // environment; null when it did not start.
    DrivenChild* StartChild(const std::string& name, const std::string& program,
                            const std::vector<std::string>& environment = {});
    HubServerProcess& Server() { return server_; }
    // The server's log and every child's, each under its name: what a failing test reports.
    std::string Logs() const;

    // The rest of a send's answer after its code 0 (the digest of what was sent), or a text saying the code was not 0.
    static std::string AfterOk(const std::string& answer);

private:
    const std::string serverProgram_;
    TempDir dir_{"hub-processes"};
    HubServerProcess server_;
    std::map<std::string, std::unique_ptr<DrivenChild>> children_;
};

}  // namespace vktest
