// The trust table every HTTP user runs from its own test executable: with the run's CA file set, a loopback HTTPS
// server signed by the run's CA is reached; one whose certificate comes from another CA is refused; a CA file that
// cannot be read or is malformed refuses the transfer (also a plain-HTTP one) and the user's log carries the one
// refusal line, the same text for every user. The cases, the servers and the CA files are made here; a user only
// says how it sends one request and what its log caught.
//
// Threads: the test's thread; the servers answer on their own.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/TransferSetup.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"

namespace vktest {

// The path every user requests; the route answers the platform's success envelope to any method.
inline constexpr char kTrustPath[] = "/learn/app/clientapi/trust.do";

enum class TrustCaFile {
    kRunCa,      // the run's CA file (TestCa::Get())
    kMissing,    // a path where no file is
    kMalformed,  // a PEM block that does not parse
};

enum class TrustServer {
    kRunCa,      // HTTPS, certificate from the run's CA
    kOtherCa,    // HTTPS, certificate from another CA (TestCa::Other())
    kPlainHttp,  // plain HTTP
};

struct TrustCase {
    const char* name;
    TrustCaFile caFile;
    TrustServer server;
    bool reached;      // the request arrives and the user reports success
    bool refusalLine;  // the user's log carries the CA file's refusal line, once
};

inline const std::vector<TrustCase>& TrustCases() {
    static const std::vector<TrustCase> cases = {
        {"RunCaFileReachesTheRunCaServer", TrustCaFile::kRunCa, TrustServer::kRunCa, true, false},
        {"RunCaFileRefusesAnotherCasServer", TrustCaFile::kRunCa, TrustServer::kOtherCa, false, false},
        {"MalformedCaFileIsRefusedWithOneLine", TrustCaFile::kMalformed, TrustServer::kRunCa, false, true},
        {"UnreadableCaFileIsRefusedWithOneLine", TrustCaFile::kMissing, TrustServer::kRunCa, false, true},
        {"MalformedCaFileAlsoFailsPlainHttp", TrustCaFile::kMalformed, TrustServer::kPlainHttp, false, true},
    };
    return cases;
}

// What one request of a user came to.
struct TrustOutcome {
    bool reached = false;            // the user reported success
    std::vector<std::string> lines;  // what the user's log caught during the request
};

// One HTTP user as the table drives it: sends one request to `url` (a base URL + kTrustPath) with `caFile` as the
// user's extra CA file, waits for its end, and tells what happened.
using TrustRequest = std::function<TrustOutcome(const std::string& caFile, const std::string& url)>;

// The refusal line net's set-up gives for `caFile`; every user must log exactly this text.
inline std::string ExpectedRefusalLine(const std::string& caFile) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    net::TransferSetup setup;
    net::TransferOptions options;
    options.caFile = caFile;
    setup.Apply(curl.get(), options);
    return setup.ErrorLine();
}

// Runs every case against the user `request` drives.
inline void RunTrustTable(const TrustRequest& request) {
    PlatformServer runCa;
    PlatformServerOptions otherOptions;
    otherOptions.http = false;
    otherOptions.otherCa = true;
    PlatformServer otherCa(otherOptions);
    ASSERT_TRUE(runCa.Running());
    ASSERT_TRUE(otherCa.Running());
    Json::Value data(Json::objectValue);
    data["trusted"] = true;
    // Each reply closes its connection, so a user that keeps idle connections (the browser engine) does not hold the
    // servers open when the table ends.
    for (PlatformServer* server : {&runCa, &otherCa})
        server->Route("*", kTrustPath, ServerReply::Envelope(0, "ok", data).WithHeader("Connection", "close"));

    TempDir folder("vktest-trust");
    const std::string malformed = folder.Write(
        "malformed-ca.pem", "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n-----END CERTIFICATE-----\n");
    const std::string missing = folder.File("no-such-ca.pem");

    for (const TrustCase& c : TrustCases()) {
        SCOPED_TRACE(c.name);
        const std::string caFile = c.caFile == TrustCaFile::kRunCa     ? PlatformServer::CaFile()
                                   : c.caFile == TrustCaFile::kMissing ? missing
                                                                       : malformed;
        PlatformServer& server = c.server == TrustServer::kOtherCa ? otherCa : runCa;
        const std::string base = c.server == TrustServer::kPlainHttp ? server.HttpUrl() : server.HttpsUrl();
        const size_t before = server.RequestsTo(kTrustPath).size();

        const TrustOutcome outcome = request(caFile, base + kTrustPath);

        EXPECT_EQ(outcome.reached, c.reached);
        EXPECT_EQ(server.RequestsTo(kTrustPath).size() > before, c.reached);
        const std::string expected = ExpectedRefusalLine(caFile);
        EXPECT_EQ(expected.empty(), !c.refusalLine);
        size_t refusals = 0;
        std::string all;
        for (const std::string& line : outcome.lines) {
            all += line + "\n";
            if (line.find(net::TransferSetup::kCaFileRefused) == std::string::npos) continue;
            ++refusals;
            EXPECT_NE(line.find(expected), std::string::npos) << line;
        }
        EXPECT_EQ(refusals, c.refusalLine ? 1u : 0u) << all;
    }
}

}  // namespace vktest
