// The toolkit application: render factory, instance and name, message-loop factory and the UI thread's loop,
// class registry (controls and skins created by XML name), resources, named skins, styles, strings and fonts of the
// UI definition, translator, real-window handler and class-object registry.
// One application per process at a time; made, used and deleted on the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/IMsgLoopFactory.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SMessageLoop.h"
#include "win/Cursor.h"
#include "win/Message.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace toolkit {

class SWindow;
class ISkinObj;
class IResProvider;
class ITranslator;
class IRealWndHandler;
class SSkinPool;

class SApplication {
public:
    SApplication(std::shared_ptr<IRenderFactory> renderFactory, void* instance, const std::string& appName);
    virtual ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    // The application alive now, or null.
    static SApplication* getSingletonPtr();

    void* GetInstance() const { return instance_; }
    const std::string& GetAppName() const { return appName_; }
    IRenderFactory* GetRenderFactory() const { return renderFactory_.get(); }
    std::shared_ptr<IRenderFactory> GetRenderFactoryShared() const { return renderFactory_; }
    void SetRenderFactory(std::shared_ptr<IRenderFactory> factory) { renderFactory_ = std::move(factory); }

    // ---- Message loop ----
    // Replaces the factory; the UI thread's loop is made again by it (unless it runs now).
    void SetMsgLoopFactory(std::shared_ptr<IMsgLoopFactory> factory);
    IMsgLoopFactory* GetMsgLoopFactory() const { return msgLoopFactory_.get(); }
    // The UI thread's loop, made by the factory on first use.
    SMessageLoop* GetMsgLoop();
    // Runs the UI thread's loop until it ends (no main window: the loop ends by Quit or WM_QUIT).
    int Run();

    // ---- Windows on a screen ----
    // Whether host windows get real X11 windows (win/XWindows.h), chosen when the application is made from the
    // environment variable VKLIVE_UI: "headless" keeps them off any screen; "x11", or no value, puts them on the X
    // display $DISPLAY when it opens, and keeps them headless otherwise.
    bool UsesX11() const { return x11_; }

    // ---- Class registry ----
    using WindowCreator = std::function<std::unique_ptr<SWindow>()>;
    using SkinCreator = std::function<std::shared_ptr<ISkinObj>()>;
    // Registers (or replaces) a control class under an XML name; answers whether the name was new.
    bool RegisterWindowClass(const std::string& name, WindowCreator creator);
    template <class T>
    bool RegisterWindowClass() {
        return RegisterWindowClass(T::GetClassName(), [] { return std::unique_ptr<SWindow>(new T()); });
    }
    template <class T>
    bool RegisterWindowClass(const std::string& name) {
        return RegisterWindowClass(name, [] { return std::unique_ptr<SWindow>(new T()); });
    }
    bool RegisterSkinClass(const std::string& name, SkinCreator creator);
    template <class T>
    bool RegisterSkinClass() {
        return RegisterSkinClass(T::GetClassName(), [] { return std::shared_ptr<ISkinObj>(new T()); });
    }
    bool UnregisterWindowClass(const std::string& name);
    bool IsWindowClassRegistered(const std::string& name) const;
    bool IsSkinClassRegistered(const std::string& name) const;
    // Names in registration order (a replaced name keeps its first place).
    const std::vector<std::string>& WindowClassOrder() const { return windowOrder_; }
    const std::vector<std::string>& SkinClassOrder() const { return skinOrder_; }
    std::unique_ptr<SWindow> CreateWindowByName(const std::string& name) const;
    std::shared_ptr<ISkinObj> CreateSkinByName(const std::string& name) const;

