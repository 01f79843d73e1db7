// The camera settings through the audio/video service: every setter's change event on the UI thread with the value
// it saves under "txsdk.face" in a real user.config, and the flips coming back at login.
#include <filesystem>
#include <thread>

#include "Service/Config/ConfigService.h"
#include "Service/Config/ConfigStore.h"
#include "src/LogCapture.h"
#include "src/Service/AV/AVServiceFixture.h"
#include "support/TempDir.h"

namespace avtest {
namespace {

// The service with the real configuration module: user.config lives in the user's folder of a temporary folder.
class AVCameraSettingsTest : public AVServiceTest {
protected:
    void SetUp() override {
        AddRow<ConfigService>();  // ahead of the fixture's in-memory configuration, so it is the one found
        AVServiceTest::SetUp();
        session->info.userId = "u1";
        session->info.userDir = tmp.Path() + "/u1/";
        std::filesystem::create_directories(session->info.userDir);
        av->OnSettingsChanged += [this] {
            ++changes;
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
        };
    }
    ConfigStore* UserStore() { return Get<IConfig>()->UserStore(); }
    std::string SavedFile() { return tmp.Read("u1/user.config"); }
    // Logs in with `saved` as the user's file and waits until the restore's changes have fired.
    void LogIn(const std::string& fileText) {
        tmp.Write("u1/user.config", fileText);
        const int before = changes;
        session->LoginEvent();
        ASSERT_TRUE(trdtest::PumpUntil([&] { return changes >= before + 4; }));
        trdtest::PumpOnce();
        EXPECT_EQ(changes, before + 4) << "two flips, beauty and white";
    }

    vktest::TempDir tmp{"avcamera"};
    int changes = 0;
};

TEST_F(AVCameraSettingsTest, EachSetterFiresOnTheUiThreadAndSavesTheFace) {
    LogIn("");
    struct Step {
        const char* name;
        std::function<void(AVService*)> set;
        const char* face;
    };
    const Step steps[] = {
        {"vflip on", [](AVService* s) { s->SetVFlip(true); }, "1|0|0|0"},
        {"hflip on", [](AVService* s) { s->SetHFlip(true); }, "1|1|0|0"},
        {"beauty 5", [](AVService* s) { s->SetBeauty(5); }, "1|1|5|0"},
        {"white 3", [](AVService* s) { s->SetWhite(3); }, "1|1|5|3"},
        {"mirror diff", [](AVService* s) { s->SetMirrorDiff(40); }, "1|1|5|3"},
        {"green screen", [](AVService* s) { s->SetGreenScreen("bg.png", true); }, "1|1|5|3"},
        {"green screen off", [](AVService* s) { s->ClearGreenScreen(); }, "1|1|5|3"},
        {"beauty 0", [](AVService* s) { s->SetBeauty(0); }, "1|1|0|3"},
        {"vflip off", [](AVService* s) { s->SetVFlip(false); }, "0|1|0|3"},
        {"white 0", [](AVService* s) { s->SetWhite(0); }, "0|1|0|0"},
    };
    for (const Step& step : steps) {
        const int before = changes;
        step.set(av);
        EXPECT_EQ(changes, before) << step.name << ": fired from a posted task, not inside the setter";
        ASSERT_TRUE(trdtest::PumpUntil([&] { return changes > before; })) << step.name;
        trdtest::PumpOnce();
        EXPECT_EQ(changes, before + 1) << step.name;
        EXPECT_EQ(UserStore()->Find("txsdk.face", ""), step.face) << step.name;
    }
    EXPECT_EQ(av->GetMirrorDiff(), 40);
    Advance(500);
    EXPECT_NE(SavedFile().find("txsdk.face=0|1|0|0\n"), std::string::npos) << SavedFile();
}

TEST_F(AVCameraSettingsTest, LoginRestoresTheSavedFlipsAndStartsBeautyAndWhiteAtZero) {
    struct Case {
        const char* saved;  // null: no value saved
        bool companyLimit;
        bool vflip;
        bool hflip;
        const char* face;
    };
    const Case cases[] = {
        {"1|0|7|3", false, true, false, "1|0|0|0"}, {"1|1", false, false, false, "0|0|0|0"},
        {"1|1|0|0", true, false, false, "0|0|0|0"}, {"x|1|0|0", false, false, true, "0|1|0|0"},
        {nullptr, false, false, false, "0|0|0|0"},  {"0|2|9|9", false, false, true, "0|1|0|0"},
        {"1|1|0|0|", false, true, true, "1|1|0|0"}, {"", false, false, false, "0|0|0|0"},
    };
    for (const Case& c : cases) {
        const std::string label = c.saved ? c.saved : "(none)";
        const int before = changes;
        av->SetBeauty(6);
        av->SetWhite(2);
        av->SetHFlip(!c.hflip);
        av->SetVFlip(!c.vflip);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return changes == before + 4; }));
        Advance(500);  // saved now, so the login finds the file the case writes
        session->info.companyLimit = c.companyLimit;
        LogCapture log;
        LogIn(c.saved ? std::string("txsdk.face=") + c.saved + "\n" : "");
        EXPECT_EQ(av->GetVFlip(), c.vflip) << label;
        EXPECT_EQ(av->GetHFlip(), c.hflip) << label;
        EXPECT_EQ(av->GetBeauty(), 0) << label;
        EXPECT_EQ(av->GetWhite(), 0) << label;
        EXPECT_TRUE(log.Contains(std::string("faceSettings = ") + (c.saved ? c.saved : "0|0|0|0"))) << label;
        EXPECT_EQ(UserStore()->Find("txsdk.face", ""), c.face) << label;
        Advance(500);
        EXPECT_NE(SavedFile().find(std::string("txsdk.face=") + c.face + "\n"), std::string::npos)
            << label << ": " << SavedFile();
    }
}

}  // namespace
}  // namespace avtest
