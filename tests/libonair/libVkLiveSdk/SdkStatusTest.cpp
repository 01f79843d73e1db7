// The status and statistics queries of the core-library engine: latency with its quality grade against the ping
// probe, push bit rates from the core library in join-live and from the local engine otherwise, pull bit rates from the
// player or the statistics table, system status, the local engine's records and dropped frames, and the device tests
// reaching the device self-test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "avcore/AvCore.h"
#include "avcore/AvCoreHub.h"
#include "common/KeyValueStore.h"
#include "common/SystemStatus.h"
#include "dshow/TestDevices.h"
#include "libVkLiveSdk/Analytics.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/ProcFixture.h"
#include "support/TempDir.h"
#include "util/CPing.h"
#include "win/Clock.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;
using VKLIVE_COMMON::CPing;

// Settings key of the host that is measured when there is neither a push nor a pull host. SetUp
// and TearDown both remove it, because the settings outlive a single test.
constexpr char kLatencyHostKey[] = "vksdk.latencyHost";
// These two are single bits that can be ORed. The tests below expect the engine to be asked with 1
// for a camera, 2 for a microphone and 3 for both.
constexpr uint32_t kCamera = VelkanLiveSDKImpl::kKindCamera;
constexpr uint32_t kMic = VelkanLiveSDKImpl::kKindMic;

// inet_addr gives the address in network byte order, the form in which the probe keys its targets.
// It resolves no names, so pass dotted literals.
uint32_t Addr(const char* text) { return inet_addr(text); }

// The probe over a plain UDP socket: Ping and GetResult work, the echo requests go nowhere, no thread; Reply makes a
// target's measured round trip.
class TestPing : public CPing {
public:
    // A datagram socket needs no raw-socket privilege, so the tests built on this class run for an
    // ordinary user.
    TestPing() { UseSocketForTest(socket(AF_INET, SOCK_DGRAM, 0)); }
    size_t Targets() { return TargetCount(); }
    void Reply(uint32_t host, unsigned roundTrip) {
        // The request is stamped roundTrip ticks in the past, so the probe computes that round
        // trip when it handles the answer. The result is exact under win::ScopedManualClock, where
        // no time passes between the stamp and the handling.
        std::vector<uint8_t> icmp = BuildEchoRequest(TickCount() - roundTrip);
        icmp[0] = 0;  // echo reply
        // The answer has to belong to a target the probe already knows, so call GetPingLatency
        // once before Reply. A failed ASSERT here returns from Reply alone; the calling test goes
        // on with the failure recorded.
        ASSERT_EQ(1, HandleIcmp(icmp.data(), icmp.size(), host, false));
    }
};

// Fixture with a recording engine in place of the local one and a probe of the SDK object. The
// table tests call SetUp and TearDown again for each case, inside the pair that gtest runs itself,
// so both must tolerate running twice in a row.
class SdkStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        onair_test::ResetLiveRequest();
        VKLIVE_COMMON::Settings().Remove(kLatencyHostKey);
        avcore::AvCoreHub::Instance().Reset();
        engine = std::make_shared<RecordingLiveControl>();
        // The engine is installed before the probe is constructed, and TearDown undoes this in
        // reverse: the probe goes first, then the engine.
        SetLiveControl(engine);
        sdk = std::make_unique<SdkProbe>();
        // The flag is set directly; no initialisation of the SDK runs here, and the tests fill the
        // lists and maps they need by hand.
        sdk->m_initSdk = true;
    }
    void TearDown() override {
        sdk.reset();
        SetLiveControl(nullptr);
        avcore::AvCoreHub::Instance().Reset();
        VKLIVE_COMMON::Settings().Remove(kLatencyHostKey);
        onair_test::ResetLiveRequest();
    }
    // Hands a fresh TestPing to the SDK object and returns a borrowed pointer. It stays valid
    // until m_ping is replaced or the probe is destroyed, so a table test has to fetch a new one
    // after each SetUp.
    TestPing* UsePing() {
        auto ping = std::make_unique<TestPing>();
        TestPing* raw = ping.get();
        sdk->m_ping = std::move(ping);
        return raw;
    }
    // A pushed stream under `key`: a link of an opened device of `kind` using it, entered in the push-stream map.
    std::shared_ptr<StreamDeviceInfo> Push(const std::string& key, uint32_t kind, int streamNumber = 0,
                                           bool stopped = false) {
        auto device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), "dev-" + key);
        device->kindBits = kind;
        // Gives 100, 101 and so on in the order of pushing; the numbers stay distinct as long as
        // no link is taken out of the list.
        device->numId = static_cast<uint32_t>(100 + sdk->m_vtSDInfoList.size());
        device->openState = DeviceInfoEx::kOpen;
        auto link = std::make_shared<StreamDeviceInfo>();
        VelkanLiveInternal::setLinkDevice(link, device);
        auto stream = std::make_shared<StreamInfoEx>();
        stream->streamKey = key;
        // The number under which the core library's figures are looked up: ScriptQos has to name
        // the same one. Pushes measured by the local engine can leave it 0.
        stream->streamId = streamNumber;
        VelkanLiveInternal::use(link, stream);
        {
            // The inner scope releases the list lock before the map lock is taken, so the two are
            // never held together here.
            std::lock_guard<std::mutex> lock(sdk->m_vtSDInfoListLock);
            sdk->m_vtSDInfoList.push_back(link);
        }
        std::lock_guard<std::mutex> lock(sdk->m_mapStopStreamByKeyLock);
        // The mapped value is true for a stopped stream. The entry then stays in the map, but the
        // sum over all pushes leaves it out.
        sdk->m_mapStopStreamByKey[key] = stopped;
        return link;
    }

    std::shared_ptr<RecordingLiveControl> engine;
    std::unique_ptr<SdkProbe> sdk;
};