    // ---- Resources ----
    void AddResProvider(std::shared_ptr<IResProvider> provider, const std::string& uidef = "uidef:xml_init");
    void RemoveResProvider(IResProvider* provider);
    // Loads "TYPE:NAME" (e.g. "layout:msg_box") from the first provider that has it.
    bool LoadXmlDocment(pugi::xml_document* doc, const std::string& resId);
    // Raw bytes of a resource ("imgx:name.png", "png:name").
    bool LoadRawData(const std::string& resId, std::vector<uint8_t>* out);
    bool HasResource(const std::string& resId) const;
    // Loads a picture resource ("imgx:...", "png:..." or a path in a provider); null when missing.
    std::shared_ptr<IBitmap> LoadImage(const std::string& resId);
    // Loads a picture by any of its names: "TYPE:NAME" from the providers ("imgx:gift_44", "png:logo"; the name may
    // leave out ".png"), "file:PATH" or a path of a picture file, or a bare name looked up under the picture types
    // "imgx", "png" and "img" and then without type. Null when nothing loads.
    std::shared_ptr<IBitmap> LoadImage2(const std::string& name);
    // A system cursor by IDC_ id, or by name: "arrow", "hand", "ibeam", "wait", "cross", "uparrow", "sizewe",
    // "sizens", "sizenwse", "sizenesw", "sizeall", "no" (also as "IDC_SIZEWE", any case). Null when unknown.
    win::HCURSOR LoadCursor(uintptr_t id) const;
    win::HCURSOR LoadCursor(const std::string& name) const;
    // Reads the system named resources (the built-in skins, SSysResProvider) of `provider` into the built-in skin
    // pool; the provider is not kept. Answers how many skins were read; 0 when it has none.
    int LoadSystemNamedResource(std::shared_ptr<IResProvider> provider);

    // ---- UI definition: named skins, styles, strings, colours, default font ----
    SSkinPool* GetSkinPool() { return skinPool_.get(); }
    SSkinPool* GetBuiltinSkinPool() { return builtinSkinPool_.get(); }
    // A built-in skin by id (SysSkin, e.g. SKIN_SYS_SLIDER_THUMB = 18); null until LoadSystemNamedResource has read
    // the built-in resources (the loader does; tests call it with an SSysResProvider).
    std::shared_ptr<ISkinObj> GetBuiltinSkin(int id) const;
    // A named skin from the program's pool, then the built-in pool; null when unknown.
    std::shared_ptr<ISkinObj> GetSkin(const std::string& name) const;
    // Attributes of a named style ("class" attribute); null when unknown.
    const std::vector<std::pair<std::string, std::string>>* GetStyle(const std::string& name) const;
    // "@string/name" and plain names of the string table; `fallback` when unknown.
    std::wstring GetString(const std::string& name, const std::wstring& fallback = L"") const;
    bool GetColor(const std::string& text, uint32_t* color) const;
    const FontDesc& GetDefaultFont() const { return defaultFont_; }
    void SetDefaultFont(const FontDesc& font) { defaultFont_ = font; }
    // Reads the UI definition ("uidef:xml_init"): font, strings, colours, skins and styles.
    bool LoadUiDef(const std::string& resId);

    // ---- Translator ----
    void SetTranslator(std::shared_ptr<ITranslator> translator) { translator_ = std::move(translator); }
    ITranslator* GetTranslator() const { return translator_.get(); }
    // The translation of a text (the text itself without a translator or entry).
    std::wstring tr(const std::wstring& text, const std::wstring& context = L"") const;

    // ---- Real windows and class objects ----
    void SetRealWndHandler(std::shared_ptr<IRealWndHandler> handler) { realWndHandler_ = std::move(handler); }
    IRealWndHandler* GetRealWndHandler() const { return realWndHandler_.get(); }

    // ---- Text measuring (layout) ----
    CSize MeasureText(const FontDesc& font, const std::wstring& text, int maxWidth = -1);

private:
    void RegisterStockClasses();
    static SApplication* s_instance;

    std::shared_ptr<IRenderFactory> renderFactory_;
    void* instance_;
    std::string appName_;
    std::shared_ptr<IMsgLoopFactory> msgLoopFactory_;
    std::unique_ptr<SMessageLoop> msgLoop_;
    std::map<std::string, WindowCreator> windowClasses_;
    std::vector<std::string> windowOrder_;
    std::map<std::string, SkinCreator> skinClasses_;
    std::vector<std::string> skinOrder_;
    std::vector<std::shared_ptr<IResProvider>> providers_;
    std::unique_ptr<SSkinPool> skinPool_;
    std::unique_ptr<SSkinPool> builtinSkinPool_;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> styles_;
    std::map<std::string, std::wstring> strings_;
    std::map<std::string, uint32_t> colors_;
    FontDesc defaultFont_;
    std::shared_ptr<ITranslator> translator_;
    std::shared_ptr<IRealWndHandler> realWndHandler_;
    std::unique_ptr<IRenderTarget> measureRt_;
    bool x11_ = false;
};

}  // namespace toolkit
