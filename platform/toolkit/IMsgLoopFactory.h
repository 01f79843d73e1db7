// Makes and deletes the message loops of the application and of its modal dialogs.
// UI thread only.
#pragma once

#include <memory>

namespace toolkit {

class SMessageLoop;

class IMsgLoopFactory {
public:
    virtual ~IMsgLoopFactory() = default;
    virtual std::unique_ptr<SMessageLoop> CreateMsgLoop() = 0;
    virtual void DestroyMsgLoop(std::unique_ptr<SMessageLoop> loop) { loop.reset(); }
};

// The layer's default: plain SMessageLoop objects.
class SMsgLoopFactory : public IMsgLoopFactory {
public:
    std::unique_ptr<SMessageLoop> CreateMsgLoop() override;
};

}  // namespace toolkit