// ---- Latency.

struct LatencyCase {
    const char* name;
    std::optional<unsigned> measured;  // none: no probe
    std::vector<uint32_t> pushKinds;   // the pushed streams' device kinds
    double pushRate;                   // each push's local rate
    int cameraTarget;                  // the local engine's camera video record's target rate, 0: no record
    // Inclusive bounds. Each row of the table sets both to the same value, which makes the check
    // exact.
    int low, high;                     // the latency answered
    // 0 is the best grade and 2 the worst; 2 also stands for nothing measured.
    int grade;
};

// The grade combines the round trip with the push rate. Without a push, up to 60 gives 0 and 61
// gives 1; 221 gives 2 whatever the push. With a push, a total rate below half of the expected one
// gives 2 even at a low round trip.
TEST_F(SdkStatusTest, LatencyAndGradeByTable) {
    // Worked example for the last two push rows: the expected rate is 2000 for the camera plus 160
    // for the microphone-only push, 2160, and half of it is 1080. Two pushes at 539 make 1078,
    // which is below it and gives grade 2; two at 540 make exactly 1080 and give grade 1.
    const std::vector<LatencyCase> cases = {
        {"no probe and no push: nothing measured", std::nullopt, {}, 0, 0, -1, -1, 2},
        {"100 without push", 100u, {}, 0, 0, 100, 100, 1},
        {"61 without push", 61u, {}, 0, 0, 61, 61, 1},
        {"60 without push", 60u, {}, 0, 0, 60, 60, 0},
        {"50 without push", 50u, {}, 0, 0, 50, 50, 0},
        {"221 is bad whatever the push", 221u, {kCamera}, 2000, 0, 221, 221, 2},
        {"220 with a push at the expected rate", 220u, {kCamera}, 500, 0, 220, 220, 1},
        {"50 with a = 300 below half of the floor 1000", 50u, {kCamera}, 300, 0, 50, 50, 2},
        {"50 with a = 500, half of the floor", 50u, {kCamera}, 500, 0, 50, 50, 1},
        {"a microphone-only push expects the floor 1000", 50u, {kMic}, 499, 0, 50, 50, 2},
        {"the camera record's target rate", 50u, {kCamera}, 999, 2000, 50, 50, 2},
        {"the camera record's target rate reached by half", 50u, {kCamera}, 1000, 2000, 50, 50, 1},
        {"160 per microphone-only push on top", 50u, {kCamera, kMic}, 539, 2000, 50, 50, 2},
        {"160 per microphone-only push reached", 50u, {kCamera, kMic}, 540, 2000, 50, 50, 1},
        {"measured 3 is shown as measured", 3u, {}, 0, 0, 3, 3, 0},
        {"measured 0 is shown as measured", 0u, {}, 0, 0, 0, 0, 0},
        {"measured 10 is shown", 10u, {}, 0, 0, 10, 10, 0},
        {"above 500 is 500", 800u, {}, 0, 0, 500, 500, 2},
    };
    for (const LatencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The stopped clock keeps the backdated reply exact: with real time a tick could pass and
        // turn 60 into 61, which is another grade.
        win::ScopedManualClock clock;
        LiveRequest::getInstance()->setPushHost("192.0.2.7");
        engine->SetPushBitrate(c.pushRate);
        // With 0 the engine has no camera record, and the expected rate falls back to the floor of
        // 1000.
        if (c.cameraTarget != 0) {
            LocalVideoInfo info;
            info.kbps = c.cameraTarget;
            engine->SetVideoInfo(1, info);
        }
        int n = 0;
        // Every push needs its own key, since the push-stream map holds one entry per key. The
        // recording engine answers the same rate for each, so the total is pushRate times the
        // number of pushes.
        for (uint32_t kind : c.pushKinds) Push("key" + std::to_string(n++), kind);
        if (c.measured) {
            TestPing* ping = UsePing();
            int grade = -1;
            EXPECT_EQ(-1.0, sdk->GetPingLatency(&grade));  // registers the target: nothing measured yet
            ping->Reply(Addr("192.0.2.7"), *c.measured);
        }
        // Reading does not use up the measurement: repeated calls without a new reply have to give
        // the same latency and grade.
        for (int round = 0; round < 3; ++round) {
            int grade = -1;
            const double latency = sdk->GetPingLatency(&grade);
            EXPECT_GE(latency, c.low);
            EXPECT_LE(latency, c.high);
            EXPECT_EQ(c.grade, grade);
        }
        TearDown();
    }
}

