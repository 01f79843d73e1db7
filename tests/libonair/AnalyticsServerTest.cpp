// The monitor reports of the core-library engine against the loopback server: nothing leaves while the back end has
// monitor reporting off; with it on, a push start sends one network event.
#include <gtest/gtest.h>

#include <regex>

#include "LiveBackEndPaths.h"
#include "LiveServerFixture.h"
#include "SdkProbe.h"
#include "common/JsonUtil.h"
#include "libVkLiveSdk/Analytics.h"

namespace {

using namespace onair_test::backend;

using NS_VelkanliveSdk::AnalyticsConfig;
using onair_test::SdkProbe;
using onair_test::Waiter;

// Checks what the engine sends to the monitor log path of a loopback server. The fixture scripts
// an "ok" reply there, Reports switches reporting on or off through the analytics config, and an
// SdkProbe then raises the events. Sending runs on its own, so the tests wait for requests to end
// before they count them.
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";

class AnalyticsServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        Reply(kMonitorLogPath, kOk);
    }
    void Reports(int isUpload2) {
        // The upload address is set in both states, so silence in the "off" test comes from the
        // switch and not from a missing address.
        AnalyticsConfig a;
        a.isUpload2 = isUpload2;
        a.uploadUrl = Url("/up");
        lr->setAnalyticsConfig(a);
    }
};

TEST_F(AnalyticsServerTest, NothingIsSentWhileReportsAreOff) {
    Reports(0);
    SdkProbe sdk;
    sdk.reportNetworkEvent("startstream", "s1");
    NS_VelkanliveSdk::Analytics::instance().reportPublics("PC", "windows", "win7", "cm", "203.0.113.5", "R7", "u1");
    // A count of zero means something only after pending requests have had time to finish.
    Waiter::WaitRequestsEnded();
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(AnalyticsServerTest, PushStartSendsOneNetworkEventWithItsNineKeys) {
    Reports(1);
    SdkProbe sdk;
    sdk.m_pushWidth = 1280;
    sdk.m_pushHeight = 720;
    sdk.reportNetworkEvent("startstream", "R7_2001");
    ASSERT_TRUE(server.WaitForRequests(1));
    // The wait above returns at the first request; this one lets a surplus second request arrive,
    // so that the count of one is meaningful.
    Waiter::WaitRequestsEnded();
    const auto reqs = server.RequestsTo(kMonitorLogPath);
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("networkEvent", reqs[0].Header("msgType"));
    VKLIVE_COMMON::JsonPtr body = VKLIVE_COMMON::JsonLoad(reqs[0].body);
    ASSERT_TRUE(body) << reqs[0].body;
    // With the nine keys read below, this size shows that no further key is sent.
    EXPECT_EQ(9u, json_object_size(body.get()));
    const auto get = [&](const char* key) { return VKLIVE_COMMON::JsonGetString(body.get(), key); };
    EXPECT_EQ("wifi", get("nt"));
    EXPECT_EQ("", get("ss"));
    EXPECT_EQ("", get("no"));
    EXPECT_EQ("startstream", get("nce"));
    // regex_match must cover the whole text, so a time zone or fraction after the seconds would
    // fail.
    EXPECT_TRUE(std::regex_match(get("ti"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << get("ti");
    EXPECT_EQ("R7_2001", get("sn"));
    // Width and height from the probe, joined by a comma.
    EXPECT_EQ("1280,720", get("rr"));
    EXPECT_EQ("", get("cf"));
    EXPECT_EQ("", get("bt"));
}

}  // namespace
