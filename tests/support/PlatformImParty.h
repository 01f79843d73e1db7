// The platform's own IM party: a peer of the IM layer's hub, signed in through the hub server as the platform
// ("administrator"), that sends the notices of the platform server's routes to the room groups and users there, as
// the platform's servers do after a request. Joins a group the first time it sends to it (the hub delivers group
// messages from members only), so the group's members see one more member.
//
// Not provided: receiving (what reaches the party is kept by the peer and never read), a second sign-in.
//
// Threads: any thread; Send may run on several server threads at once.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "support/RouteNotice.h"

namespace im {
class ImPeer;
}

namespace vktest {

class PlatformImParty : public ImNoticeSink {
public:
    // The platform's IM identifier, the one sender the clients take platform notices from.
    static constexpr const char* kIdentifier = "administrator";

    PlatformImParty() = default;
    ~PlatformImParty() override;
    PlatformImParty(const PlatformImParty&) = delete;
    PlatformImParty& operator=(const PlatformImParty&) = delete;

    // Signs in at the hub server the process is given (VKLIVE_HUB), with the signature the platform's key makes for
    // its identifier. False with `error` set when the process has no hub server, the server does not answer, or the
    // sign-in is refused.
    bool Start(const std::string& key, std::string* error);
    // Signs out (the process's other parties at the server stay).
    void Stop();

    // ImNoticeSink: sends the notice, writing a line to standard error when the hub refuses it.
    void Send(const ImNotice& notice) override;
    void Skipped(const std::string& why) override;

private:
    std::mutex mutex_;  // guards peer_ and joined_, and keeps the notices in the order they were sent
    std::shared_ptr<im::ImPeer> peer_;
    std::set<std::string> joined_;
};

}  // namespace vktest