// A round trip under 10 ms is what loopback and a near server give: it is shown as measured, every time.
TEST_F(SdkStatusTest, SmallLatenciesAreShownAsMeasured) {
    win::ScopedManualClock clock;
    LiveRequest::getInstance()->setPushHost("192.0.2.7");
    TestPing* ping = UsePing();
    int grade = 0;
    EXPECT_EQ(-1.0, sdk->GetPingLatency(&grade));
    ping->Reply(Addr("192.0.2.7"), 3);
    // A set folds equal answers together, so fifty calls that agree leave one element and any
    // variation shows up as a second one.
    std::set<double> seen;
    for (int i = 0; i < 50; ++i) seen.insert(sdk->GetPingLatency(&grade));
    EXPECT_EQ((std::set<double>{3.0}), seen);
    EXPECT_EQ(0, grade);
}

// One combination of the three sources of the target. An empty host counts as not given.
struct TargetCase {
    const char* name;
    const char* pushHost;
    const char* pullHost;
    const char* setting;  // null: unset
    const char* target;   // null: nothing measured
};

// The first source that is not empty wins, and a port is cut off before the host is resolved. The
// host names in the table rely on the system resolving localhost to the IPv4 loopback address.
TEST_F(SdkStatusTest, TheTargetIsThePushHostThenThePullHostThenTheSetting) {
    const std::vector<TargetCase> cases = {
        {"push host first", "192.0.2.7", "192.0.2.8", "192.0.2.9", "192.0.2.7"},
        {"pull host without a push host", "", "192.0.2.8", "192.0.2.9", "192.0.2.8"},
        {"the setting without either", "", "", "192.0.2.9", "192.0.2.9"},
        {"a name resolved by the system", "localhost", "", nullptr, "127.0.0.1"},
        // Push and play addresses may name a port ("rtmp://127.0.0.1:1935/live/..."): the host is measured.
        {"a push host with its port", "127.0.0.1:1935", "", nullptr, "127.0.0.1"},
        {"a pull host name with its port", "", "localhost:19350", nullptr, "127.0.0.1"},
        {"the setting with a port", "", "", "192.0.2.9:80", "192.0.2.9"},
        {"nothing: the setting's default is empty", "", "", nullptr, nullptr},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        win::ScopedManualClock clock;
        LiveRequest::getInstance()->setPushHost(c.pushHost);
        LiveRequest::getInstance()->setPullHost(c.pullHost);
        // A null setting stays unset, because SetUp has just removed the key.
        if (c.setting != nullptr) VKLIVE_COMMON::Settings().Set(kLatencyHostKey, c.setting);
        TestPing* ping = UsePing();
        int grade = -1;
        // The first call registers the target and has no reply to report yet, so the answer is -1
        // with grade 2 in every row, with or without a target.
        EXPECT_EQ(-1.0, sdk->GetPingLatency(&grade));
        EXPECT_EQ(2, grade);
        if (c.target == nullptr) {
            EXPECT_EQ(0u, ping->Targets());
        } else {
            // The count and the lookup belong together: one target exists, and the probe knows it
            // under the expected address, so no other host was registered.
            EXPECT_EQ(1u, ping->Targets());
            EXPECT_EQ(0, ping->GetResult(Addr(c.target), nullptr, nullptr, nullptr));
        }
        TearDown();
    }
}

