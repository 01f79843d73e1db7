// The recharge window's pay page address: the recharge order's query moved onto the pay host of the environment.
#include <gtest/gtest.h>

#include <string>

#include "UI/ChargeRiceWnd.h"

namespace {

TEST(PayPageUrlTest, TheQueryMovesOntoThePayHostOfTheEnvironment) {
    const struct {
        const char* env;
        const char* url;
        const char* expected;
    } cases[] = {
        {"stg5", "https://app.example/order/create?orderNo=88&sign=a%2Bb",
         "http://h5-stg5.quibra.com:10519/qbPay/index.html?orderNo=88&sign=a%2Bb"},
        {"stg1", "https://app.example/order?orderNo=1", "http://h5-stg1.quibra.com:10517/qbPay/index.html?orderNo=1"},
        {"", "https://app.example/order?orderNo=1", "https://h5.quibra.com/qbPay/index.html?orderNo=1"},
        {"prod", "https://app.example/order?a=1?b=2", "https://h5.quibra.com/qbPay/index.html?a=1?b=2"},
        {"stg5", "https://app.example/order?", "http://h5-stg5.quibra.com:10519/qbPay/index.html?"},
        {"stg5", "https://pay.example/charge", "https://pay.example/charge"},  // no "?": loaded as it is
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChargeRiceWnd::PayPageUrl(nullptr, c.env, c.url), c.expected) << c.env << " " << c.url;
    }
}

}  // namespace
