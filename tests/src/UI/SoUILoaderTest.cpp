#include <gtest/gtest.h>

#include "Module/ModuleManager.h"
#include "UI/MyMsgLoop.h"
#include "UI/SoUILoader.h"
#include "toolkit/SApplication.h"

namespace {

TEST(SoUILoader, IsTheLastRowOfTheRegistry) {
    ISoUILoader* loader = Get<ISoUILoader>();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader, static_cast<ISoUILoader*>(SoUILoader::Create()));
}

TEST(SoUILoader, LoadAppBuildsTheApplicationWithTheProgramsLoop) {
    SoUILoader loader;
    EXPECT_EQ(loader.GetApp(), nullptr);
    char instance = 0;
    EXPECT_TRUE(loader.LoadApp(&instance));
    toolkit::SApplication* app = loader.GetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetAppName(), "SOUIHOST");
    EXPECT_EQ(app->GetInstance(), &instance);
    EXPECT_NE(dynamic_cast<MyMsgLoop*>(app->GetMsgLoop()), nullptr);
    loader.UnLoad();
    EXPECT_EQ(loader.GetApp(), nullptr);
    EXPECT_EQ(toolkit::SApplication::getSingletonPtr(), nullptr);
}

}  // namespace
