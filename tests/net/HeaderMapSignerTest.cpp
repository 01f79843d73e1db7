// The "headerMap" signature: the exact header text, the platform key rule and which body pairs are signed.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "net/HeaderMapSigner.h"
#include "support/HeaderMapCheck.h"

namespace {

using net::HeaderMapSigner;

// Pins the exact text that HeaderMapSigner::Sign returns. Time and nonce are passed in as fixed
// values, so the result is repeatable and can be compared with an MD5 worked out here over the
// expected plain text. The environment given to the constructor decides which of its other two
// texts becomes the platform key, and that key begins the text that is signed.
TEST(HeaderMapSignerTest, HeaderIsCompactSortedJsonOverTheSortedParameters) {
    const HeaderMapSigner signer("", "KEY", "APP");
    base::Url url("https://h:8443/x.do?z=26&a=1&sid=S%201&empty=");
    const std::string header = signer.Sign(url, "b=2%2B2&bad&c=3=3&d=", 1700000000123, "NONCE");
    // After key, nonce and time comes each signed name followed by its value, in name order: a1,
    // b2+2, sidS%201, z26. The body's 2%2B2 is decoded while the URL's S%201 stays as written.
    // Left out are the empty values (empty, d), the pair without '=' (bad) and the one with a
    // second '=' (c=3=3).
    const std::string sign = vktest::Md5Hex("KEYNONCE1700000000123a1b2+2sidS%201z26");
    EXPECT_EQ(header,
              R"({"appDevicePlatform":"KEY","nonce":"NONCE","sign":")" + sign + R"(","timestamp":"1700000000123"})");
}

// The header is what jsoncpp's compact writer makes of the four fields, escapes included.
TEST(HeaderMapSignerTest, HeaderEscapesAsJsoncppsCompactWriter) {
    for (const char* key : {"KEY", "k\"e\\y", "\xe7\x9b\xb4\xe6\x92\xad", "tab\there", ""}) {
        const HeaderMapSigner signer("", key, "APP");
        const std::string header = signer.Sign(base::Url("http://h/p?k=v"), "", 42, "N\"1");
        Json::Value fields;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(header.data(), header.data() + header.size(), &fields, &errors)) << header;
        Json::StreamWriterBuilder compact;
        // Without this the writer would indent over several lines and could not match the header.
        compact["indentation"] = "";
        EXPECT_EQ(header, Json::writeString(compact, fields)) << key;
        EXPECT_EQ(fields["appDevicePlatform"].asString(), key);
        EXPECT_EQ(fields["nonce"].asString(), "N\"1");
    }
}

TEST(HeaderMapSignerTest, AnEnvironmentSignsWithTheAppId) {
    struct Case {
        const char* env;
        const char* platformKey;
    } cases[] = {{"", "KEY"}, {"stg5", "APP"}};
    for (const Case& c : cases) {
        const HeaderMapSigner signer(c.env, "KEY", "APP");
        EXPECT_EQ(signer.PlatformKey(), c.platformKey) << c.env;
        const std::string header = signer.Sign(base::Url("http://h/p?k=v"), "", 5, "N");
        // The URL adds only kv, so the rows sign KEYN5kv and APPN5kv.
        const std::string sign = vktest::Md5Hex(std::string(c.platformKey) + "N5kv");
        EXPECT_NE(header.find(R"("sign":")" + sign + "\""), std::string::npos) << header;
    }
}

TEST(HeaderMapSignerTest, DefaultsAreThePlatformsBuiltInTexts) {
    EXPECT_STREQ(HeaderMapSigner::kDefaultSignKey, vktest::kDefaultSignKey);
    EXPECT_STREQ(HeaderMapSigner::kDefaultSignAppId, vktest::kDefaultSignAppId);
}

}  // namespace
