// The toolkit loader module.
#include "UI/SoUILoader.h"

#include <functional>
#include <pugixml.hpp>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "UI/BitmapWnd.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/ChatViewer.h"
#include "UI/Controls/CheckBoxCtrl.h"
#include "UI/Controls/GifPlayerTimes.h"
#include "UI/Controls/MotionImageWnd.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Controls/SBoxSelectWnd.h"
#include "UI/Controls/SBoxSelectWndEx.h"
#include "UI/Controls/SCircle.h"
#include "UI/Controls/SClockProgress.h"
#include "UI/Controls/SComRect.h"
#include "UI/Controls/SIconTextButton.h"
#include "UI/Controls/SImRichEdit.h"
#include "UI/Controls/SImage2.h"
#include "UI/Controls/SImageFuzzyWnd.h"
#include "UI/Controls/SListViewEx.h"
#include "UI/Controls/SMySliderBar.h"
#include "UI/Controls/SPlaceStatic.h"
#include "UI/Controls/SRadioBox3.h"
#include "UI/Controls/SRoundProgress.h"
#include "UI/Controls/SScrollText2.h"
#include "UI/Controls/SSkinImgListEx.h"
#include "UI/Controls/SSplitBar.h"
#include "UI/Controls/SStaticEx.h"
#include "UI/Controls/STextCheckBox.h"
#include "UI/Controls/STextRadioBox.h"
#include "UI/Controls/STruncStatic.h"
#include "UI/Controls/SpeechBtn.h"
#include "UI/Controls/VerifyEdit.h"
#include "UI/EditTool.h"
#include "UI/MyMsgLoopFactory.h"
#include "UI/RealWndLoader.h"
#include "UI/cef/OsrWebCtrl.h"
#include "Util/Log.h"
#include "toolkit/SApplication.h"
#include "toolkit/SClassObjects.h"
#include "toolkit/SGifPlayer.h"
#include "toolkit/SNotifyCenter.h"
#include "toolkit/SRealWnd.h"
#include "toolkit/SResProviderFiles.h"
#include "toolkit/SSkinAni.h"
#include "toolkit/SSkinScrollbar.h"
#include "toolkit/SStockControls.h"
#include "toolkit/STranslator.h"
#include "widgets/SEditEx.h"

