// A layer's router at the loopback hub server: the IRouter operations of this process's parties, carried over the
// process's HubLink to the server, which keeps every process's sign-ins and rooms of the layer (the layer's name keeps
// the layers' rooms apart there).
//
// Guarantees (IRouter's, across processes): each operation answers when the server has acted on it; what it causes for
// parties of this process has reached them before it returns, and what it causes for parties of other processes
// reaches them in the server's order per receiver. A party is known to the server by a number this router gives it;
// the server takes the identifier of what a party sends from that party's sign-in. Reset detaches and signs out this
// process's parties only: the server's rooms are reset by the server's own control. While the link is down every
// operation fails with kNotSignedIn, Members answers no one and StateOf the empty state.
//
// When the link comes back after a loss, the router signs its parties in again as they were (identifier and credential)
// and rejoins the rooms they had joined, then tells each party (Party::OnConnection); it tells them of the loss too.
//
// One router per layer on a link: a second one of the same layer takes the first's pushes.
//
// Threads: every method is safe from any thread but the link's receiving thread. Party callbacks run on that thread
// with this router's lock held (hub/Party.h), never after Detach or Reset has returned for that party.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hub/HubLink.h"
#include "hub/IRouter.h"

namespace hub {

class ClientRouter : public IRouter {
public:
    ClientRouter(HubLink& link, std::string layer);
    ~ClientRouter() override;
    ClientRouter(const ClientRouter&) = delete;
    ClientRouter& operator=(const ClientRouter&) = delete;

    using IRouter::SignIn;
    Result SignIn(Party& party, const std::string& identifier, const std::string& credential) override;
    Result SignOut(Party& party) override;
    PartyState StateOf(const Party& party) const override;
    void Detach(Party& party) override;
    Result Join(Party& party, const std::string& room) override;
    Result Leave(Party& party, const std::string& room) override;
    Result SendToRoom(Party& from, const std::string& room, const std::string& payload) override;
    Result SendDroppableToRoom(Party& from, const std::string& room, const std::string& payload) override;
    Result SendToParty(Party& from, const std::string& identifier, const std::string& payload) override;
    Result Broadcast(const std::string& room, const std::string& payload) override;
    void CreateRoom(const std::string& room) override;
    void SetRequireExistingRooms(bool require) override;
    std::vector<std::string> Members(const std::string& room) const override;
    void Reset() override;

private:
    // The party's number, given now when it has none.
    uint64_t IdOf(Party& party);
    // The party's number, or 0 when it has none.
    uint64_t KnownId(const Party& party) const;
    // One request of the layer; nothing when the link failed.
    std::optional<HubLink::Answer> Ask(wire::Kind kind, Json::Value header, const std::string& bytes = {}) const;
    // A request about a party whose answer is a router result.
    Result PartyCall(Party& party, wire::Kind kind, Json::Value header, const std::string& bytes = {});
    // Forgets the party here (nothing reaches it from now on) and tells the server.
    void Forget(uint64_t id);
    // What the server pushes to this process's parties (receiving thread).
    void Deliver(const wire::Frame& frame);
    // The link went down or came back (the link's watching thread).
    void OnLink(bool up);

    // What the server held for a party, kept to bring it back after a loss.
    struct Held {
        std::string identifier;
        std::string credential;
        bool signedIn = false;
        std::set<std::string> rooms;
    };

    HubLink& link_;
    const std::string layer_;
    mutable std::mutex mutex_;  // guards the numbers; held while a party callback runs
    std::map<const Party*, uint64_t> ids_;
    std::map<uint64_t, Party*> parties_;
    std::map<uint64_t, Held> held_;
    uint64_t nextId_ = 1;
};

}  // namespace hub
