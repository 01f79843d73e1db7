// The engine runs libobs with its compiled-in kinds only: a module file planted where libobs looks for plug-ins (and
// where the OBS program keeps a user's plug-ins) is never opened while the engine starts, opens and closes its
// devices and shuts down, and libobs lists no loaded module while its core runs.
#include <gtest/gtest.h>
#include <obs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avmanager/AVManager.h"
#include "common/SyntheticDevices.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "support/GlDrivers.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using NS_VelkanliveSdk::LiveControl;
using NS_VelkanliveSdk::LiveControlImpl;
using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;

constexpr char kMarkerVariable[] = "VK_PLANTED_MODULE_MARKER";
constexpr char kModuleFile[] = "vk-planted.so";
// libobs's own relative search folder, taken from the working directory.
constexpr char kRelativePluginDir[] = "obs-plugins/64bit";
constexpr char kWorkingDir[] = "run/bin";
// The OBS program's folder of a user's plug-ins, under the configuration home.
constexpr char kUserPluginDir[] = "obs-studio/plugins/vk-planted/bin/64bit";

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        hadValue_ = old != nullptr;
        if (hadValue_) oldValue_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (hadValue_) {
            ::setenv(name_, oldValue_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// Makes a folder the working directory for the life of the object.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedWorkingDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
    fs::path old_;
};

std::string Canonical(const std::string& path) { return fs::weakly_canonical(fs::absolute(path)).string(); }

// The module files libobs's search of its module paths finds, as absolute paths.
std::vector<std::string> FoundModules() {
    std::vector<std::string> found;
    obs_find_modules2(
        [](void* param, const struct obs_module_info2* info) {
            static_cast<std::vector<std::string>*>(param)->push_back(Canonical(info->bin_path));
        },
        &found);
    return found;
}

// The file names of the modules libobs has loaded.
std::vector<std::string> LoadedModules() {
    std::vector<std::string> loaded;
    obs_enum_modules(
        [](void* param, obs_module_t* module) {
            const char* name = obs_get_module_file_name(module);
            static_cast<std::vector<std::string>*>(param)->push_back(name != nullptr ? name : "");
        },
        &loaded);
    return loaded;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + "\n";
    return text;
}

class LiveControlModulesMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        vktest::KeepGlDriversLoaded();
        camera_ = SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
        mic_ = SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");
        const fs::path root = plants_.Path();
        planted_ = Plant(root / kRelativePluginDir);
        Plant(fs::path(configHome_.Path()) / kUserPluginDir);
        fs::create_directories(root / kWorkingDir);
        workingDir_.emplace(root / kWorkingDir);
    }

    void TearDown() override {
        if (!ended_) engine().UnInit();  // a test that failed half way
        workingDir_.reset();
    }

    // Copies the module file into `dir` and answers the copy's path.
    static std::string Plant(const fs::path& dir) {
        fs::create_directories(dir);
        const fs::path target = dir / kModuleFile;
        fs::copy_file(VK_PLANTED_MODULE, target, fs::copy_options::overwrite_existing);
        return Canonical(target.string());
    }

    LiveControl& engine() { return facade_; }

    vktest::TempDir plants_{"planted-modules"};
    onair_test::ScopedConfigHome configHome_;
    ScopedVariable home_{"HOME", plants_.Path()};
    ScopedVariable marker_{kMarkerVariable, plants_.File("marker")};
    std::optional<ScopedWorkingDir> workingDir_;
    onair_test::SyntheticKinds kinds_;
    std::string camera_;
    std::string mic_;
    std::string planted_;
    NS_VelkanliveSdk::AV_PARMS params_;
    bool ended_ = false;
    std::shared_ptr<avmanager::AVManager> devices_ = std::make_shared<avmanager::AVManager>();
    std::shared_ptr<livemanager::LiveManager> streams_ = std::make_shared<livemanager::LiveManager>();
    LiveControlImpl facade_{devices_, streams_};
};

}  // namespace

TEST_F(LiveControlModulesMediaTest, APlantedPlugInModuleIsNeverOpened) {
    ASSERT_TRUE(engine().Init(&params_));
    const std::vector<std::string> found = FoundModules();
    ASSERT_NE(std::find(found.begin(), found.end(), planted_), found.end())
        << "the running core's search of its module paths finds the planted file; found:\n"
        << Joined(found);

    ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
    ASSERT_EQ(engine().openMic(mic_.c_str()), 0);
    EXPECT_EQ(LoadedModules(), std::vector<std::string>{}) << "libobs lists no loaded module";
    EXPECT_EQ(engine().closeCamera(), 0);
    EXPECT_EQ(engine().closeMic(), 0);
    EXPECT_EQ(LoadedModules(), std::vector<std::string>{});
    engine().UnInit();
    ended_ = true;

    EXPECT_FALSE(fs::exists(plants_.File("marker"))) << "a planted module file was loaded";
}
