// The one transfer set-up against the loopback servers of the run's CA and of another CA: trust added to the
// system's, a refused CA file failing every transfer after one line, proxy, limits and no trace output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "net/TransferSetup.h"
#include "net/TrustStore.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/UnusedPort.h"

namespace {

using vktest::PlatformServer;
using vktest::PlatformServerOptions;
using vktest::ServerReply;

// Runs libcurl transfers through TransferSetup against two loopback servers, one of the run's CA
// and one of another CA, so that the result code tells which CAs were trusted. Tests that need
// only that code go through Fetch; those that look at the setup or steer the handle do its steps
// themselves. The system's trust can be replaced for the whole process, so it has to be put back
// afterwards. The write callback reports the full byte count because libcurl takes a smaller one
// as a write error.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// GoogleTest builds a new fixture for each test, so the servers, their routes and the temporary
// folder are not shared between tests.
class TransferSetupTest : public ::testing::Test {
protected:
    TransferSetupTest() : otherCa_(OtherCaOptions()) {
        runCa_.Route("*", "/t", ServerReply::Text("ok"));
        otherCa_.Route("*", "/t", ServerReply::Text("ok"));
    }
    // Static because the constructor calls it in its initialiser list, before the members exist.
    // With http off, tests may ask this server only for its HTTPS address.
    static PlatformServerOptions OtherCaOptions() {
        PlatformServerOptions options;
        options.http = false;
        options.otherCa = true;
        return options;
    }
    // Needed besides the reset in Fetch, since a test may replace the system's trust directly and
    // Fetch undoes only what it was given itself.
    void TearDown() override { net::TrustStore::SetSystemTrustForTest("", ""); }
    // A fresh handle for `url`, set up with `options`; `systemCa` (when given) stands in for the system's bundle.
    CURLcode Fetch(const std::string& url, const net::TransferOptions& options, const std::string& systemCa = "") {
        // Has to come before Apply and the transfer so that both see the replaced trust. An empty
        // argument leaves alone whatever the test has set.
        if (!systemCa.empty()) net::TrustStore::SetSystemTrustForTest(systemCa, "");
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        net::TransferSetup setup;
        // The return value is not looked at here: after a refusal Perform returns
        // CURLE_SSL_CACERT_BADFILE, so the caller learns of it from the code.
        setup.Apply(curl.get(), options);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
        const CURLcode code = setup.Perform(curl.get());
        if (!systemCa.empty()) net::TrustStore::SetSystemTrustForTest("", "");
        return code;
    }

    PlatformServer runCa_;
    PlatformServer otherCa_;
    vktest::TempDir dir_{"vktest-net"};
};

TEST_F(TransferSetupTest, TheCaFileIsAddedToTheSystemsTrustNotPutInItsPlace) {
    // The other CA's file stands in for the system's bundle, which libcurl loads before the extra file is added.
    const std::string system = vktest::TestCa::Other().CaFile();
    net::TransferOptions withFile;
    withFile.caFile = PlatformServer::CaFile();
    const net::TransferOptions withoutFile;
    struct Case {
        const char* name;
        const net::TransferOptions& options;
        const PlatformServer& server;
        CURLcode code;
    } cases[] = {
        {"extra file, its server", withFile, runCa_, CURLE_OK},
        {"extra file, a server of the system's trust", withFile, otherCa_, CURLE_OK},
        {"no extra file, the run's server", withoutFile, runCa_, CURLE_PEER_FAILED_VERIFICATION},
        {"no extra file, a server of the system's trust", withoutFile, otherCa_, CURLE_OK},
    };
    for (const Case& c : cases) {
        // The third row is the control: with the same system trust but no extra file the run's
        // server fails, so the first row's success comes from the file. The second row would fail
        // if the file replaced the system's trust.
        EXPECT_EQ(Fetch(c.server.HttpsUrl() + "/t", c.options, system), c.code) << c.name;
    }
}

TEST_F(TransferSetupTest, WithTheRealSystemTrustOnlyTheCaFilesServerIsReached) {
    net::TransferOptions options;
    options.caFile = PlatformServer::CaFile();
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options), CURLE_OK);
    // Neither the machine's own trust nor the extra file knows the other CA. The next check shows
    // that the run's CA is just as unknown once the file is left out.
    EXPECT_EQ(Fetch(otherCa_.HttpsUrl() + "/t", options), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", net::TransferOptions()), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(TransferSetupTest, AChangedCaFileIsTrustedFromTheNextTransferOn) {
    net::TransferOptions options;
    options.caFile = dir_.Write("extra.pem", vktest::TestCa::Get().CaPem());
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options), CURLE_OK);
    EXPECT_EQ(Fetch(otherCa_.HttpsUrl() + "/t", options), CURLE_PEER_FAILED_VERIFICATION);
    // The path stays the same and only the contents change, yet both expected codes swap: trust
    // has to follow the file's text, and anything remembered by path alone would fail here.
    dir_.Write("extra.pem", vktest::TestCa::Other().CaPem());
    EXPECT_EQ(Fetch(otherCa_.HttpsUrl() + "/t", options), CURLE_OK);
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(TransferSetupTest, ASystemBundleThatCannotBeLoadedFailsEveryHandshake) {
    // As libcurl fails a transfer whose CA file it cannot load.
    net::TransferOptions options;
    options.caFile = PlatformServer::CaFile();
    // The extra file alone would be enough for this server, but a missing system bundle must fail
    // the handshake, not quietly leave less trust. The next call succeeds because Fetch has put
    // the system's trust back, so the failure must not stick.
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options, dir_.File("no-system-bundle.pem")), CURLE_SSL_CACERT_BADFILE);
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options), CURLE_OK);
}

