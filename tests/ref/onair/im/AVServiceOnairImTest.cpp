// The audio/video service's IM receivers over the real media library: custom messages that a peer sends through
// the IM hub, to the room's group and to the user alone, pass the IM layer and the library's SDK object and reach the
// IM service with their fields and the sender from the IM envelope.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleManager.h"
#include "Service/AV/AVService.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "libonair/ImTestSupport.h"
#include "src/Service/Doubles/FakeImService.h"

namespace {

constexpr char kRoom[] = "R1";
constexpr char kGroup[] = "biz_R1";
constexpr char kSelf[] = "biz_u1";

class AVServiceOnairIm : public ::testing::Test {
protected:
    void SetUp() override {
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        ModuleManager::Register(typeid(Im::IImService), &FakeImService::InstanceRow, &FakeImService::ModuleRow,
                                &FakeImService::ExistsRow);
        ModuleManager::Register(typeid(IAVService), &AVService::InstanceRow, &AVService::ModuleRow,
                                &AVService::ExistsRow);
        ModuleManager::LoadAll();
        imService = FakeImService::Create();

        // The user's IM login; then the library's SDK object becomes the IM layer's receiver, as its initialisation
        // makes it, and the user enters the room's group.
        IMManager* manager = IMManager::getInstance();
        ASSERT_EQ(0, manager->init(IMManager::InitParams{"1400000001", "/tmp/vkadapter-onair-im", "biz_"}));
        manager->login(onair_test::LoginInfo(kSelf));
        Settle();
        auto* sdk = dynamic_cast<NS_VelkanliveSdk::VelkanLiveSDKImpl*>(NS_VelkanliveSdk::VelkanLiveSDK::getInstance());
        ASSERT_NE(sdk, nullptr);
        IMManager::setIMCallback(sdk);
        manager->EntryChatGroup(kRoom);
        Settle();
    }
    void TearDown() override {
        IMManager::setIMCallback(nullptr);
        ModuleManager::Free();
        im::ImHub::Instance().Drain();
        im::ImHub::Instance().Reset();
    }
    void Settle() {
        ASSERT_TRUE(static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000));
        ASSERT_TRUE(im::ImHub::Instance().Drain());
    }

    ModuleManager::TestScope scope;
    FakeImService* imService = nullptr;
};

// One case: the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairIm, CustomMessagesOfAHubPeerReachTheImServiceWithTheirFields) {
    auto teacher = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, teacher->Login("biz_teacher"));
    ASSERT_EQ(0, teacher->Join(kGroup));

    const std::string toGroup =
        R"({"id":"41","type":"req","userAction":"5001","NickName":"Teacher","RoomId":"R1","HeadUrl":"h.png",
            "Company":"C1","actionParam":{"question":3}})";
    ASSERT_EQ(0, teacher->SendCustom(2, kGroup, toGroup, "SendTxCustomMsg"));
    const std::string toUser = R"({"id":"42","type":"resp","userAction":"4100","actionParam":"{\"ok\":1}"})";
    ASSERT_EQ(0, teacher->SendCustom(1, kSelf, toUser, "SendTxCustomMsg"));
    Settle();

    const auto got = imService->Received();
    ASSERT_EQ(got.size(), 2u);
    const Im::TxCustomMsg& group = got[0].record;
    EXPECT_EQ(group.sender, "teacher");
    EXPECT_EQ(group.id, "41");
    EXPECT_EQ(group.type, Im::TxCustomMsg::kRequest);
    EXPECT_EQ(group.userAction, "5001");
    EXPECT_EQ(group.NickName, "Teacher");
    EXPECT_EQ(group.RoomId, "R1");
    EXPECT_EQ(group.HeadUrl, "h.png");
    EXPECT_EQ(group.Company, "C1");
    EXPECT_EQ(group.actionParamValue["question"].asInt(), 3);
    EXPECT_EQ(group.actionParam, "{\n   \"question\" : 3\n}");
    EXPECT_FALSE(got[0].outgoing);
    EXPECT_EQ(got[0].message["userAction"].asString(), "5001");

    const Im::TxCustomMsg& single = got[1].record;
    EXPECT_EQ(single.sender, "teacher");
    EXPECT_EQ(single.id, "42");
    EXPECT_EQ(single.type, Im::TxCustomMsg::kResponse);
    EXPECT_EQ(single.actionParam, R"({"ok":1})");
    EXPECT_EQ(single.actionParamValue["ok"].asInt(), 1);
}

}  // namespace
