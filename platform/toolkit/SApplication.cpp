// The toolkit application: loops, class registry, resources, UI definition, translator.
#include "toolkit/SApplication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>

#include "toolkit/IRealWndHandler.h"
#include "toolkit/IResProvider.h"
#include "toolkit/ITranslator.h"
#include "toolkit/SComboView.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSkinImgList.h"
#include "toolkit/SSkinPool.h"
#include "toolkit/SSliderBar.h"
#include "toolkit/SStockControls.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/SWindow.h"
#include "toolkit/StrUtil.h"
#include "toolkit/ToolkitLog.h"
#include "win/XWindows.h"

namespace toolkit {

namespace {
const char kSecondApplication[] = "a second application replaces the first";
const char kUiVariable[] = "VKLIVE_UI";
const char kUiX11[] = "x11";
const char kUiHeadless[] = "headless";
const char kDisplayVariable[] = "DISPLAY";
const char kWindowsOnX[] = "windows on the X display ";
const char kNoDisplay[] = "no X display: windows stay headless";
const char kX11Unavailable[] = "VKLIVE_UI=x11 but the X display cannot be opened: windows stay headless";
const char kOtherThread[] = "the X display serves another thread: windows of this thread stay headless";
const char kUnknownUi[] = "VKLIVE_UI is neither \"x11\" nor \"headless\": ";
const char kBadXml[] = "resource is not readable XML: ";
const char kFilePrefix[] = "file:";
// The order in which LoadImage2 tries types for a bare name; the empty entry stands for the name
// without a type and comes last.
const char* const kPictureTypes[] = {"imgx", "png", "img", ""};

struct CursorName {
    const char* name;
    uintptr_t id;
};
// Names must be lower case and without "idc_", because LoadCursor brings its input to that form
// before comparing.
const CursorName kCursorNames[] = {
    {"arrow", win::IDC_ARROW},       {"ibeam", win::IDC_IBEAM},     {"wait", win::IDC_WAIT},
    {"cross", win::IDC_CROSS},       {"uparrow", win::IDC_UPARROW}, {"sizenwse", win::IDC_SIZENWSE},
    {"sizenesw", win::IDC_SIZENESW}, {"sizewe", win::IDC_SIZEWE},   {"sizens", win::IDC_SIZENS},
    {"sizeall", win::IDC_SIZEALL},   {"no", win::IDC_NO},           {"hand", win::IDC_HAND},
};

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether host windows go to the X display: VKLIVE_UI "headless" keeps them off it, "x11" or nothing sends them
// there when $DISPLAY opens.
bool ChooseX11Windows() {
    // An unset variable and an empty one are treated alike.
    const char* value = std::getenv(kUiVariable);
    const std::string ui = value ? value : "";
    if (ui == kUiHeadless) return false;
    // An unknown value is only reported; the choice then goes on as if the variable were unset.
    if (!ui.empty() && ui != kUiX11) Log(LogLevel::Warning, kUnknownUi + ui);
    const char* display = std::getenv(kDisplayVariable);
    // $DISPLAY matters only while no X connection is open yet. Staying headless is a warning if
    // "x11" was asked for, and plain information otherwise.
    if (!win::XWindowsOpen() && (display == nullptr || *display == '\0')) {
        Log(ui == kUiX11 ? LogLevel::Warning : LogLevel::Info, ui == kUiX11 ? kX11Unavailable : kNoDisplay);
        return false;
    }
    if (!win::OpenXWindows("")) {
        // A failed call while a connection is open is reported as the display serving another
        // thread; otherwise the display could not be opened.
        Log(LogLevel::Warning, win::XWindowsOpen() ? kOtherThread : (ui == kUiX11 ? kX11Unavailable : kNoDisplay));
        return false;
    }
    Log(LogLevel::Info, kWindowsOnX + std::string(display ? display : ""));
    return true;
}

}  // namespace

SApplication* SApplication::s_instance = nullptr;

// Splits at the first colon, so "a:b:c" gives type "a" and name "b:c". Without a colon the type is
// empty and the whole id is the name.
void SplitResId(const std::string& resId, std::string* type, std::string* name) {
    size_t colon = resId.find(':');
    if (colon == std::string::npos) {
        type->clear();
        *name = resId;
        return;
    }
    *type = resId.substr(0, colon);
    *name = resId.substr(colon + 1);
}

SApplication::SApplication(std::shared_ptr<IRenderFactory> renderFactory, void* instance, const std::string& appName)
    : renderFactory_(std::move(renderFactory)),
      instance_(instance),
      appName_(appName),
      msgLoopFactory_(std::make_shared<SMsgLoopFactory>()),
      skinPool_(std::make_unique<SSkinPool>()),
      builtinSkinPool_(std::make_unique<SSkinPool>()) {
    // The newest application takes over the singleton; the older one stays alive but is no longer
    // found through getSingletonPtr.
    if (s_instance) Log(LogLevel::Warning, kSecondApplication);
    s_instance = this;
    x11_ = ChooseX11Windows();
    RegisterStockClasses();
}

void SApplication::RegisterStockClasses() {
    // The order of these calls is the order WindowClassOrder reports. Registering one of these
    // names again later replaces the creator and keeps its place.
    RegisterWindowClass<SWindow>();
    RegisterWindowClass<SStatic>();
    RegisterWindowClass<SButton>();
    RegisterWindowClass<SImageButton>();
    RegisterWindowClass<SCheckBox>();
    RegisterWindowClass<SRadioBox>();
    RegisterWindowClass<SImageWnd>();
    RegisterWindowClass<SLine>();
    RegisterWindowClass<SCaption>();
    RegisterWindowClass<SProgress>();
    RegisterWindowClass<STabPage>();
    RegisterWindowClass<STabCtrl>();
    RegisterWindowClass<SRichEdit>();
    RegisterWindowClass<SEdit>();
    RegisterWindowClass<SChatEdit>();
    RegisterWindowClass<SListView>();
    RegisterWindowClass<STileView>();
    RegisterWindowClass<SComboView>();
    RegisterWindowClass<SSliderBar>();
    RegisterSkinClass<SSkinImgList>();
    RegisterSkinClass<SSkinImgFrame>();
}

SApplication::~SApplication() {
    // Skins and handlers may refer to the application while they go.
    skinPool_.reset();
    // The pools go while s_instance is still set, so that code run by their destruction can still
    // reach the application.
    builtinSkinPool_.reset();
    realWndHandler_.reset();
    measureRt_.reset();
    // The loop is handed to the factory for destruction, so this has to happen while
    // msgLoopFactory_ is alive.
    if (msgLoop_ && msgLoopFactory_) msgLoopFactory_->DestroyMsgLoop(std::move(msgLoop_));
    // A later application may have taken the singleton; its pointer must not be cleared here.
    if (s_instance == this) s_instance = nullptr;
}

SApplication* SApplication::getSingletonPtr() { return s_instance; }

// ---- Message loop ----

void SApplication::SetMsgLoopFactory(std::shared_ptr<IMsgLoopFactory> factory) {
    // Refusing null keeps msgLoopFactory_ usable for GetMsgLoop, which calls it without a check.
    if (!factory) return;
    // A running loop cannot be destroyed under its own Run. It stays in msgLoop_, and GetMsgLoop
    // goes on returning it even after it ends, until a later call here finds it stopped.
    if (msgLoop_ && msgLoop_->IsRunning()) {
        msgLoopFactory_ = std::move(factory);
        return;
    }
    // The old factory takes the loop back before the new one replaces it, so the order of these
    // two lines matters.
    if (msgLoop_ && msgLoopFactory_) msgLoopFactory_->DestroyMsgLoop(std::move(msgLoop_));
    msgLoopFactory_ = std::move(factory);
}

SMessageLoop* SApplication::GetMsgLoop() {
    if (!msgLoop_) msgLoop_ = msgLoopFactory_->CreateMsgLoop();
    return msgLoop_.get();
}

int SApplication::Run() { return GetMsgLoop()->Run(); }

// ---- Class registry ----

bool SApplication::RegisterWindowClass(const std::string& name, WindowCreator creator) {
    // Looked up before the assignment, because operator[] inserts the name and would make each one
    // look known.
    bool fresh = windowClasses_.find(name) == windowClasses_.end();
    windowClasses_[name] = std::move(creator);
    if (fresh) windowOrder_.push_back(name);
    return fresh;
}

bool SApplication::RegisterSkinClass(const std::string& name, SkinCreator creator) {
    // As with window classes, this has to be tested before operator[] adds the name.
    bool fresh = skinClasses_.find(name) == skinClasses_.end();
    skinClasses_[name] = std::move(creator);
    if (fresh) skinOrder_.push_back(name);
    return fresh;
}

bool SApplication::UnregisterWindowClass(const std::string& name) {
    if (!windowClasses_.erase(name)) return false;
    // The order list must hold the same names as the map. A name registered again after this goes
    // to the end.
    std::erase(windowOrder_, name);
    return true;
}

bool SApplication::IsWindowClassRegistered(const std::string& name) const { return windowClasses_.count(name) != 0; }
bool SApplication::IsSkinClassRegistered(const std::string& name) const { return skinClasses_.count(name) != 0; }

std::unique_ptr<SWindow> SApplication::CreateWindowByName(const std::string& name) const {
    auto it = windowClasses_.find(name);
    if (it == windowClasses_.end()) return nullptr;
    // The creator runs on each call, and the caller owns the control it returns.
    return it->second();
}

std::shared_ptr<ISkinObj> SApplication::CreateSkinByName(const std::string& name) const {
    auto it = skinClasses_.find(name);
    if (it == skinClasses_.end()) return nullptr;
    return it->second();
}

// ---- Resources ----

void SApplication::AddResProvider(std::shared_ptr<IResProvider> provider, const std::string& uidef) {
    if (!provider) return;
    // Put in front, so the provider added last is asked first and can override resources of
    // earlier ones.
    providers_.insert(providers_.begin(), provider);
    // HasResource asks all providers, not just the new one. If only an older provider has the
    // definition, it is read again from there.
    if (!uidef.empty() && HasResource(uidef)) LoadUiDef(uidef);
}

void SApplication::RemoveResProvider(IResProvider* provider) {
    // Matches by address and drops each entry for that provider. Skins, strings, colours and
    // styles already read from it stay.
    std::erase_if(providers_, [&](const std::shared_ptr<IResProvider>& p) { return p.get() == provider; });
}

bool SApplication::HasResource(const std::string& resId) const {
    std::string type, name;
    SplitResId(resId, &type, &name);
    for (const auto& p : providers_) {
        if (p->HasResource(type, name)) return true;
    }
    return false;
}

bool SApplication::LoadRawData(const std::string& resId, std::vector<uint8_t>* out) {
    std::string type, name;
    SplitResId(resId, &type, &name);
    for (const auto& p : providers_) {
        // A provider that cannot deliver is passed over and the next one is asked.
        if (p->GetRawData(type, name, out)) return true;
    }
    return false;
}

bool SApplication::LoadXmlDocment(pugi::xml_document* doc, const std::string& resId) {
    std::vector<uint8_t> data;
    // A missing resource fails without a log entry; only unreadable XML is logged.
    if (!LoadRawData(resId, &data)) return false;
    // load_buffer parses its own copy, so the document stays valid after `data` is gone.
    pugi::xml_parse_result r = doc->load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        Log(LogLevel::Error, kBadXml + resId + " (" + r.description() + ")");
        return false;
    }
    return true;
}

