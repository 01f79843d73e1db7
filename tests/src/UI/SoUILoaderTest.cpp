// The toolkit loader: components by name, the class table, resources and translation, real windows, "editex".
#include <gtest/gtest.h>

#include "Module/ModuleManager.h"
#include "UI/MyMsgLoop.h"
#include "UI/SoUILoader.h"
#include "UiTestEnv.h"
#include "Util/ImageFile.h"
#include "src/LogCapture.h"
#include "src/Util/CountingDecoder.h"
#include "toolkit/IImgDecoderFactory.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"
#include "toolkit/SClassObjects.h"
#include "toolkit/SComponents.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SNotifyCenter.h"
#include "toolkit/SRealWnd.h"
#include "toolkit/SRenderTarget.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/ToolkitLog.h"
#include "widgets/SEditEx.h"
#include "win/WindowState.h"

namespace {

TEST(SoUILoader, IsTheLastRowOfTheRegistry) {
    ISoUILoader* loader = Get<ISoUILoader>();
    ASSERT_NE(loader, nullptr);
    // The cast turns the result into the interface pointer before comparing, so both sides are the
    // same kind of address. Equality means the registry and Create() share one loader.
    EXPECT_EQ(loader, static_cast<ISoUILoader*>(SoUILoader::Create()));
}

TEST(SoUILoader, LoadAppBuildsTheApplicationWithTheProgramsLoop) {
    SoUILoader loader;
    EXPECT_EQ(loader.GetApp(), nullptr);
    loader.Load();
    loader.SetUiResDir(uitest::ResourcesDir());
    // Only the address of this byte matters: it stands in for an instance handle, and GetInstance
    // must give the same pointer back.
    char instance = 0;
    EXPECT_TRUE(loader.LoadApp(&instance));
    toolkit::SApplication* app = loader.GetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetAppName(), "SOUIHOST");
    EXPECT_EQ(app->GetInstance(), &instance);
    // The cast succeeds only if the application was given the program's own loop class and not a
    // plain toolkit loop.
    EXPECT_NE(dynamic_cast<MyMsgLoop*>(app->GetMsgLoop()), nullptr);
    loader.UnLoad();
    EXPECT_EQ(loader.GetApp(), nullptr);
    // The loader's pointer and the toolkit's singleton are checked separately, because code that
    // reaches the application through the singleton must also find nothing after UnLoad.
    EXPECT_EQ(toolkit::SApplication::getSingletonPtr(), nullptr);
}

TEST(SoUILoader, TheToolkitsLinesGoToTheClientLogWhileItIsLoaded) {
    std::vector<std::string> before;
    // This sink is in place before the loader loads. It must receive nothing while the loader is
    // loaded and be back in use afterwards.
    toolkit::LogSink previous =
        toolkit::SetLogSink([&before](toolkit::LogLevel, const std::string& text) { before.push_back(text); });
    {
        SoUILoader loader;
        loader.Load();
        LogCapture log;
        toolkit::Log(toolkit::LogLevel::Error, "layout cannot be loaded: layout:nowhere");
        toolkit::Log(toolkit::LogLevel::Info, "first frame drawn: layout:login 332x454");
        EXPECT_EQ(log.Count("[ERROR][soui]"), 1u);
        EXPECT_EQ(log.Count("[INFO][soui][lambda] first frame drawn: layout:login 332x454"), 1u);
        loader.UnLoad();
    }
    // UnLoad has to put back the sink it found. The vector then holds just this line, which also
    // proves that the two lines logged above did not reach the old sink.
    toolkit::Log(toolkit::LogLevel::Info, "after");
    EXPECT_EQ(before, std::vector<std::string>{"after"});
    // The sink captures the local vector by reference, so it must be replaced before the vector
    // goes out of scope.
    toolkit::SetLogSink(std::move(previous));
}

