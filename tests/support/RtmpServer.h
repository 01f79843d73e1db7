// The RTMP server of media tests: nginx with its RTMP module from Debian, run in the foreground as the test's own user
// on 127.0.0.1 and a free port, its log, pid file and recordings in a temporary folder. Applications: "live" (nothing
// recorded), "rec" (records every published stream to "<stream>.flv", its metadata as sent), "recu" (as "rec", but each
// publish to a file of its own, "<stream>-<publish time>.flv") and "deny" (refuses every publish before it starts); any
// other application name is absent. Started by the constructor, ended with the object; a
// test can stop and restart it on the same port, or hold it: a held server takes connections (the kernel completes
// them) and answers nothing until it is released. Owned by one test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace vktest {

class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Whether nginx runs and takes connections.
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    // "rtmp://127.0.0.1:<port>/live/<stream>"
    std::string Url(const std::string& stream) const;
    // "rtmp://127.0.0.1:<port>/<app>", the server part of a push URL whose key is the stream name.
    std::string AppUrl(const std::string& app) const;
    // Where the "rec" application records a stream.
    std::string RecordingPath(const std::string& stream) const;
    // The files "recu" recorded of a stream, oldest publish first.
    std::vector<std::string> UniqueRecordings(const std::string& stream) const;
    // Kills nginx (SIGKILL: open connections break); Restart starts it again on the same port.
    void Kill();
    // Kills nginx and keeps its port bound without listening, until Restart or the end: connections to it are refused
    // at once, and no other program on the machine can take the port and answer them.
    void KillAndHoldPort();
    bool Restart();
    // Holds nginx (SIGSTOP) until Release (SIGCONT), Kill, Restart or the end.
    void Hold();
    void Release();
    // Ends nginx as its operator does (SIGTERM) and answers its exit code (128 + signal), or -1 when it did not end
    // within timeoutMs; the server is gone afterwards.
    int Stop(uint64_t timeoutMs = 10'000);
    // nginx's process id while it runs, else -1.
    pid_t Pid() const { return nginx_.Pid(); }
    // nginx's log, for failure messages.
    std::string Log() const;

private:
    bool Launch();
    void ReleasePort();

    TempDir dir_;
    ChildProcess nginx_;
    int port_ = 0;
    int hookPort_ = 0;  // nginx's HTTP server, which answers the publish hook of "deny"
    bool ok_ = false;
    int heldPort_ = -1;  // the socket that holds the port after KillAndHoldPort
    bool held_ = false;
};

}  // namespace vktest
