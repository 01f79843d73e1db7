/*
 * Each case fills a bare ConfigStore and compares the base address or host list computed from it,
 * so no browser or server is involved.
 */
#include <gtest/gtest.h>

#include "Service/Config/ConfigStore.h"
#include "UI/cef/WebPageHosts.h"

namespace {

struct BaseCase {
    const char* env;
    const char* scheme;  // nullptr: not set
    const char* expected;
};

TEST(WebPageHostsTest, EachEnvironmentGivesItsHostAndPort) {
    // Unknown names, including the differently cased "STG1", give an empty address instead of
    // falling back to production.
    const BaseCase cases[] = {
        {"", nullptr, "https://web.quibra.com"},
        {"stg1", nullptr, "https://web-stg1.quibra.com:34816"},
        {"stg5", nullptr, "https://web-stg5.quibra.com:4819"},
        {"stg5", "http", "http://web-stg5.quibra.com:4819"},
        {"stg2", nullptr, ""},
        {"STG1", nullptr, ""},
    };
    for (const BaseCase& c : cases) {
        ConfigStore global;
        global.SetString("server.quibra.env", c.env);
        // A null scheme leaves the key unset, which gives https.
        if (c.scheme) global.SetString("server.quibra.web.scheme", c.scheme);
        EXPECT_EQ(WebPageBase(&global), c.expected) << "env \"" << c.env << "\"";
    }
    // Without a store the production default applies.
    EXPECT_EQ(WebPageBase(nullptr), "https://web.quibra.com");
}

TEST(WebPageHostsTest, SetHostsReplaceTheDefaultsAndAnEmptyHostGivesNoAddress) {
    ConfigStore global;
    global.SetString("server.quibra.env", "stg1");
    global.SetString("server.quibra.web.stg1Host", "127.0.0.1");
    global.SetString("server.quibra.web.host", "");
    EXPECT_EQ(WebPageBase(&global), "https://127.0.0.1:34816");
    // The list spans all environments, not just the current one, and leaves out the emptied
    // production host.
    EXPECT_EQ(WebPageHostNames(&global), (std::vector<std::string>{"127.0.0.1", "web-stg5.quibra.com"}));

    global.SetString("server.quibra.env", "");
    EXPECT_EQ(WebPageBase(&global), "");
}

}  // namespace