namespace {

// Brings the UI toolkit up in two stages and takes it down again. Load creates two component
// managers and fetches the render factory and the two picture decoders through them; LoadApp then
// builds the application around that render factory, so Load has to come first. LoadApp also
// registers the classes of the table, adds the resource provider and, where it can, installs the
// translation. UnLoad releases all of this and puts back the log sink that Load replaced.
constexpr char kTag[] = "soui";
constexpr char kUnloadStart[] = "unload start";
constexpr char kUnloadOver[] = "unload over";
constexpr char kNoRender[] = "no render factory: the toolkit cannot draw";
constexpr char kNoResources[] = "UI resources missing: %s";
constexpr char kImgDecoderGdip[] = "imgdecoder-gdip";
constexpr char kImgDecoderPng[] = "imgdecoder-png";
constexpr char kRenderLib[] = "render-gdi.dll";
constexpr char kTranslatorLib[] = "translator.dll";
constexpr char kSysResourceLib[] = "soui-sys-resource.dll";
constexpr char kUiDef[] = "uidef:xml_init";
constexpr char kLangRes[] = "translator:lang_cn";

// The ordered registration table. Rows whose classes other parts of the program build join at their place when
// those classes land: 5 imglistex, 8 chatviewer, 9 chatinput, 10 myImageMask, 11 motionImageWnd, 12 imgfuzzy,
// 13 mysliderbar, 14 bitmapwnd, 15 boxselect, 16 boxselect2, 17 verifyedit, 18 textex, 19 splitbar,
// 25 speechbtn, 27 img2, 28 textTrunc, 29 placeTrunc,
// 32 radio3, 33 rprogress, 34 gifplayertimes, 35 circle, 37 clockProg, 38 iconTextButton,
// 39 textCheckBox, 40 textRadioBox, 41 rrect, 42 scrolltext2.
struct Row {
    int number;
    // Registers one class with the given application and returns the class's XML name, so
    // RegisterClasses gets its list of names from the same call.
    std::function<std::string(toolkit::SApplication*)> add;
};

// Hides the class behind a common function type, so that rows for unrelated classes fit into one
// vector.
template <class T>
std::function<std::string(toolkit::SApplication*)> Skin() {
    return [](toolkit::SApplication* app) {
        app->RegisterSkinClass<T>();
        return std::string(T::GetClassName());
    };
}

// The window counterpart of Skin. The two call different registration methods, so a row must
// choose the helper by the kind of its class.
template <class T>
std::function<std::string(toolkit::SApplication*)> Wnd() {
    return [](toolkit::SApplication* app) {
        app->RegisterWindowClass<T>();
        return std::string(T::GetClassName());
    };
}

// Built on the first call and kept afterwards. The rows hold no application; it is passed in at
// each registration, so a later LoadApp can use the same rows with a new one.
const std::vector<Row>& Table() {
    static const std::vector<Row> rows = {
        {1, Skin<toolkit::SSkinGif>()},
        {2, Skin<toolkit::SSkinAPNG>()},
        {3, Skin<toolkit::SSkinVScrollbar>()},
        {4, Skin<toolkit::SSkinNewScrollbar>()},
        {5, Skin<toolkit::SSkinImgListEx>()},
        {6, Wnd<toolkit::SRadioBox2>()},
        {7, Wnd<toolkit::SGifPlayer>()},
        {8, Wnd<ChatViewer>()},
        {9, Wnd<ChatInput>()},
        {10, Wnd<toolkit::MyImageMaskWnd>()},
        {11, Wnd<toolkit::MotionImageWnd>()},
        {12, Wnd<toolkit::SImageFuzzyWnd>()},
        {13, Wnd<toolkit::SMySliderBar>()},
        {14, Wnd<BitmapWnd>()},
        {15, Wnd<SBoxSelectWnd>()},
        {16, Wnd<SBoxSelectWndEx>()},
        {17, Wnd<VerifyEdit>()},
        {18, Wnd<SStaticEx>()},
        {19, Wnd<toolkit::SSplitBar>()},
        {20, Wnd<toolkit::SLine>()},
        {21, Wnd<CheckBoxCtrl>()},
        {22, Wnd<OsrWebCtrl>()},
        {23, Wnd<SEditEx>()},
        {24, Wnd<SImRichEdit>()},
        {25, Wnd<toolkit::SpeechBtn>()},
        {26, Wnd<toolkit::SRealWnd>()},
        {27, Wnd<SImage2>()},
        {28, Wnd<toolkit::STruncStatic>()},
        {29, Wnd<toolkit::SPlaceStatic>()},
        {30, Wnd<toolkit::SImageWnd>()},
        {31, Wnd<EditTool>()},
        {32, Wnd<toolkit::SRadioBox3>()},
        {33, Wnd<SRoundProgress>()},
        {34, Wnd<GifPlayerTimes>()},
        {35, Wnd<SCircle>()},
        {36, Wnd<SListViewEx>()},
        {37, Wnd<SClockProgress>()},
        {38, Wnd<toolkit::SIconTextButton>()},
        {39, Wnd<toolkit::STextCheckBox>()},
        {40, Wnd<toolkit::STextRadioBox>()},
        {41, Wnd<SComRect>()},
        {42, Wnd<SScrollText2>()},
    };
    return rows;
}

}  // namespace

// Once a lookup has succeeded, `lib` is no longer consulted, so a slot must stay with one library.
// On failure the slot stays empty, which lets a later call try again, and `*out` is left
// untouched.
bool SoUILoader::ComponentManager::Create(Slot* slot, const std::string& lib, toolkit::Component* out) {
    // A slot looks its library up once; later calls reuse the entry.
    if (!slot->create) {
        toolkit::ComponentCreator entry = toolkit::SComponents::Find(lib);
        if (!entry) return false;
        slot->create = std::move(entry);
        slot->lib = lib;
    }
    *out = slot->create();
    return true;
}

SoUILoader::SoUILoader() {
    // The smiley object of the rich edit is made in process, without COM registration.
    toolkit::SClassObjects::Register(
        toolkit::SSmileyCtrl::kClsid,
        [] { return std::static_pointer_cast<void>(std::make_shared<toolkit::SSmileyCtrl>()); },
        toolkit::SSmileyCtrl::kProgId);
}

// Withdraws what the constructor registered, under the same class id. The registration therefore
// spans the loader's lifetime, not the time between Load and UnLoad.
SoUILoader::~SoUILoader() { toolkit::SClassObjects::Unregister(toolkit::SSmileyCtrl::kClsid); }

