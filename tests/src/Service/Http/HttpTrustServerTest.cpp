// The HTTP client service in the trust table (support/TrustTable.h): its extra CA file is "http.caFile"; a request
// is a JSON GET; its log is the client log.
#include "HttpClientTestBase.h"
#include "src/LogCapture.h"
#include "support/TrustTable.h"

namespace {

class HttpTrustServerTest : public HttpClientTestBase {};

TEST_F(HttpTrustServerTest, TrustTable) {
    vktest::RunTrustTable([this](const std::string& caFile, const std::string& url) {
        Global()->SetString("http.caFile", caFile);
        LogCapture log;
        HttpResult r;
        http_->JsonApi(base::Url(url), "", Into(r), nullptr, 15);
        EXPECT_TRUE(Wait(r));
        return vktest::TrustOutcome{r.code == 0, log.Lines()};
    });
}

}  // namespace