std::shared_ptr<IBitmap> SApplication::LoadImage(const std::string& resId) {
    if (!renderFactory_) return nullptr;
    std::vector<uint8_t> data;
    if (!LoadRawData(resId, &data)) return nullptr;
    std::shared_ptr<IBitmap> bmp = renderFactory_->CreateBitmap();
    // The bitmap's load methods answer 0 for success.
    if (!bmp || bmp->LoadFromMemory(data.data(), data.size()) != 0) return nullptr;
    return bmp;
}

std::shared_ptr<IBitmap> SApplication::LoadImage2(const std::string& name) {
    if (name.empty() || !renderFactory_) return nullptr;
    // Tested before the general colon check below, which would otherwise take "file" for a
    // resource type.
    if (name.rfind(kFilePrefix, 0) == 0) {
        // sizeof counts the closing NUL, hence the - 1: five characters are cut, and "file:/a.png"
        // becomes "/a.png".
        std::string path = name.substr(sizeof(kFilePrefix) - 1);
        std::shared_ptr<IBitmap> bmp = renderFactory_->CreateBitmap();
        if (path.empty() || !bmp || bmp->LoadFromFile(path) != 0) return nullptr;
        return bmp;
    }
    if (name.find(':') != std::string::npos) return LoadImage(name);
    // A name with a slash that is no regular file on disk falls through to the providers, whose
    // names may contain slashes too.
    if (name.find('/') != std::string::npos && IsFile(name)) {
        std::shared_ptr<IBitmap> bmp = renderFactory_->CreateBitmap();
        if (!bmp || bmp->LoadFromFile(name) != 0) return nullptr;
        return bmp;
    }
    // "logo" is tried as "imgx:logo", "png:logo", "img:logo" and "logo". A resource that exists
    // but does not decode does not end the search.
    for (const char* type : kPictureTypes) {
        std::string id = *type ? std::string(type) + ":" + name : name;
        if (!HasResource(id)) continue;
        if (std::shared_ptr<IBitmap> bmp = LoadImage(id)) return bmp;
    }
    return nullptr;
}