TEST_F(TransferSetupTest, OnlyATlsConnectionLoadsTheSystemsTrust) {
    // A plain HTTP transfer never parses the system's bundle; the first HTTPS one loads the shared store once.
    net::TrustStore::SetSystemTrustForTest(vktest::TestCa::Other().CaFile(), "");
    net::TransferOptions options;
    options.caFile = PlatformServer::CaFile();
    net::CaBundle::Status status = net::CaBundle::Status::kOk;
    // Asked for with the same file as the transfers below, so that the test holds the store they
    // share and can watch when it loads.
    const auto store = net::TrustStore::For(options.caFile, &status);
    ASSERT_TRUE(store);
    EXPECT_EQ(Fetch(runCa_.HttpUrl() + "/t", options), CURLE_OK);
    EXPECT_FALSE(store->Loaded());
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", options), CURLE_OK);
    EXPECT_TRUE(store->Loaded());
    // The same pointer after both transfers shows that loading did not replace the store.
    EXPECT_EQ(net::TrustStore::For(options.caFile, &status).get(), store.get());
}

TEST_F(TransferSetupTest, ARefusedCaFileGivesOneLineAndFailsEveryTransferUnsent) {
    struct Case {
        const char* name;
        std::string caFile;
        const char* reason;
    } cases[] = {
        {"missing", dir_.File("missing.pem"), "cannot be read"},
        {"malformed", dir_.Write("bad.pem", "not a certificate\n"), "holds no valid PEM certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        net::TransferSetup setup;
        net::TransferOptions options;
        options.caFile = c.caFile;
        EXPECT_FALSE(setup.Apply(curl.get(), options));
        EXPECT_TRUE(setup.Refused());
        EXPECT_EQ(setup.ErrorLine(),
                  "extra CA file refused, the transfer fails: " + c.caFile + " (" + std::string(c.reason) + ")");
        // Check needs neither a URL nor a transfer, so a caller can learn of the refusal before it
        // sends anything.
        EXPECT_EQ(setup.Check(), CURLE_SSL_CACERT_BADFILE);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
        // Plain HTTP too: nothing is sent.
        curl_easy_setopt(curl.get(), CURLOPT_URL, (runCa_.HttpUrl() + "/t").c_str());
        // No handshake takes place on a plain HTTP URL, so this code has to come from Perform
        // itself.
        EXPECT_EQ(setup.Perform(curl.get()), CURLE_SSL_CACERT_BADFILE);
        // A caller that performs on its own still cannot make a TLS connection.
        curl_easy_setopt(curl.get(), CURLOPT_URL, (runCa_.HttpsUrl() + "/t").c_str());
        // This goes past Perform, so what Apply left on the handle has to fail the connection.
        EXPECT_EQ(curl_easy_perform(curl.get()), CURLE_SSL_CACERT_BADFILE);
    }
    // Counted after the loop, so it covers all four attempts: two bad files, each tried over HTTP
    // and HTTPS.
    EXPECT_EQ(runCa_.RequestsTo("/t").size(), 0u);
}

TEST_F(TransferSetupTest, AnAcceptedCaFileLeavesNoLine) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    net::TransferSetup setup;
    net::TransferOptions options;
    options.caFile = PlatformServer::CaFile();
    EXPECT_TRUE(setup.Apply(curl.get(), options));
    EXPECT_FALSE(setup.Refused());
    EXPECT_EQ(setup.ErrorLine(), "");
    EXPECT_EQ(setup.Check(), CURLE_OK);
}

