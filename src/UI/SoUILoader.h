// The toolkit loader module (first form): builds the toolkit application for the program with the program's
// message-loop factory, and deletes it at shut-down.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "Module/ModuleSingleton.h"
#include "UI/ISoUILoader.h"

class SoUILoader : public ModuleSingleton<SoUILoader, ISoUILoader> {
public:
    SoUILoader();
    ~SoUILoader() override;

    bool LoadApp(void* instance) override;
    toolkit::SApplication* GetApp() override { return app_.get(); }

    void UnLoad() override;

    static constexpr const char* kAppName = "SOUIHOST";

private:
    std::unique_ptr<toolkit::SApplication> app_;
};