// A component that cannot be found stops nothing here: its pointer just stays null. A missing
// render factory is reported later, by LoadApp.
void SoUILoader::Load() {
    // The sink is replaced before the components are made, so that toolkit lines logged while they
    // are created already reach the client log.
    previousLogSink_ = toolkit::SetLogSink([](toolkit::LogLevel level, const std::string& text) {
        // Errors and warnings keep their rank; every other toolkit level is logged as info.
        const int clientLevel = level == toolkit::LogLevel::Error     ? kLogError
                                : level == toolkit::LogLevel::Warning ? kLogWarn
                                                                      : kLogInfo;
        VKLOG_TEXT(clientLevel, kTag, text);
    });
    // Two managers are needed because each has a single decoder slot: a second Create on the same
    // slot would reuse the first library's entry and return the wrong kind of decoder.
    mgrA_ = std::make_unique<ComponentManager>();
    mgrA_->imgDecoderName = kImgDecoderGdip;
    mgrB_ = std::make_unique<ComponentManager>();
    mgrB_->imgDecoderName = kImgDecoderPng;
    toolkit::Component c;
    if (mgrA_->Create(&mgrA_->render, kRenderLib, &c)) renderFactory_ = c.render;
    c = {};
    // The library name is put together from the manager's base name: "imgdecoder-png" becomes
    // "imgdecoder-png.dll".
    if (mgrB_->Create(&mgrB_->decoder, mgrB_->imgDecoderName + ".dll", &c)) pngDecoder_ = c.decoder;
    c = {};
    if (mgrA_->Create(&mgrA_->decoder, mgrA_->imgDecoderName + ".dll", &c)) gdipDecoder_ = c.decoder;
    // The render factory decodes every picture it loads (skins, LoadImageFile) with the GDI+ decoder.
    if (renderFactory_ && gdipDecoder_) renderFactory_->SetImgDecoderFactory(gdipDecoder_);
}

// Returns false when there is no render factory or the UI resources cannot be used; a missing
// translation is not a failure. After a false return the application object still exists, so
// GetApp is not null until UnLoad.
bool SoUILoader::LoadApp(void* instance) {
    app_ = std::make_unique<toolkit::SApplication>(renderFactory_, instance, kAppName);
    app_->SetMsgLoopFactory(std::make_shared<MyMsgLoopFactory>());
    RegisterClasses();
    notifyCenter_ = std::make_unique<toolkit::SNotifyCenter>();
    // The system resources are the layer's built-in ones; a missing component only skips them. Their pictures
    // need the render factory's bitmaps.
    toolkit::ComponentCreator sysRes = toolkit::SComponents::Find(kSysResourceLib);
    if (sysRes && renderFactory_) app_->LoadSystemNamedResource(sysRes().resources);
    if (!renderFactory_) {
        // Answering true here would report a failure as success: nothing could be drawn.
        VKLOG_ERROR(kTag, "%s", kNoRender);
        return false;
    }
    // A folder given through SetUiResDir wins; the application service is asked only when none was
    // set.
    std::string dir = uiResDir_;
    if (dir.empty()) {
        if (IApp* appService = Get<IApp>()) dir = appService->GetUiResDir();
    }
    auto provider = std::make_shared<toolkit::SResProviderFiles>();
    // The provider is tested before the application gets it. The pair asked for here, "uidef" and
    // "xml_init", is the same resource that kUiDef names as "uidef:xml_init".
    if (!provider->Init(dir) || !provider->HasResource("uidef", "xml_init")) {
        VKLOG_ERROR(kTag, kNoResources, dir.c_str());
        return false;
    }
    app_->AddResProvider(provider, kUiDef);
    app_->SetRealWndHandler(std::make_shared<RealWndLoader>());
    toolkit::Component c;
    // From here on each early exit answers true, because the translation is optional and the
    // application is already usable.
    if (!mgrA_ || !mgrA_->Create(&mgrA_->translator, kTranslatorLib, &c) || !c.translator) return true;
    translator_ = c.translator;
    app_->SetTranslator(translator_);
    pugi::xml_document doc;
    // The language file is looked up through the application, so this step has to follow
    // AddResProvider.
    if (!app_->LoadXmlDocment(&doc, kLangRes)) return true;
    pugi::xml_node root = doc.document_element();
    // Accepts "language" either as the root element or as a child of it. If it is neither, pugixml
    // returns an empty node, and the result of Load below decides whether anything is installed.
    pugi::xml_node language = std::string(root.name()) == "language" ? root : root.child("language");
    auto lang = std::make_shared<toolkit::STranslator>();
    if (lang->Load(language)) translator_->InstallLanguage(lang);
    return true;
}

void SoUILoader::RegisterClasses() {
    // Emptied first, so that a repeated LoadApp does not list the names twice.
    registered_.clear();
    // Registers in list order and needs app_ to be set, which is why LoadApp creates the
    // application before calling this.
    for (const Row& row : Table()) registered_.push_back(row.add(app_.get()));
}

// Releases users before what they use: the application was given the translator and the render
// factory, so it goes before both, and the managers with their creation entries go last.
void SoUILoader::UnLoad() {
    VKLOG_INFO("", "%s", kUnloadStart);
    notifyCenter_.reset();
    app_.reset();
    translator_.reset();
    gdipDecoder_.reset();
    renderFactory_.reset();
    pngDecoder_.reset();
    mgrA_.reset();
    mgrB_.reset();
    // Done after the releases, so that toolkit lines logged during the teardown still reach the
    // client log. The stored sink is moved out, so each UnLoad needs a Load of its own.
    toolkit::SetLogSink(std::move(previousLogSink_));
    VKLOG_INFO("", "%s", kUnloadOver);
}
