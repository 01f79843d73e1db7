// The table of settings that name an extra CA file: every HTTP user has its row, under the name it reads.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/CaFileSettings.h"

namespace {

TEST(CaFileSettingsTest, EveryHttpUserHasOneRowUnderItsOwnName) {
    std::map<std::string, std::string> rows;
    for (const net::CaFileSetting& row : net::kCaFileSettings) {
        EXPECT_TRUE(rows.emplace(row.user, row.name).second) << row.user;
        EXPECT_STRNE(row.store, "");
    }
    const std::map<std::string, std::string> expected = {
        {"client HTTP service", "http.caFile"},
        {"browser engine", "http.caFile"},
        {"crash sender uploader", "http.caFile"},
        {"media library HTTP client", "vksdk.http.caFile"},
        {"courseware HTTP client", std::to_string(net::kCoursewareCaFileParam)},
    };
    EXPECT_EQ(rows, expected);
}

}  // namespace
