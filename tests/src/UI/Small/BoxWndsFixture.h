// The small windows' set-up with the application module beside it, so message boxes run the application's idle
// handlers in their modal loops, and a message-box answerer registered there to end each box with a scripted answer.
#pragma once

#include <typeinfo>

#include "../BoxAnswerer.h"
#include "Module/ModuleManager.h"
#include "Service/App/AppService.h"
#include "SmallWndsFixture.h"

namespace smalltest {

class BoxWndsFixture : public SmallWndsFixture {
protected:
    void SetUp() override {
        ModuleManager::Register(typeid(IApp), &AppService::InstanceRow, &AppService::ModuleRow, &AppService::ExistsRow);
        SmallWndsFixture::SetUp();
        Get<IApp>()->AddIdle(&boxes_);
    }
    void TearDown() override {
        SmallWndsFixture::TearDown();
        Get<IApp>()->RemoveIdle(&boxes_);
        ModuleManager::Free();
    }

    BoxAnswerer boxes_;
};

}  // namespace smalltest
