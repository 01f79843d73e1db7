// The toolkit loader module: makes the toolkit's components (the render factory decoding with the GDI+ picture
// decoder), builds the toolkit application with the program's message loop, registers the program's classes in one
// ordered table, makes the UI resources folder reachable ("uidef:xml_init", "layout:NAME"), installs the Chinese
// translation and the real-window handler. While it is loaded the toolkit's own log lines go to the client log under
// the tag "soui".
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/App/ISoUILoader.h"
#include "toolkit/SComponents.h"
#include "toolkit/SNotifyCenter.h"
#include "toolkit/ToolkitLog.h"

class SoUILoader : public ModuleSingleton<SoUILoader, ISoUILoader> {
public:
    SoUILoader();
    ~SoUILoader() override;

    bool LoadApp(void* instance) override;
    toolkit::SApplication* GetApp() override { return app_.get(); }
    toolkit::IImgDecoderFactory* GetPngDecoder() override { return pngDecoder_.get(); }
    void Load() override;
    void UnLoad() override;

    // The UI resources folder (default: the application service's).
    void SetUiResDir(const std::string& dir) { uiResDir_ = dir; }
    // The XML names the loader registered, in table order.
    const std::vector<std::string>& RegisteredClasses() const { return registered_; }
    // The GDI+ picture decoder, which the render factory decodes with (null when its component is missing).
    toolkit::IImgDecoderFactory* GetGdipDecoder() const { return gdipDecoder_.get(); }
    toolkit::IRenderFactory* GetRenderFactory() const { return renderFactory_.get(); }
    toolkit::SNotifyCenter* GetNotifyCenter() const { return notifyCenter_.get(); }

    static constexpr const char* kAppName = "SOUIHOST";

private:
    // One component slot: its library name and, once looked up, its creation entry.
    struct Slot {
        std::string lib;
        toolkit::ComponentCreator create;
    };
    // A component manager: an image-decoder base name and one slot per kind.
    struct ComponentManager {
        std::string imgDecoderName;
        Slot decoder, render, translator;
        bool Create(Slot* slot, const std::string& lib, toolkit::Component* out);
    };

    void RegisterClasses();

    std::unique_ptr<ComponentManager> mgrA_;
    std::unique_ptr<ComponentManager> mgrB_;
    std::shared_ptr<toolkit::IRenderFactory> renderFactory_;
    std::shared_ptr<toolkit::IImgDecoderFactory> gdipDecoder_;
    std::shared_ptr<toolkit::IImgDecoderFactory> pngDecoder_;
    std::shared_ptr<toolkit::STranslatorMgr> translator_;
    std::unique_ptr<toolkit::SApplication> app_;
    std::unique_ptr<toolkit::SNotifyCenter> notifyCenter_;
    toolkit::LogSink previousLogSink_;  // put back at UnLoad
    std::string uiResDir_;
    std::vector<std::string> registered_;
};
