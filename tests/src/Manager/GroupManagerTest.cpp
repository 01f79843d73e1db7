// The group-discussion manager as the registry finds it: every operation the main window calls is written to the log
// and kept in the call record, and leaving the live for a group answers its completion exactly once, refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Manager/GroupManager.h"
#include "Module/ModuleManager.h"
#include "src/LogCapture.h"

namespace {

class GroupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleManager::Register(typeid(IGroupManager), &GroupManager::InstanceRow, &GroupManager::ModuleRow,
                                &GroupManager::ExistsRow);
    }
    void TearDown() override {
        if (GroupManager::ExistsRow()) GroupManager::Create()->Release();
    }
    ModuleManager::TestScope scope_;
};

TEST_F(GroupManagerTest, EveryCallIsLoggedAndRecordedAndLeavingForAGroupIsRefusedOnce) {
    auto* groups = Get<IGroupManager>();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups, static_cast<IGroupManager*>(GroupManager::Create()));
    LogCapture log;

    std::vector<std::pair<int, std::string>> answers;
    groups->LeaveLiveForGroup([&](int code, const std::string& text) { answers.emplace_back(code, text); });
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1, ""}}));
    groups->LeaveLiveForGroup(nullptr);  // an empty completion is skipped
    groups->OpenViewerCtrlWnd();
    groups->OpenAnchorCtrlWnd();
    groups->StartSpeechWithLookback();
    groups->StartSpeech();
    groups->CloseSpeech();

    const std::vector<std::string> calls = {"LeaveLiveForGroup", "LeaveLiveForGroup",       "OpenViewerCtrlWnd",
                                            "OpenAnchorCtrlWnd", "StartSpeechWithLookback", "StartSpeech",
                                            "CloseSpeech"};
    EXPECT_EQ(GroupManager::Create()->Calls(), calls);
    for (const std::string& call : calls)
        EXPECT_TRUE(log.Contains("GroupManager::" + call + ": not handled yet")) << call << "\n" << log.All();
    EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
