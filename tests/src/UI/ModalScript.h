// Drives the modal runs of a test: while installed, every dialog loop the application makes runs the script's
// steps, one at each idle turn of whichever loop is innermost. A loop that idles with the script used up is a fault
// of the test: it is reported and the active window is destroyed, so the run ends instead of waiting for ever.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "UI/MyMsgLoopFactory.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/SApplication.h"
#include "toolkit/SMessageLoop.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace uitest {

class ModalScript : public toolkit::IMsgLoopFactory, public toolkit::IIdleHandler {
public:
    // Makes the script the application's loop factory until Uninstall (the program's factory comes back).
    static std::shared_ptr<ModalScript> Install() {
        auto script = std::make_shared<ModalScript>();
        if (auto* app = toolkit::SApplication::getSingletonPtr()) app->SetMsgLoopFactory(script);
        return script;
    }
    static void Uninstall() {
        if (auto* app = toolkit::SApplication::getSingletonPtr())
            app->SetMsgLoopFactory(std::make_shared<MyMsgLoopFactory>());
    }

    void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    size_t StepsLeft() const { return steps_.size(); }

    std::unique_ptr<toolkit::SMessageLoop> CreateMsgLoop() override {
        std::unique_ptr<toolkit::SMessageLoop> loop = MyMsgLoopFactory().CreateMsgLoop();
        loop->AddIdleHandler(this);
        return loop;
    }

    bool OnIdle() override {
        if (steps_.empty()) {
            ADD_FAILURE() << "a modal run outlived its script";
            if (win::HWND active = win::GetActiveWindow()) win::DestroyWindow(active);
            return false;
        }
        std::function<void()> step = std::move(steps_.front());
        steps_.pop_front();
        step();
        return true;
    }

private:
    std::deque<std::function<void()>> steps_;
};

}  // namespace uitest
