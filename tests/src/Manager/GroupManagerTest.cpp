// The group-discussion manager as the registry finds it, before any room: the operations the main window calls change
// nothing, and leaving the live for a group answers its completion exactly once, refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Manager/GroupManager.h"
#include "Module/ModuleManager.h"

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

TEST_F(GroupManagerTest, WithoutTheServicesItDrivesEveryOperationDoesNothingAndLeavingForAGroupIsRefusedOnce) {
    auto* groups = Get<IGroupManager>();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups, static_cast<IGroupManager*>(GroupManager::Create()));

    std::vector<std::pair<int, std::string>> answers;
    groups->LeaveLiveForGroup([&](int code, const std::string& text) { answers.emplace_back(code, text); });
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1, "detail or curTeamInfo is null"}}));
    groups->LeaveLiveForGroup(nullptr);  // an empty completion is skipped
    groups->OpenViewerCtrlWnd();
    groups->OpenAnchorCtrlWnd();
    groups->StartSpeechWithLookback();
    groups->StartSpeech();
    groups->CloseSpeech();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(GroupManager::Create()->AnchorPanel(), nullptr);
    EXPECT_EQ(GroupManager::Create()->MessageBox(), nullptr);
}

}  // namespace
