// The fixture of the Zego stand-in's tests: a fresh cloud per test, one event log registered for every callback,
// and helpers that start the SDK and log into a room.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ZegoEventLog.h"
#include "zego/LiveRoom.h"
#include "zego/ZegoHub.h"

namespace zego_test {

class ZegoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Hub().Reset();
        log.RegisterAll();
    }

    void TearDown() override {
        log.UnregisterAll();
        Hub().Reset();
    }

    static zego::ZegoHub& Hub() { return zego::ZegoHub::Instance(); }

    // Starts the SDK as `user` and waits for its answer.
    void Start(const std::string& user = "anchor") {
        ASSERT_TRUE(ZEGO::LIVEROOM::SetUser(user.c_str(), user.c_str()));
        unsigned char sign[] = {0x01, 0x02, 0x03};
        ASSERT_TRUE(ZEGO::LIVEROOM::InitSDK(1234, sign, 3));
        ASSERT_TRUE(log.WaitForLine("OnInitSDK 0"));
    }

    // Starts the SDK and logs into `room`, waiting for the login's answer.
    void StartInRoom(const std::string& room = "room1", const std::string& user = "anchor") {
        Start(user);
        ASSERT_TRUE(ZEGO::LIVEROOM::LoginRoom(room.c_str(), 1, ""));
        ASSERT_TRUE(log.WaitForLine("OnLoginRoom 0 " + room));
    }

    // Whether no callback of the log ran on the test's own thread.
    bool NoCallbackOnThisThread() const { return log.Threads().count(std::this_thread::get_id()) == 0; }

    ZegoEventLog log;
};

}  // namespace zego_test