TEST(SoUILoader, TheSmileyIdAnswersItsObjectAndProgIdOtherIdsAreUntouched) {
    const std::string other = "{00000000-0000-0000-0000-000000000001}";
    std::shared_ptr<void> obj;
    std::wstring progId;
    {
        // Load is not called in this test: constructing the loader is enough to make the class id
        // known, and its destructor takes the entries away again.
        SoUILoader loader;
        EXPECT_EQ(toolkit::SClassObjects::CreateInstance(toolkit::SSmileyCtrl::kClsid, &obj), toolkit::S_OK);
        EXPECT_NE(obj, nullptr);
        EXPECT_EQ(toolkit::SClassObjects::ProgIDFromCLSID("{d29e0bde-cfda-4b93-929a-877ab4557bd9}", &progId),
                  toolkit::S_OK);
        EXPECT_EQ(progId, L"SSmileyCtrl.NoCOM.1");
        std::shared_ptr<void> none;
        EXPECT_EQ(toolkit::SClassObjects::CreateInstance(other, &none), toolkit::REGDB_E_CLASSNOTREG);
        EXPECT_EQ(none, nullptr);
        // The text set beforehand shows that a failed lookup leaves the caller's string alone and
        // does not clear it.
        std::wstring otherProg = L"unchanged";
        EXPECT_EQ(toolkit::SClassObjects::ProgIDFromCLSID(other, &otherProg), toolkit::REGDB_E_CLASSNOTREG);
        EXPECT_EQ(otherProg, L"unchanged");
    }
    // The entries go with the loader.
    EXPECT_EQ(toolkit::SClassObjects::ProgIDFromCLSID(toolkit::SSmileyCtrl::kClsid, &progId),
              toolkit::REGDB_E_CLASSNOTREG);
}

// Gives each test an unloaded loader inside its own module scope. Tests call Load themselves,
// because several of them must change the toolkit's components first.
class SoUILoaderTest : public ::testing::Test {
protected:
    void SetUp() override { toolkit::test::RunUntilIdle(); }
    void TearDown() override {
        // Some tests have already unloaded by now, so UnLoad must bear a second call. Reset comes
        // after it and restores the components a test removed or replaced, so that the next test
        // starts with the full set.
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }
    ModuleManager::TestScope scope_;
    SoUILoader loader_;
};

TEST_F(SoUILoaderTest, ClassesAreRegisteredInTableOrder) {
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    ASSERT_TRUE(loader_.LoadApp(nullptr));
    // Comparing vectors checks order and count as well as names, so a class added to the loader's
    // table needs its name at the same position here.
    const std::vector<std::string> expected = {"gif",
                                               "apng",
                                               "vscrollbar",
                                               "newScrollbar",
                                               "imglistex",
                                               "radio2",
                                               "gifplayer",
                                               "chatviewer",
                                               "chatinput",
                                               "myImageMask",
                                               "motionImageWnd",
                                               "imgfuzzy",
                                               "mysliderbar",
                                               "bitmapwnd",
                                               "boxselect",
                                               "boxselect2",
                                               "verifyedit",
                                               "textex",
                                               "splitbar",
                                               "hr",
                                               "mycheckbox",
                                               "osrWebCtrl",
                                               "editex",
                                               "imrichedit",
                                               "speechbtn",
                                               "realwnd",
                                               "img2",
                                               "textTrunc",
                                               "placeTrunc",
                                               "img",
                                               "edit.tool",
                                               "radio3",
                                               "rprogress",
                                               "gifplayertimes",
                                               "circle",
                                               "listviewEx",
                                               "clockProg",
                                               "iconTextButton",
                                               "textCheckBox",
                                               "textRadioBox",
                                               "rrect",
                                               "scrolltext2"};
    EXPECT_EQ(loader_.RegisteredClasses(), expected);
    toolkit::SApplication* app = loader_.GetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetAppName(), "SOUIHOST");
    EXPECT_TRUE(app->IsSkinClassRegistered("apng"));
    EXPECT_TRUE(app->IsWindowClassRegistered("editex"));
    EXPECT_NE(loader_.GetPngDecoder(), nullptr);
    // The translation is installed.
    EXPECT_EQ(app->tr(L"OK"), L"确定");
    // A text with no entry comes back unchanged, so callers can pass any string through tr.
    EXPECT_EQ(app->tr(L"untranslated"), L"untranslated");
    // Layouts load by name.
    toolkit::SHostWnd box("layout:msg_box");
    ASSERT_NE(box.Create(nullptr, 0, 0, 0, 0), nullptr);
    box.DestroyWindow();
}

