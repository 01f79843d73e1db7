// The controller's timers and boxes, for tests: the flows that start its timers come with their own features. And
// the completions of its operations that are not written yet, held for a test to answer as the flows will.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Manager/LiveRoomManager.h"

class LiveRoomManagerTestPeer {
public:
    // The twelve timers UnLoad kills, in its order.
    static std::vector<uint64_t*> OwnedTimers(LiveRoomManager* m) {
        return {&m->m_kickOutTimer, &m->m_stopLiveTimer,  &m->m_mediaProgressTimer, &m->m_rollCallTimer,
                &m->m_linkMicTimer, &m->m_callNameTimer1, &m->m_callNameTimer2,     &m->m_callNameTimer3,
                &m->m_inviteTimer,  &m->m_raiseHandTimer, &m->m_guestTimer2,        &m->m_guestTimer1};
    }
    // The three timers other flows own (play and CPU indicators, lottery count-down).
    static std::vector<uint64_t*> OtherTimers(LiveRoomManager* m) {
        return {&m->m_playTickTimer, &m->m_cpuTickTimer, &m->m_lotteryTimer};
    }
    static bool HasBoxes(LiveRoomManager* m) { return m->m_pMsgBox && m->m_pMsgBox2; }
    static bool HasNoBox(LiveRoomManager* m) { return !m->m_pMsgBox && !m->m_pMsgBox2; }

    // The completions the controller's refused operations were handed while held (by operation name; the last one
    // of each), and the file list's.
    using RefusalHold = LiveRoomManager::RefusalHold;
    // Holds refused completions in `hold` from now on (null: answers them at once again).
    static void HoldRefusals(LiveRoomManager* m, RefusalHold* hold) { m->refusalHold_ = hold; }

    // ---- The network speed test ----
    struct SpeedFlags {
        bool testing, tested, good;
    };
    static SpeedFlags Speed(LiveRoomManager* m) { return {m->m_bSpeedTesting, m->m_bSpeedTested, m->m_bNetworkGood}; }
    static bool SpeedTestRunning(LiveRoomManager* m) { return m->m_speedTest != nullptr; }
    // Replaces the ICMP probe of later chains.
    static void SetPingProbe(LiveRoomManager* m, LiveRoomManager::PingProbe probe) {
        m->m_pingProbe = std::move(probe);
    }
    static void StartSpeedTest(LiveRoomManager* m) { m->OnSpeedTest(); }
    static void StopSpeedTest(LiveRoomManager* m) { m->StopSpeedTest(); }
    static unsigned PreviewFlags(LiveRoomManager* m) { return m->PreviewFlags(); }
    // Starts a chain and hands it a measured result, as its upload completion does.
    static void Result(LiveRoomManager* m, int average, double rate) {
        m->OnSpeedTest();
        m->m_speedTest->stop = true;  // its own stages end here
        m->OnSpeedTestResult(m->m_speedTest, average, rate);
    }
};
