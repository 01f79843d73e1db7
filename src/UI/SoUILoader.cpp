// Brings the toolkit application up with the program's message loop.
#include "UI/SoUILoader.h"

#include "UI/MyMsgLoopFactory.h"
#include "Util/Log.h"
#include "toolkit/SApplication.h"

namespace {
constexpr char kUnloadStart[] = "unload start";
constexpr char kUnloadOver[] = "unload over";
}  // namespace

SoUILoader::SoUILoader() = default;

SoUILoader::~SoUILoader() = default;

bool SoUILoader::LoadApp(void* instance) {
    app_ = std::make_unique<toolkit::SApplication>(nullptr, instance, kAppName);
    app_->SetMsgLoopFactory(std::make_shared<MyMsgLoopFactory>());
    return true;
}

void SoUILoader::UnLoad() {
    VKLOG_INFO("", "%s", kUnloadStart);
    app_.reset();
    VKLOG_INFO("", "%s", kUnloadOver);
}