TEST_F(SoUILoaderTest, TheRenderFactoryDecodesSkinsAndImageFilesWithTheGdipDecoder) {
    auto counting = std::make_shared<CountingDecoder>();
    // The replacement goes in before Load, because Load is where the loader picks up its
    // components. The lambda holds the shared pointer and hands out the same decoder every time,
    // which makes the pointer comparisons and the counter below meaningful.
    toolkit::SComponents::Register("imgdecoder-gdip", [counting] {
        toolkit::Component c;
        c.decoder = counting;
        return c;
    });
    loader_.Load();
    ASSERT_NE(loader_.GetRenderFactory(), nullptr);
    EXPECT_EQ(loader_.GetGdipDecoder(), counting.get());
    EXPECT_EQ(loader_.GetRenderFactory()->GetImgDecoderFactory(), counting.get());
    loader_.SetUiResDir(uitest::ResourcesDir());
    ASSERT_TRUE(loader_.LoadApp(nullptr));
    // A window's skins decode their pictures through it...
    toolkit::SHostWnd box("layout:msg_box");
    ASSERT_NE(box.Create(nullptr, 0, 0, 0, 0), nullptr);
    box.DestroyWindow();
    // Loading the application and creating the window may decode any number of pictures, so the
    // count is taken here. The image file below must then add exactly one.
    const int afterApp = counting->decoded;
    EXPECT_GT(afterApp, 0);
    // ... and so does an image file.
    std::shared_ptr<toolkit::IBitmap> avatar = LoadImageFile(uitest::ResourcesDir() + "/imgx/login_avatar_default.png");
    ASSERT_NE(avatar, nullptr);
    EXPECT_GT(avatar->Width(), 0);
    EXPECT_EQ(counting->decoded, afterApp + 1);

    // Without the decoder component the factory keeps none (and decodes with platform/gdi itself).
    loader_.UnLoad();
    // The loader is unloaded before the component is removed and loaded again after, so the second
    // Load has to find the component missing.
    toolkit::SComponents::Remove("imgdecoder-gdip");
    loader_.Load();
    EXPECT_EQ(loader_.GetGdipDecoder(), nullptr);
    ASSERT_NE(loader_.GetRenderFactory(), nullptr);
    EXPECT_EQ(loader_.GetRenderFactory()->GetImgDecoderFactory(), nullptr);
}

TEST_F(SoUILoaderTest, ARemovedComponentLeavesItsFactoryEmpty) {
    // One missing component must not spoil the others: only the PNG decoder is null, while the
    // render factory and the other decoder are still made.
    toolkit::SComponents::Remove("imgdecoder-png");
    loader_.Load();
    EXPECT_EQ(loader_.GetPngDecoder(), nullptr);
    EXPECT_NE(loader_.GetRenderFactory(), nullptr);
    EXPECT_NE(loader_.GetGdipDecoder(), nullptr);
    loader_.UnLoad();
    // The PNG decoder stays removed in this second round, as components are reset only in
    // TearDown.
    toolkit::SComponents::Remove("render-gdi");
    loader_.Load();
    EXPECT_EQ(loader_.GetRenderFactory(), nullptr);
    loader_.SetUiResDir(uitest::ResourcesDir());
    EXPECT_FALSE(loader_.LoadApp(nullptr));  // nothing could draw: a failure, not success
}

TEST_F(SoUILoaderTest, MissingResourcesAnswerFalseAndWindowsFailCleanly) {
    loader_.Load();
    loader_.SetUiResDir("/nonexistent/uires");
    EXPECT_FALSE(loader_.LoadApp(nullptr));
    toolkit::SHostWnd box("layout:msg_box");
    // A window asked for after the failed load must report failure through a null handle, even
    // though its layout cannot be found.
    EXPECT_EQ(box.Create(nullptr, 0, 0, 0, 0), nullptr);
}

TEST_F(SoUILoaderTest, LoadAppMakesTheNotifyCentreAndReadsTheSystemResources) {
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    ASSERT_TRUE(loader_.LoadApp(nullptr));
    ASSERT_NE(loader_.GetNotifyCenter(), nullptr);
    // The loader's pointer and the singleton must be the same object, so that events sent through
    // either reach one centre.
    EXPECT_EQ(toolkit::SNotifyCenter::getSingletonPtr(), loader_.GetNotifyCenter());
    std::shared_ptr<toolkit::ISkinObj> thumb = loader_.GetApp()->GetBuiltinSkin(toolkit::SKIN_SYS_SLIDER_THUMB);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetStates(), 3);
    // The test still holds the thumb skin here, so the skin object outlives the application it
    // came from.
    loader_.UnLoad();
    EXPECT_EQ(toolkit::SNotifyCenter::getSingletonPtr(), nullptr);
}

TEST_F(SoUILoaderTest, MissingSystemResourcesAreSkipped) {
    toolkit::SComponents::Remove("soui-sys-resource.dll");
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    EXPECT_TRUE(loader_.LoadApp(nullptr));
    // LoadApp still succeeds without the system resources, so code asking for a built-in skin must
    // be ready for null.
    EXPECT_EQ(loader_.GetApp()->GetBuiltinSkin(toolkit::SKIN_SYS_SLIDER_THUMB), nullptr);
    EXPECT_EQ(loader_.GetApp()->tr(L"OK"), L"确定");  // loading went on
}