win::HCURSOR SApplication::LoadCursor(uintptr_t id) const { return win::LoadCursor(nullptr, id); }

win::HCURSOR SApplication::LoadCursor(const std::string& raw) const {
    // " IDC_SizeWE " is trimmed and lowered to "idc_sizewe", then loses its first four characters
    // and matches "sizewe".
    std::string name = ToLower(Trim(raw));
    if (name.rfind("idc_", 0) == 0) name = name.substr(4);
    for (const CursorName& c : kCursorNames) {
        if (name == c.name) return win::LoadCursor(nullptr, c.id);
    }
    return nullptr;
}

int SApplication::LoadSystemNamedResource(std::shared_ptr<IResProvider> provider) {
    if (!provider) return 0;
    // The skins' pictures are read through the providers: this one joins them, last, for the read only.
    bool joined = std::find(providers_.begin(), providers_.end(), provider) == providers_.end();
    // A provider already in the list keeps its place and is neither added twice nor removed below.
    if (joined) providers_.push_back(provider);
    int count = 0;
    std::string type, name;
    SplitResId(SSysResProvider::kSkinsResId, &type, &name);
    std::vector<uint8_t> data;
    pugi::xml_document doc;
    // Asks this provider directly rather than through LoadRawData, so that the skin list of
    // another provider cannot be read in its stead.
    if (provider->GetRawData(type, name, &data) &&
        doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8)) {
        if (pugi::xml_node skins = doc.child("skin")) count = builtinSkinPool_->LoadSkins(skins);
    }
    // Removes the entry pushed above, which relies on providers_ not being changed while the skins
    // load.
    if (joined) providers_.pop_back();
    return count;
}

