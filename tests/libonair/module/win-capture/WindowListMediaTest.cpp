// The "window" list of the window source: which windows enter it and how their items read.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ModuleTable.h"
#include "libonair/module/win-capture/CaptureSourceTest.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/WindowState.h"

namespace onair_test {
namespace {

using Items = std::vector<std::pair<std::string, long long>>;

// Checks the list by making windows, some in this process and some in a helper process, and asking
// the source for its properties. List fetches them anew on each call, so it shows the windows as
// they are at that moment. An item's name reads title, class and executable with colons between,
// and its number is the window handle. StartHelper returns once the helper has reported its
// window, so it has to come before the List call that should find that window.
class WindowListTest : public CaptureSourceTest {
protected:
    Items List() {
        obs_func::obs_source_info row{};
        EXPECT_TRUE(obs_func::ModuleTable::Source("window_capture", &row));
        // Null stands for the source's data: the list is built without a live source.
        obs_properties_t* props = row.get_properties(nullptr);
        obs_property_t* list = obs_properties_get(props, "window");
        Items items;
        // A missing property skips the loop and gives an empty list, so tests that expect an item
        // fail instead of crashing.
        for (size_t i = 0; list != nullptr && i < obs_property_list_item_count(list); ++i)
            items.emplace_back(obs_property_list_item_name(list, i), obs_property_list_item_int(list, i));
        obs_properties_destroy(props);
        return items;
    }
    static bool Listed(const Items& items, const std::string& name) {
        for (const auto& item : items)
            if (item.first == name) return true;
        return false;
    }
    // Starts the helper with a window of its own under `parent` (0: the root); answers the window.
    Window StartHelper(vktest::ChildProcess* helper, unsigned long parent, const std::string& className,
                       const std::string& title) {
        // The file is named after the class, so two helpers in one test need different class
        // names.
        const std::string ready = dir_.Path() + "/" + className + ".ready";
        EXPECT_TRUE(
            helper->Start({CAPTURE_WINDOW_HELPER, display().Name(), std::to_string(parent), className, title, ready}));
        for (int attempt = 0; attempt < 200; ++attempt) {  // the helper's own start-up, outside any clock
            // Opened anew on each attempt, since the file may not exist yet. The helper writes
            // under another name and renames it when done, so a half-written number is not read
            // here.
            std::ifstream in(ready);
            unsigned long window = 0;
            if (in >> window) return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Reached after 200 waits of 25 ms, about five seconds. 0 is no window, and the callers
        // assert on it.
        return 0;
    }

    vktest::TempDir dir_;
};

TEST_F(WindowListTest, OnlyCapturableWindowsOfOtherProcessesEnter) {
    // Each window differs from the plain one mainly in the property its lambda sets, so a missing
    // item points to that property.
    auto make = [&](const char* title, auto change) {
        TestWindowSpec spec;
        spec.title = title;
        change(spec);
        return display().MakeWindow(spec);
    };
    const Window plain = make("plain", [](TestWindowSpec&) {});
    make("own", [](TestWindowSpec& s) { s.ownPid = true; });
    make("hidden", [](TestWindowSpec& s) { s.hidden = true; });
    make("tool", [](TestWindowSpec& s) { s.toolType = true; });
    make("popup", [](TestWindowSpec& s) { s.overrideRedirect = true; });
    make("unmapped", [](TestWindowSpec& s) { s.map = false; });
    make("a:b#c", [](TestWindowSpec& s) { s.className = "Odd:Class"; });

    const Items items = List();
    // Proves the list is filled and the name pattern is right; otherwise the checks for absent
    // windows would pass on an empty list.
    ASSERT_TRUE(Listed(items, "plain:TestWindow:unknown"));
    for (const auto& item : items) {
        if (item.first == "plain:TestWindow:unknown") {
            EXPECT_EQ(item.second, reinterpret_cast<intptr_t>(Handle(plain)));
        }
    }
    for (const char* left : {"own", "hidden", "tool", "popup", "unmapped"})
        EXPECT_FALSE(Listed(items, std::string(left) + ":TestWindow:unknown")) << left;
    // A colon becomes #3A and a hash #22, so colons inside a title or class cannot be taken for
    // the separators.
    EXPECT_TRUE(Listed(items, "a#3Ab#22c:Odd#3AClass:unknown"));
}

TEST_F(WindowListTest, WindowOfAnotherProcessShowsItsExecutable) {
    vktest::ChildProcess helper;
    ASSERT_NE(StartHelper(&helper, 0, "HelperClass", "Helper"), 0u);
    // The helper marks its window with its process id, so a real name takes the place of
    // "unknown".
    EXPECT_TRUE(Listed(List(), "Helper:HelperClass:capture_window_helper"));
}

TEST_F(WindowListTest, ApplicationFrameStandsForItsChildOfAnotherProcess) {
    TestWindowSpec frame;
    frame.className = "ApplicationFrameWindow";
    frame.title = "Frame";
    // The frame belongs to this process and would be left out anyway; what enters is the child
    // window of the helper.
    frame.ownPid = true;
    const Window frameWindow = display().MakeWindow(frame);
    vktest::ChildProcess helper;
    ASSERT_NE(StartHelper(&helper, frameWindow, "InnerClass", "Inner"), 0u);
    const Items items = List();
    EXPECT_TRUE(Listed(items, "Inner:InnerClass:capture_window_helper"));
    for (const auto& item : items) EXPECT_EQ(item.first.find("Frame:"), std::string::npos) << item.first;
}

TEST_F(WindowListTest, ClientsAWindowManagerListsAreWalkedInsideTheirFrames) {
    TestWindowSpec frame;
    frame.title = "frame";
    frame.className = "WmFrame";
    const Window frameWindow = display().MakeWindow(frame);
    TestWindowSpec client;
    client.title = "framed";
    client.x = 0;
    client.y = 0;
    client.parent = frameWindow;
    const Window clientWindow = display().MakeWindow(client);
    TestWindowSpec other;
    other.title = "second";
    const Window otherWindow = display().MakeWindow(other);
    display().MakeWindow(TestWindowSpec{});  // a root child the window manager does not list

    // From here the listed clients count instead of the root's children. clientWindow is no child
    // of the root, yet it enters, while its frame and the unlisted window stay out.
    display().SetClientList({clientWindow, otherWindow});
    const Items items = List();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first, "framed:TestWindow:unknown");
    EXPECT_EQ(items[0].second, reinterpret_cast<intptr_t>(Handle(clientWindow)));
    EXPECT_EQ(items[1].first, "second:TestWindow:unknown");
    win::RECT rect;
    ASSERT_TRUE(win::GetWindowRect(static_cast<win::HWND>(Handle(clientWindow)), &rect));
    // The client sits at 0 inside a frame placed at 100.
    EXPECT_EQ(rect.left, 100) << "root coordinates";

    display().SetClientList({});
    EXPECT_TRUE(Listed(List(), "frame:WmFrame:unknown")) << "without a window manager the root's children count";
}

}  // namespace
}  // namespace onair_test