TEST_F(SdkStatusTest, AnUnresolvableTargetIsNotAvailableAtOnceAndIsTriedAgainNextCall) {
    win::ScopedManualClock clock;
    // The top-level domain invalid is reserved and never resolves, so the lookup fails on any
    // network.
    LiveRequest::getInstance()->setPushHost("no-such-host.invalid");
    TestPing* ping = UsePing();
    for (int round = 0; round < 2; ++round) {
        int grade = -1;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(-1.0, sdk->GetPingLatency(&grade));
        // A generous bound: the time a failing lookup takes depends on the system's resolver, and
        // the test rules out a call that hangs.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(2, grade);
        EXPECT_EQ(0u, ping->Targets());
    }
    // The next call resolves anew; once resolved, the address stays whatever the hosts say later.
    LiveRequest::getInstance()->setPushHost("192.0.2.7");
    int grade = -1;
    sdk->GetPingLatency(&grade);
    EXPECT_EQ(0, ping->GetResult(Addr("192.0.2.7"), nullptr, nullptr, nullptr));
    // The address has been resolved by now, so the new push host must be ignored: the count below
    // stays at one target.
    LiveRequest::getInstance()->setPushHost("192.0.2.8");
    sdk->GetPingLatency(&grade);
    EXPECT_EQ(1u, ping->Targets());
}