std::shared_ptr<ISkinObj> SApplication::GetBuiltinSkin(int id) const {
    std::string name = SysSkinName(id);
    // An id without a name answers null, like a skin that has not been read.
    if (name.empty() || !builtinSkinPool_) return nullptr;
    return builtinSkinPool_->GetSkin(name);
}

// ---- UI definition ----

std::shared_ptr<ISkinObj> SApplication::GetSkin(const std::string& name) const {
    // The pools are null during destruction, when a skin being destroyed may still ask for another
    // one.
    if (skinPool_) {
        if (auto s = skinPool_->GetSkin(name)) return s;
    }
    return builtinSkinPool_ ? builtinSkinPool_->GetSkin(name) : nullptr;
}

const std::vector<std::pair<std::string, std::string>>* SApplication::GetStyle(const std::string& name) const {
    auto it = styles_.find(name);
    // The pointer leads into styles_. It survives the adding of other styles, but LoadUiDef
    // rewrites the list behind it when the same name is defined again.
    return it == styles_.end() ? nullptr : &it->second;
}

std::wstring SApplication::GetString(const std::string& raw, const std::wstring& fallback) const {
    // "@string/" is eight characters long, so "@string/ok" looks up "ok".
    std::string name = raw.rfind("@string/", 0) == 0 ? raw.substr(8) : raw;
    auto it = strings_.find(name);
    return it == strings_.end() ? fallback : it->second;
}