TEST_F(SoUILoaderTest, MissingTranslatorIsHarmless) {
    toolkit::SComponents::Remove("translator");
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    EXPECT_TRUE(loader_.LoadApp(nullptr));
    // Without a translator tr gives back its input, so the same call that answers the Chinese text
    // in the other tests answers "OK" here.
    EXPECT_EQ(loader_.GetApp()->tr(L"OK"), L"OK");
}

TEST_F(SoUILoaderTest, UrlRealWindowsAreVisibleOwnedAndEmptyOthersGetNone) {
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    ASSERT_TRUE(loader_.LoadApp(nullptr));
    toolkit::SHostWnd host;
    win::HWND hostHwnd = host.Create(nullptr, 0, 0, 300, 200);
    ASSERT_NE(hostHwnd, nullptr);
    // Only the exact text "cwnd_url" gets a real window. The third element differs just in case
    // and must get none, so the class name is compared case-sensitively.
    ASSERT_TRUE(host.CreateChildren(R"(<realwnd name="url" pos="0,0,100,100" wndclass="cwnd_url"/>
        <realwnd name="web" pos="0,0,100,100" wndclass="cef_view"/>
        <realwnd name="other" pos="0,0,100,100" wndclass="CWND_URL"/>)"));
    auto* url = host.FindChildByName2<toolkit::SRealWnd>("url");
    win::HWND real = url->GetRealHwnd();
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(real));
    // The real window is owned by the host and is a separate top-level window, so it has to be
    // reached through its own handle.
    EXPECT_EQ(win::GetWindowOwner(real), hostHwnd);
    win::RECT rc;
    win::GetWindowRect(real, &rc);
    // The window starts at 0 by 0 although the element is laid out at 100 by 100: the layout size
    // is not applied when it is created.
    EXPECT_EQ(rc.right - rc.left, 0);
    EXPECT_EQ(rc.bottom - rc.top, 0);
    EXPECT_NE(url->GetData(), nullptr);
    EXPECT_EQ(host.FindChildByName2<toolkit::SRealWnd>("web")->GetRealHwnd(), nullptr);
    EXPECT_EQ(host.FindChildByName2<toolkit::SRealWnd>("other")->GetRealHwnd(), nullptr);
    host.DestroyWindow();
    // The test never destroys the real window itself; it has to go together with its host.
    EXPECT_FALSE(win::IsWindow(real));
}

TEST_F(SoUILoaderTest, EditExShowsItsCueOnlyWhileEmptyAndUnfocused) {
    loader_.Load();
    loader_.SetUiResDir(uitest::ResourcesDir());
    ASSERT_TRUE(loader_.LoadApp(nullptr));
    toolkit::SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 300, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<editex name="e" pos="0,0,200,30" cueText="请输入手机号" cueColor="#999999"
        inset="5,0,5,0"/><button name="other" pos="0,40,50,70"/>)"));
    auto* e = host.FindChildByName2<SEditEx>("e");
    // Renders one frame and counts how often the cue text is drawn. The log is cleared first and
    // recording is on only during Render, so earlier frames cannot add to the count. The colour
    // and place are checked only when the cue is drawn.
    auto cueDraws = [&] {
        toolkit::SRenderTarget::ClearTextLog();
        toolkit::SRenderTarget::SetTextLogging(true);
        host.Render();
        toolkit::SRenderTarget::SetTextLogging(false);
        int n = 0;
        for (const auto& r : toolkit::SRenderTarget::TextLog()) {
            if (r.text == L"请输入手机号") {
                n++;
                EXPECT_EQ(r.color, toolkit::RGBA(0x99, 0x99, 0x99, 0xFF));
                // The edit spans 0,0,200,30 and its inset takes 5 from the left and 5 from the
                // right, which leaves 5,0,195,30 for the text. The colour "#999999" names no alpha
                // and is expected to be opaque.
                EXPECT_EQ(r.rect, toolkit::CRect(5, 0, 195, 30));
            }
        }
        return n;
    };
    EXPECT_EQ(cueDraws(), 1);
    e->SetFocus();
    EXPECT_EQ(cueDraws(), 0);
    // Moving the focus to the button brings the cue back, as the edit is still empty.
    host.FindChildByName("other")->SetFocus();
    EXPECT_EQ(cueDraws(), 1);
    // The focus stays on the button, so it is the text alone that hides the cue this time.
    e->SetWindowText(L"138");
    EXPECT_EQ(cueDraws(), 0);
    host.DestroyWindow();
}

}  // namespace
