// The built program on a real X display (the tests' own Xvfb): its first window appears, a test clicks its controls
// by name through the rectangles the windows publish, and closing the window ends the program with exit code 0.
// Without a display the program runs headless.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ClientLogFile.h"
#include "support/TempDir.h"
#include "support/x11/XvfbDisplay.h"
#include "win/Process.h"

namespace {

namespace fs = std::filesystem;
using vktest::XvfbDisplay;

constexpr int kStartLimitMs = 90000;  // a sanitised program's start on a loaded machine
constexpr char kControls[] = "_VKLIVE_CONTROLS";

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// "x y width height name" lines.
std::map<std::string, Box> ParseControls(const std::string& text) {
    std::map<std::string, Box> controls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Box b;
        std::string name;
        if (fields >> b.x >> b.y >> b.width >> b.height && std::getline(fields >> std::ws, name)) controls[name] = b;
    }
    return controls;
}

// Sets or removes an environment variable for the test's scope (children inherit the test's environment).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

class X11ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = fs::path(win::GetModuleFileName()).parent_path().parent_path() / "bin" / "vklive";
        ASSERT_TRUE(fs::exists(built)) << built;
        ASSERT_TRUE(fs::exists(built.parent_path() / "uires")) << "the program's resources";
        fs::create_directories(tmp_.Path() + "/P");
        fs::create_directories(tmp_.Path() + "/rt");
        program_ = tmp_.Path() + "/P/vklive";
        fs::copy_file(built, program_);
        fs::permissions(program_, fs::perms::owner_all);
        fs::create_directory_symlink(built.parent_path() / "uires", tmp_.Path() + "/P/uires");
    }
    bool Start() { return child_.Start({program_}, tmp_.File("stderr")); }
    std::string Log() const {
        std::string all;
        for (const std::string& line : vktest::ClientLogFile::Lines(tmp_.Path() + "/P/log")) all += line + "\n";
        return all + tmp_.Read("stderr");
    }

    vktest::TempDir tmp_{"x11program"};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (tmp_.Path() + "/rt").c_str()};
    ScopedEnv documents_{"XDG_DOCUMENTS_DIR", (tmp_.Path() + "/docs").c_str()};
    ScopedEnv launch_{"VKLIVE", nullptr};
    ScopedEnv ui_{"VKLIVE_UI", nullptr};  // the program chooses by itself
    std::string program_;
    vktest::ChildProcess child_;
};

TEST_F(X11ProgramTest, WithADisplayTheLoginWindowAppearsAnswersClicksByNameAndClosingEndsTheProgram) {
    XvfbDisplay* xvfb = XvfbDisplay::Get();
    ASSERT_NE(xvfb, nullptr) << XvfbDisplay::LastError();
    ScopedEnv display("DISPLAY", xvfb->Name().c_str());
    ScopedEnv publish("VKLIVE_UI_TEST", "1");
    ASSERT_TRUE(Start());

    // Its first window: mapped, owned by the child, with the published rectangles of its controls.
    unsigned long window = 0;
    std::map<std::string, Box> controls;
    auto shown = [&] {
        for (unsigned long w : xvfb->TopLevelWindows()) {
            if (xvfb->Pid(w) != static_cast<uint32_t>(child_.Pid()) || !xvfb->Viewable(w)) continue;
            controls = ParseControls(xvfb->TextProperty(w, kControls));
            if (controls.count("btn_close") && controls.count("btn.switch.verificationcode")) {
                window = w;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(XvfbDisplay::PumpUntil(nullptr, shown, kStartLimitMs)) << Log();
    EXPECT_EQ(xvfb->TextProperty(window, "_NET_WM_NAME"), "Velkan互动直播");
    EXPECT_FALSE(controls.count("edit.verificationcode")) << "the password page shows first";

    // A click by name: the code page replaces the password page, and the published rectangles say so.
    const Box toCode = controls["btn.switch.verificationcode"];
    xvfb->Click(toCode.x + toCode.width / 2, toCode.y + toCode.height / 2);
    ASSERT_TRUE(XvfbDisplay::PumpUntil(nullptr, [&] {
        controls = ParseControls(xvfb->TextProperty(window, kControls));
        return controls.count("edit.verificationcode") && !controls.count("edit.pwd");
    })) << xvfb->TextProperty(window, kControls);

    // Closing the window ends the program.
    const Box close = controls["btn_close"];
    xvfb->Click(close.x + close.width / 2, close.y + close.height / 2);
    EXPECT_EQ(child_.Wait(60000), 0) << Log();
    EXPECT_NE(Log().find("windows on the X display " + xvfb->Name()), std::string::npos) << Log();
}

TEST_F(X11ProgramTest, WithoutADisplayTheProgramRunsHeadless) {
    ScopedEnv display("DISPLAY", nullptr);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(XvfbDisplay::PumpUntil(
        nullptr,
        [&] {
            const std::string log = Log();
            return log.find("first frame drawn: layout:login") != std::string::npos;
        },
        kStartLimitMs))
        << Log();
    EXPECT_NE(Log().find("no X display: windows stay headless"), std::string::npos) << Log();
    EXPECT_EQ(child_.Stop(SIGTERM), 128 + SIGTERM) << "it was still running its message loop";
}

}  // namespace
