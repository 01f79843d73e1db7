// The login road's windows when their layout cannot be loaded: the factory answers null, and the object, already
// deleted by its own final message, is not deleted a second time.
#include <gtest/gtest.h>

#include <memory>

#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/Login/LoginWnd.h"
#include "UI/Login/LogingWnd.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SApplication.h"
#include "toolkit/SRenderFactory.h"
#include "toolkit/TestDriver.h"
#include "win/Window.h"

namespace {

TEST(LoginWndsWithoutLayout, FactoriesAnswerNullAndLeaveNoWindow) {
    toolkit::test::RunUntilIdle();
    uitest::ThreadTimerDouble timer;
    uitest::RegisterTimerDouble(&timer);
    // An application without resources: no layout can be found.
    auto app =
        std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
    const size_t windows = win::test::WindowCount();
    EXPECT_EQ(LoginWnd::CreateWnd(), nullptr);
    EXPECT_EQ(LogingWnd::CreateWnd(nullptr, "alice"), nullptr);
    EXPECT_EQ(LoadingLoginSecretWnd::CreateWnd(), nullptr);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(win::test::WindowCount(), windows);
    app.reset();
    uitest::ThreadTimerDouble::Current() = nullptr;
}

}  // namespace