TEST_F(SdkStatusTest, RealProbeOfLoopbackWithRawSockets) {
    // This socket only finds out whether the process may open raw ones. It is closed at once, and
    // without the privilege the test is skipped, not failed.
    const int probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe < 0) GTEST_SKIP() << "no CAP_NET_RAW: raw ICMP sockets are refused";
    close(probe);
    auto ping = std::make_unique<CPing>();
    ASSERT_EQ(1, ping->StartPing());
    // Kept because ownership moves to the SDK object on the next line, while the test still has to
    // stop the probe at the end.
    CPing* raw = ping.get();
    sdk->m_ping = std::move(ping);
    LiveRequest::getInstance()->setPushHost("127.0.0.1");
    int grade = -1;
    double latency = -1.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first call merely registers the target, so the loop polls until a reply has been
    // measured. The deadline ends it when none comes, and the check for a latency of at least 0
    // then fails.
    while (latency < 0.0 && std::chrono::steady_clock::now() < deadline) {
        latency = sdk->GetPingLatency(&grade);
        if (latency < 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Loopback answers within a few milliseconds, shown as measured.
    EXPECT_GE(latency, 0.0);
    // 60 is the highest round trip that the table above still grades 0, so this bound and the
    // grade check agree.
    EXPECT_LE(latency, 60.0);
    EXPECT_EQ(0, grade);
    raw->StopPing();
}

// ---- Push bit rates.

struct QosCase {
    const char* name;
    int kbps;      // the core library's figure
    int previous;  // the record's previous rate
    int answer;    // -1: not available
};

TEST_F(SdkStatusTest, JoinLivePushRateComesFromTheCoreLibraryByTable) {
    const std::vector<QosCase> cases = {
        {"1 taken", 1, 400, 1},
        {"9990 taken", 9990, 400, 9990},
        {"0: not measured", 0, 400, -1},
        {"9991: not measured", 9991, 400, -1},
        {"negative: not measured", -5, 400, -1},
    };
    for (const QosCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sdk->LM = 1;
        // SetUp resets the hub, so the core library has to be initialised after it, again for each
        // case.
        ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
        auto link = Push("k1", kCamera | kMic, 31);
        link->captureKbps = c.previous;
        avcore::AvCoreHub::Instance().ScriptQos(31, 15, c.kbps);
        EXPECT_EQ(c.answer, sdk->GetPushBandwidth("k1"));
        EXPECT_EQ(c.answer, sdk->GetPushBandwidth(nullptr)) << "the only push";
        // The record keeps the last figure measured.
        EXPECT_EQ(static_cast<double>(c.answer < 0 ? c.previous : c.answer), link->captureKbps.load());
        // The frame rate is taken over in every row, including those whose bit rate is refused.
        EXPECT_EQ(15.0, link->captureFps.load());
        // In this mode the local engine is not asked at all, not even as a fallback when the core
        // library's figure is out of range.
        EXPECT_TRUE(engine->CallsTo("getPushBitrate").empty());
        TearDown();
    }
}

TEST_F(SdkStatusTest, TheRoomsJoinLiveModeAlsoAsksTheCoreLibraryPerStream) {
    ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
    // A room that merely allows join-live is not in it: the local engine's figure.
    engine->SetPushBitrate(300);
    sdk->m_joinLive = true;
    Push("k0", kCamera, 30);
    avcore::AvCoreHub::Instance().ScriptQos(30, 15, 900);
    // m_joinLive alone does not change the source: the answer is the engine's 300, not the 900
    // scripted for stream 30.
    EXPECT_EQ(300, sdk->GetPushBandwidth("k0"));
    {
        std::lock_guard<std::mutex> lock(sdk->m_mapStopStreamByKeyLock);
        // Stopping k0 takes it out of the sum checked below, which is then 700 + 64 = 764.
        sdk->m_mapStopStreamByKey["k0"] = true;
    }
    sdk->lm = 1;
    Push("k1", kCamera, 31);
    Push("k2", kMic, 32);
    avcore::AvCoreHub::Instance().ScriptQos(31, 15, 700);
    avcore::AvCoreHub::Instance().ScriptQos(32, 0, 64);
    EXPECT_EQ(700, sdk->GetPushBandwidth("k1"));
    EXPECT_EQ(64, sdk->GetPushBandwidth("k2"));
    EXPECT_EQ(764, sdk->GetPushBandwidth(nullptr));
    EXPECT_EQ(0, sdk->GetPushBandwidth("unknown"));
}

TEST_F(SdkStatusTest, LocalPushRateOutOfRangeIsNotAvailable) {
    auto link = Push("k1", kCamera | kMic, 31);
    // The fraction is cut off, not rounded: 700.6 is answered as 700.
    engine->SetPushBitrate(700.6);
    EXPECT_EQ(700, sdk->GetPushBandwidth("k1"));
    EXPECT_EQ((std::vector<std::string>{"3"}), engine->CallsTo("getPushBitrate")[0].args);
    // The range is checked before the fraction is cut: 9990.5 is refused although it would
    // truncate to the allowed 9990.
    for (double outOfRange : {-1.0, 9990.5, 1e9}) {
        engine->SetPushBitrate(outOfRange);
        EXPECT_EQ(-1, sdk->GetPushBandwidth("k1")) << outOfRange;
    }
    engine->SetPushBitrate(9990.0);
    EXPECT_EQ(9990, sdk->GetPushBandwidth("k1"));
    // No link, or a link whose devices give no push type: 0.
    EXPECT_EQ(0, sdk->GetPushBandwidth("unknown"));
    link->device->kindBits = 0x4;  // a speaker pushes nothing
    // Having nothing to push is a known 0 and differs from -1, which means a running push could
    // not be measured.
    EXPECT_EQ(0, sdk->GetPushBandwidth("k1"));
}

// The sum counts what is measured: not available only while pushes run and none of them is measured.
TEST_F(SdkStatusTest, TheSumOfAllPushesIsNotAvailableOnlyWhenNoneIsMeasured) {
    EXPECT_EQ(0, sdk->GetPushBandwidth(nullptr)) << "no push";
    ASSERT_EQ(0, VKL::AVCORE::Init(1, "", 0));
    sdk->lm = 1;
    Push("k1", kCamera, 31);
    Push("k2", kMic, 32);
    // Both figures are 0, which counts as not measured, so the sum has nothing to add up and is
    // -1.
    avcore::AvCoreHub::Instance().ScriptQos(31, 15, 0);
    avcore::AvCoreHub::Instance().ScriptQos(32, 0, 0);
    EXPECT_EQ(-1, sdk->GetPushBandwidth(nullptr));
    avcore::AvCoreHub::Instance().ScriptQos(32, 0, 64);
    // The unmeasured k1 is skipped; adding its -1 would give 63.
    EXPECT_EQ(64, sdk->GetPushBandwidth(nullptr));
}

// The encode times are the local engine's encoders' own, for the stream's push type; -1 while none is measured.
TEST_F(SdkStatusTest, EncodeTimesComeFromTheEncoders) {
    EXPECT_EQ(-1, sdk->GetVideoEncodeMS("k1")) << "no such stream";
    EXPECT_EQ(-1, sdk->GetAudioEncodeMS(nullptr));
    Push("k1", kCamera | kMic, 31);
    EXPECT_EQ(-1, sdk->GetVideoEncodeMS("k1")) << "no encode yet";
    engine->SetEncodeMs(7, 2);
    EXPECT_EQ(7, sdk->GetVideoEncodeMS("k1"));
    EXPECT_EQ(2, sdk->GetAudioEncodeMS("k1"));
    // The last call is checked, because the query before SetEncodeMs may have been recorded as
    // well. The argument 3 is the push type of camera and microphone together.
    EXPECT_EQ((std::vector<std::string>{"3"}), engine->CallsTo("getVideoEncodeMs").back().args);
    EXPECT_EQ((std::vector<std::string>{"3"}), engine->CallsTo("getAudioEncodeMs").back().args);
    // The fixture's own pointer keeps the engine alive while it is uninstalled, so the same object
    // can be put back below.
    SetLiveControl(nullptr);
    EXPECT_EQ(-1, sdk->GetVideoEncodeMS("k1")) << "no engine";
    SetLiveControl(engine);
}

TEST_F(SdkStatusTest, TheSumOfAllPushesSkipsStoppedKeys) {
    engine->SetPushBitrate(250);
    Push("a", kCamera);
    Push("b", kMic);
    Push("c", kCamera, 0, true);
    // Keys a and b count 250 each and the stopped c counts nothing. A null key and an empty one
    // both ask for the sum.
    EXPECT_EQ(500, sdk->GetPushBandwidth(nullptr));
    EXPECT_EQ(500, sdk->GetPushBandwidth(""));
    EXPECT_EQ(4u, engine->CallsTo("getPushBitrate").size());  // two calls, two pushes each
}

// ---- Pull bit rates.

class SdkPullRateTest : public SdkStatusTest {
protected:
    // Enters a pulled stream in the process-wide LiveRequest and returns its record. The route
    // decides where the bit rate comes from: 2 reads the statistics table under sid, 1 asks the
    // player, and 0 is not pulled.
    static std::shared_ptr<PushStreamInfo> Pulled(const std::string& name, int sid, int road) {
        PushStreamInfo s;
        s.sn = name;
        s.sid = sid;
        auto info = LiveRequest::getInstance()->streamInfoAdd(s);
        info->setPullRoad(road);
        return info;
    }
};

TEST_F(SdkPullRateTest, CoreRouteReadsTheStatisticsTableAndTheSumSkipsDeletedStreams) {
    Analytics::instance().setStream(9101, "core1");
    // The table holds bits per second and the query answers whole thousands: 640'900 becomes 640.
    Analytics::instance().updateVideo(9101, 15, 640'900, 640, 360);
    Analytics::instance().setStream(9102, "core2");
    Analytics::instance().updateVideo(9102, 15, 320'000, 320, 180);
    Pulled("core1", 9101, 2);
    Pulled("core2", 9102, 2);
    Pulled("nostats", 9103, 2);
    // Shares the stream number of core1, which has statistics, so its 0 must come from the route
    // and not from a missing entry.
    Pulled("unpulled", 9101, 0);
    EXPECT_EQ(640, sdk->GetPushStreamStat("core1"));
    EXPECT_EQ(0, sdk->GetPushStreamStat("nostats"));
    EXPECT_EQ(0, sdk->GetPushStreamStat("unpulled"));
    EXPECT_EQ(0, sdk->GetPushStreamStat("missing"));
    // 640 + 320 = 960; the stream without statistics and the one not pulled add nothing.
    EXPECT_EQ(960, sdk->GetPushStreamStat(nullptr));
    LiveRequest::getInstance()->streamInfoDel("core2", false);
    EXPECT_EQ(0, sdk->GetPushStreamStat("core2"));
    EXPECT_EQ(640, sdk->GetPushStreamStat(""));
}

TEST_F(SdkPullRateTest, PlayerRouteReadsThePlayersBitRate) {
    playersdk::PlayerControls::Instance().Reset();
    vktest::TempDir dir("pullrate");
    const std::string clip = dir.File("clip.mp4");
    // Makes a one-second clip for the player to open. The test fails here if ffmpeg with libx264
    // is not installed.
    ASSERT_EQ(0, vktest::ChildProcess::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                                            "yuv420p", clip}));
    auto player = std::make_shared<playersdk::PlayerSDK>();
    ASSERT_EQ(0, player->Attach(clip, nullptr, 0));
    // The expected value is read from the player, since the clip's bit rate depends on the
    // installed encoder.
    const int bitrate = player->GetBitrate();
    ASSERT_GT(bitrate, 0);
    auto info = Pulled("cdn", 5, 1);
    info->setPlayer(player);
    // The test gives up its own reference, so the player has to be kept alive by the stream's
    // record for the next queries to succeed.
    player.reset();
    EXPECT_EQ(bitrate, sdk->GetPushStreamStat("cdn"));
    EXPECT_EQ(bitrate, sdk->GetPushStreamStat(nullptr));
    // Route 1 without a player answers 0.
    info->setPlayer(nullptr);
    EXPECT_EQ(0, sdk->GetPushStreamStat("cdn"));
    playersdk::PlayerControls::Instance().Reset();
}

// ---- The other queries.

TEST_F(SdkStatusTest, SystemStatusFillsOnlyThePointersGiven) {
    // -7 lies outside any valid answer, so a value that is still -7 shows a pointer that was not
    // filled.
    int p1 = -7;
    sdk->GetSysStatusInfo(&p1, nullptr, nullptr, nullptr);
    EXPECT_GE(p1, 0);
    EXPECT_LE(p1, 100);
    int p2 = -7, p3 = -7, p4 = -7;
    p1 = -7;
    sdk->GetSysStatusInfo(&p1, &p2, &p3, &p4);
    EXPECT_GE(p1, 0);
    EXPECT_EQ(0, p2);
    EXPECT_GE(p3, 0);
    EXPECT_EQ(0, p4);
    p3 = -7;
    sdk->GetSysStatusInfo(nullptr, nullptr, &p3, nullptr);
    EXPECT_GE(p3, 0);
    // With no pointer to fill, the call simply has to return.
    sdk->GetSysStatusInfo(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(SdkStatusTest, SystemCpuIsTheLoadBetweenCallsTruncated) {
    vktest::ProcFixture proc;
    // The eight counters add up to 1000. The first, second, third and fifth make 100 + 20 + 30 +
    // 50 = 200, which is the 20 percent expected from the first call.
    proc.Stat("100 20 30 800 50 0 0 0", 4);
    VKLIVE_COMMON::SystemStatus status(proc.root);
    VKLIVE_COMMON::SystemStatus* const processWide = VKLIVE_COMMON::SystemStatus::instance;
    // The query reads the process-wide instance, so it is pointed at the fixture's files for this
    // test. It must be put back before status goes out of scope; an ASSERT added in between would
    // return early and leave a dangling pointer.
    VKLIVE_COMMON::SystemStatus::instance = &status;
    int p1 = -7, p2 = -7, p4 = -7;
    sdk->GetSysStatusInfo(&p1, &p2, nullptr, &p4);
    EXPECT_EQ(20, p1);  // since the system started
    EXPECT_EQ(0, p2);
    EXPECT_EQ(0, p4);
    proc.Stat("150 20 80 1000 50 10 0 0", 4);
    sdk->GetSysStatusInfo(&p1, nullptr, nullptr, nullptr);
    // The first and third counters grew by 50 each. The total grew by 310, including the 10 of the
    // sixth counter, which is not among the busy ones. 100 / 310 is 32.2 percent, cut to 32.
    EXPECT_EQ(32, p1);  // 100 busy of 310 since the first call
    VKLIVE_COMMON::SystemStatus::instance = processWide;
}

TEST_F(SdkStatusTest, InformationRecordsAreTheLocalEnginesPointersOrNull) {
    LocalVideoInfo video;
    video.width = 1280;
    engine->SetVideoInfo(1, video);
    LocalAudioInfo audio;
    audio.sampleRate = 48000;
    engine->SetAudioInfo(2, audio);
    auto camera = Push("kc", kCamera);
    auto mic = Push("km", kMic);
    // The ids are copied, so they can still be used for lookups after the link's device has been
    // reset.
    const std::string cameraId = camera->device->identifier;
    const std::string micId = mic->device->identifier;
    const LocalVideoInfo* expectedVideo = engine->getVideoInfo(1);
    const LocalAudioInfo* expectedAudio = engine->getAudioInfo(2);
    ASSERT_NE(nullptr, expectedVideo);
    ASSERT_NE(nullptr, expectedAudio);
    // Pointers are compared, not contents: the caller gets the engine's own record and does not
    // own it.
    EXPECT_EQ(expectedVideo, sdk->GetLocalVideoInfo(cameraId.c_str()));
    EXPECT_EQ(expectedVideo, sdk->GetVideoOutPutInfo(cameraId.c_str()));
    EXPECT_EQ(expectedAudio, sdk->GetLocalAudioInfo(micId.c_str()));
    EXPECT_EQ(expectedAudio, sdk->GetAudioOutPutInfo(micId.c_str()));
    // 66 and 67 ask the engine's second entries, 70 and 71 the first ones, each for the device's push type.
    ASSERT_EQ(1u, engine->CallsTo("getLocalVideoInfo").size());
    EXPECT_EQ((std::vector<std::string>{"1"}), engine->CallsTo("getLocalVideoInfo")[0].args);
    ASSERT_EQ(1u, engine->CallsTo("getLocalAudioInfo").size());
    EXPECT_EQ((std::vector<std::string>{"2"}), engine->CallsTo("getLocalAudioInfo")[0].args);
    // The recording engine also logs the direct call made above to get the expected pointer, so
    // adding another such call changes this count.
    EXPECT_EQ(2u, engine->CallsTo("getVideoInfo").size());  // the expectation above and 70
    EXPECT_EQ(2u, engine->CallsTo("getAudioInfo").size());
    // The engine has no audio record of the camera's push type, nor a video record of the microphone's.
    EXPECT_EQ(nullptr, sdk->GetLocalAudioInfo(cameraId.c_str()));
    EXPECT_EQ(nullptr, sdk->GetVideoOutPutInfo(micId.c_str()));
    // The client's id of the device list finds the device too.
    {
        std::lock_guard<std::mutex> lock(sdk->m_vtDeviceIdMapLock);
        SdkProbe::DeviceIdEntry entry;
        entry.type = 4;
        // strId names the device itself and strDestId is the id the client passes, so the lookup
        // below goes from the client's id to the camera.
        entry.strId = cameraId;
        entry.strDestId = "client-camera";
        sdk->m_vtDeviceIdMap.push_back(entry);
    }
    EXPECT_EQ(expectedVideo, sdk->GetLocalVideoInfo("client-camera"));
    // A closed device (its link's device reset) is unknown.
    VelkanLiveInternal::resetLinkDevice(mic);
    EXPECT_EQ(nullptr, sdk->GetLocalAudioInfo(micId.c_str()));
    EXPECT_EQ(nullptr, sdk->GetAudioOutPutInfo(micId.c_str()));
    // The cast gives all three entries the type const char*; with a bare nullptr the list would
    // have no common element type and would not compile.
    for (const char* unknown : {static_cast<const char*>(nullptr), "", "missing"}) {
        EXPECT_EQ(nullptr, sdk->GetLocalVideoInfo(unknown));
        EXPECT_EQ(nullptr, sdk->GetLocalAudioInfo(unknown));
        EXPECT_EQ(nullptr, sdk->GetVideoOutPutInfo(unknown));
        EXPECT_EQ(nullptr, sdk->GetAudioOutPutInfo(unknown));
    }
}

TEST_F(SdkStatusTest, EncodeTimesNotMeasuredAreNotAvailableAndReservedSlotsFalse) {
    // The stream exists but SetEncodeMs is not called, so k1 gets the same -1 as the ids that
    // match nothing.
    Push("k1", kCamera);
    for (const char* id : {static_cast<const char*>(nullptr), "", "k1", "other"}) {
        EXPECT_EQ(-1, sdk->GetVideoEncodeMS(id));
        EXPECT_EQ(-1, sdk->GetAudioEncodeMS(id));
    }
    EXPECT_FALSE(sdk->Reserved62(1));
    EXPECT_FALSE(sdk->Reserved63());
}

TEST_F(SdkStatusTest, DroppedFramesByStreamIdForItsPushType) {
    engine->SetDroppedFramesPercent(2.5);
    Push("k1", kCamera | kMic);
    EXPECT_EQ(2.5, sdk->GetDroppedFramesPercent("k1"));
    ASSERT_EQ(1u, engine->CallsTo("getDroppedFramesPercent").size());
    EXPECT_EQ((std::vector<std::string>{"3"}), engine->CallsTo("getDroppedFramesPercent")[0].args);
    EXPECT_EQ(0.0, sdk->GetDroppedFramesPercent("unknown"));
    EXPECT_EQ(0.0, sdk->GetDroppedFramesPercent(nullptr));
    // The count has not moved: an unknown or null id is answered with 0.0 without asking the
    // engine.
    EXPECT_EQ(1u, engine->CallsTo("getDroppedFramesPercent").size());
}

TEST_F(SdkStatusTest, DeviceTestsReachTheDeviceSelfTest) {
    // The simulated devices are shared by the whole process, so they are cleared before the test
    // and again at its end.
    dshow::test::ResetAll();
    dshow::test::MicrophoneSpec mic;
    mic.name = L"Desk Mic";
    mic.path = L"\\\\?\\audio#desk";
    dshow::test::AddMicrophone(mic);
    // Before the start nothing opens.
    EXPECT_FALSE(sdk->OpenAudioDeviceTest("Desk Mic"));
    EXPECT_FALSE(sdk->OpenVideoDeviceTest("none", 0));
    EXPECT_EQ(0, sdk->startDeviceTest(nullptr, nullptr));
    EXPECT_TRUE(sdk->OpenAudioDeviceTest("Desk Mic"));
    // No device of this name was added, and Desk Mic is still open at this point.
    EXPECT_FALSE(sdk->OpenAudioDeviceTest("Other Mic"));
    EXPECT_TRUE(sdk->CloseAudioDeviceTest());
    EXPECT_FALSE(sdk->OpenVideoDeviceTest("none", 0));
    // Closing succeeds even though the open just before it was refused.
    EXPECT_TRUE(sdk->CloseVideoDeviceTest());
    // A second start without a stop tears the test down, as the self-test does.
    EXPECT_EQ(-1, sdk->startDeviceTest(nullptr, nullptr));
    // The failed second start has ended the running test, so opening is refused again until the
    // fresh start below, which succeeds.
    EXPECT_FALSE(sdk->OpenAudioDeviceTest("Desk Mic"));
    EXPECT_EQ(0, sdk->startDeviceTest(nullptr, nullptr));
    EXPECT_EQ(0, sdk->stopDeviceTest(nullptr, nullptr));
    dshow::test::ResetAll();
}

}  // namespace