TEST_F(TransferSetupTest, TraceNeverReachesStderrEvenWhenACallerTurnsItOn) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    net::TransferSetup setup;
    net::TransferOptions options;
    options.caFile = PlatformServer::CaFile();
    setup.Apply(curl.get(), options);
    // Set after Apply, so it overrides any choice Apply made about this flag. libcurl's trace goes
    // to stderr by default, so the silence cannot rest on the flag being off.
    curl_easy_setopt(curl.get(), CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_URL, (runCa_.HttpsUrl() + "/t").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Discard);
    testing::internal::CaptureStderr();
    const CURLcode code = setup.Perform(curl.get());
    const std::string err = testing::internal::GetCapturedStderr();
    // Without a successful transfer, an empty stderr would prove little.
    EXPECT_EQ(code, CURLE_OK);
    EXPECT_EQ(err, "");
}

TEST_F(TransferSetupTest, AnEmptyProxyMeansNoneAlsoNotTheEnvironments) {
    // Nothing listens on this port, so a transfer that picked up the proxy from the environment
    // would fail to connect. The no_proxy variables are cleared because an entry for the loopback
    // host would bypass the proxy and let the test pass for the wrong reason.
    vktest::UnusedPort deadProxy;
    ::setenv("http_proxy", deadProxy.HttpUrl().c_str(), 1);
    ::setenv("HTTPS_PROXY", deadProxy.HttpUrl().c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    net::TransferOptions direct;
    direct.caFile = PlatformServer::CaFile();
    EXPECT_EQ(Fetch(runCa_.HttpUrl() + "/t", direct), CURLE_OK);
    EXPECT_EQ(Fetch(runCa_.HttpsUrl() + "/t", direct), CURLE_OK);
    net::TransferOptions proxied = direct;
    proxied.proxy = deadProxy.HttpUrl();
    // The counterpart: a proxy named in the options is used, so the same dead port now fails the
    // transfer.
    EXPECT_EQ(Fetch(runCa_.HttpUrl() + "/t", proxied), CURLE_COULDNT_CONNECT);
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
}

TEST_F(TransferSetupTest, TheWholeTransfersLimitEndsAStalledReply) {
    // The connection is made and the reply begins but stops short of its 1000 bytes, so a limit on
    // connecting alone would not end this transfer.
    runCa_.Route("GET", "/stall", ServerReply::Text(std::string(1000, 'x')).StalledAfter(10));
    net::TransferOptions options;
    options.totalTimeoutMs = 300;
    EXPECT_EQ(Fetch(runCa_.HttpUrl() + "/stall", options), CURLE_OPERATION_TIMEDOUT);
    // Comes after the time-out has been seen; released earlier, the reply could complete within
    // the limit.
    runCa_.ReleaseStalls();
}

TEST_F(TransferSetupTest, RedirectsStayOnHttpAndHttps) {
    runCa_.Route("GET", "/to-file", ServerReply::Redirect("file:///etc/passwd"));
    runCa_.Route("GET", "/to-t", ServerReply::Redirect("/t"));
    const net::TransferOptions options;
    EXPECT_EQ(Fetch(runCa_.HttpUrl() + "/to-t", options), CURLE_OK);
    // A redirect that was not followed would end in CURLE_OK with the redirect reply itself, so
    // this shows both that redirects are followed and that a file target is refused.
    EXPECT_NE(Fetch(runCa_.HttpUrl() + "/to-file", options), CURLE_OK);
    // The limit holds for the first URL as well, not only for redirect targets.
    EXPECT_EQ(Fetch("file:///etc/hostname", options), CURLE_UNSUPPORTED_PROTOCOL);
}

}  // namespace
