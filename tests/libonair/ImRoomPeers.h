// Peers of the IM hub in one room group: each logs in once and joins the group, and the live commands they send are
// delivered before the call returns.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"

namespace onair_test {

class ImRoomPeers {
public:
    // `group` is the room's IM group (the business prefix and the room id).
    explicit ImRoomPeers(std::string group) : group_(std::move(group)) {}

    // Waits until the IM manager's entry threads ended and the hub delivered everything sent so far.
    static void Settle() {
        ASSERT_TRUE(static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000));
        ASSERT_TRUE(im::ImHub::Instance().Drain());
    }
    // The peer logged in as `identifier`, made and joined to the group on its first use.
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) {
        auto it = peers_.find(identifier);
        if (it != peers_.end()) return it->second;
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(group_));
        peers_[identifier] = peer;
        return peer;
    }
    // A live command (custom data `json` with the command description) from `from` to the group, delivered.
    void Command(const std::string& from, const std::string& json) {
        Peer(from)->SendCustom(2, group_, json, kCommandDesc);
        Settle();
    }
    const std::string& group() const { return group_; }

    static constexpr char kCommandDesc[] = "VKIM_LIVE_CMD_DESC";

private:
    std::string group_;
    std::map<std::string, std::shared_ptr<im::ImPeer>> peers_;
};

}  // namespace onair_test