bool SApplication::GetColor(const std::string& text, uint32_t* color) const {
    if (text.rfind("@color/", 0) == 0) {
        auto it = colors_.find(text.substr(7));
        // An unknown "@color/" name fails here, leaving *color alone, and is not tried as a colour
        // literal.
        if (it == colors_.end()) return false;
        *color = it->second;
        return true;
    }
    return ParseColor(text, color);
}

// Merges into what is already loaded: an entry with a known name is overwritten and the others
// stay. It fails only if the document cannot be loaded; single bad entries are skipped.
bool SApplication::LoadUiDef(const std::string& resId) {
    pugi::xml_document doc;
    if (!LoadXmlDocment(&doc, resId)) return false;
    pugi::xml_node root = doc.document_element();
    if (pugi::xml_node font = root.child("font")) {
        // Starts from the current default, so a missing attribute keeps its value. A size of 0 or
        // less discards the whole change, the face included.
        FontDesc f = defaultFont_;
        if (font.attribute("face")) f.face = font.attribute("face").value();
        if (font.attribute("size")) f.size = font.attribute("size").as_int(f.size);
        if (f.size > 0) defaultFont_ = f;
    }
    // A missing section gives a null node with no children, so the loop simply does not run. The
    // type test skips comments.
    for (pugi::xml_node s : root.child("string").children()) {
        if (s.type() == pugi::node_element) strings_[s.name()] = ToWide(s.attribute("value").value());
    }
    for (pugi::xml_node c : root.child("color").children()) {
        uint32_t v = 0;
        // A colour that does not parse keeps the value from an earlier definition, if there is
        // one.
        if (c.type() == pugi::node_element && ParseColor(c.attribute("value").value(), &v)) colors_[c.name()] = v;
    }
    for (pugi::xml_node cls : root.child("style").children()) {
        if (cls.type() != pugi::node_element) continue;
        std::string name = cls.attribute("name").value();
        if (name.empty()) continue;
        auto& attrs = styles_[name];
        // A style defined again replaces the earlier attributes instead of adding to them.
        attrs.clear();
        for (pugi::xml_attribute a : cls.attributes()) {
            // "name" is the key of the map, not an attribute to apply to a control.
            if (std::string(a.name()) != "name") attrs.emplace_back(a.name(), a.value());
        }
    }
    if (pugi::xml_node skins = root.child("skin")) skinPool_->LoadSkins(skins);
    return true;
}

std::wstring SApplication::tr(const std::wstring& text, const std::wstring& context) const {
    std::wstring out;
    // `out` counts only when the translator reports success; otherwise the source text is
    // returned.
    if (translator_ && translator_->tr(text, context, &out)) return out;
    return text;
}

CSize SApplication::MeasureText(const FontDesc& font, const std::wstring& text, int maxWidth) {
    if (!renderFactory_ || text.empty()) return {};
    // One 1 x 1 target is made on first use and kept. Its size does not matter, since DT_CALCRECT
    // computes the rectangle without drawing.
    if (!measureRt_) measureRt_ = renderFactory_->CreateRenderTarget(1, 1);
    if (!measureRt_) return {};
    // The target is shared by all calls, so the font has to be selected each time.
    measureRt_->SelectFont(font);
    // Without a positive limit the text is measured without word breaks; with one, it wraps at
    // that width and the height grows with the lines.
    if (maxWidth <= 0) {
        CRect rc(0, 0, 0, 0);
        measureRt_->DrawText(text, &rc, DT_CALCRECT);
        return rc.Size();
    }
    CRect rc(0, 0, maxWidth, 0);
    measureRt_->DrawText(text, &rc, DT_CALCRECT | DT_WORDBREAK);
    return rc.Size();
}

}  // namespace toolkit
