// A fresh adapter over a scripted SDK object of its own, for each adapter test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/vksdk/ScriptedSdk.h"
#include "vk_sdk/AvSdkByVK.h"

namespace vktest {

class AdapterTest : public ::testing::Test {
protected:
    ~AdapterTest() override { sdk.WaitIdle(); }

    // The recorded calls whose text begins with `prefix`, as texts.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> texts;
        for (const auto& c : sdk.CallsOf(prefix)) texts.push_back(c.text);
        return texts;
    }
    size_t CountOf(const std::string& prefix) const { return sdk.CallsOf(prefix).size(); }

    NS_VelkanliveSdk::ScriptedSdk sdk;
    NS_VelkanliveSdk::AvSdkByVK adapter{&sdk};
};

}  // namespace vktest
