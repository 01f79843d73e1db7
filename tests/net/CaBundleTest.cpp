// Reading an extra CA file: certificates kept, unreadable and malformed files refused with their reason and the
// one refusal line; a peer's certificate chain checked against the file for the host it names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "net/CaBundle.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

using net::CaBundle;

// Checks CaBundle from both ends: what Load makes of a path, and what a loaded bundle then says
// about a peer's chain. Each test walks a table of cases built from two test CAs, Get() and
// Other(), so that one can be the trusted CA while the other is foreign. Load answers through its
// return value and the status argument together, and Verifies can be asked only once a bundle has
// come back.
TEST(CaBundleTest, ReadsEveryCertificateAndRefusesWhatIsNoCaFile) {
    vktest::TempDir dir("vktest-cabundle");
    const std::string both = vktest::TestCa::Get().CaPem() + "\nbetween blocks\n" + vktest::TestCa::Other().CaPem();
    struct Case {
        const char* name;
        std::string path;
        CaBundle::Status status;
        size_t count;
    } cases[] = {
        {"run CA", vktest::TestCa::Get().CaFile(), CaBundle::Status::kOk, 1},
        {"two CAs with text between", dir.Write("both.pem", both), CaBundle::Status::kOk, 2},
        {"missing", dir.File("missing.pem"), CaBundle::Status::kUnreadable, 0},
        {"folder", dir.Path(), CaBundle::Status::kUnreadable, 0},
        {"plain text", dir.Write("text.pem", "not a certificate\n"), CaBundle::Status::kMalformed, 0},
        {"empty", dir.Write("empty.pem", ""), CaBundle::Status::kMalformed, 0},
        {"broken block", dir.Write("broken.pem", "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n"),
         CaBundle::Status::kMalformed, 0},
        {"key only", vktest::TestCa::Get().ServerKeyFile(), CaBundle::Status::kMalformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from kOk means a refusing row passes only if Load really writes the status.
        CaBundle::Status status = CaBundle::Status::kOk;
        auto bundle = CaBundle::Load(c.path, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(bundle != nullptr, c.status == CaBundle::Status::kOk);
        // A null bundle counts as 0, so refused rows are compared without dereferencing it. The
        // row with two CAs must give 2, which shows that the text between the blocks neither ends
        // the reading nor spoils the file.
        EXPECT_EQ(bundle ? bundle->Count() : 0u, c.count);
    }
    EXPECT_STREQ(CaBundle::Reason(CaBundle::Status::kUnreadable), "cannot be read");
    EXPECT_STREQ(CaBundle::Reason(CaBundle::Status::kMalformed), "holds no valid PEM certificate");
    EXPECT_EQ(CaBundle::RefusalLine("/x/ca.pem", CaBundle::Status::kUnreadable),
              "extra CA file refused, the transfer fails: /x/ca.pem (cannot be read)");
}

// A file that cannot be opened gives an empty string, not an error; binary mode keeps the PEM
// bytes as they are.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CaBundleTest, AChainVerifiesOnlyAgainstTheFilesCaAndForTheNamesItCarries) {
    CaBundle::Status status = CaBundle::Status::kOk;
    auto bundle = CaBundle::Load(vktest::TestCa::Get().CaFile(), &status);
    ASSERT_TRUE(bundle);
    const std::string run = ReadFile(vktest::TestCa::Get().ServerCertFile());
    const std::string other = ReadFile(vktest::TestCa::Other().ServerCertFile());
    struct Case {
        const char* name;
        // The "not PEM" row binds this reference to a temporary string; brace initialisation of
        // the aggregate keeps that temporary alive as long as the array.
        const std::string& chain;
        std::string host;
        bool verifies;
    } cases[] = {
        {"run CA, address", run, "127.0.0.1", true},
        {"run CA, name", run, "localhost", true},
        {"run CA, another name", run, "example.test", false},
        {"run CA, another address", run, "127.0.0.2", false},
        {"another CA", other, "127.0.0.1", false},
        {"no host", run, "", false},
        {"not PEM", std::string("garbage"), "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bundle->Verifies(c.chain, c.host), c.verifies) << c.name;
    }
}

}  // namespace
