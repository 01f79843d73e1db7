// A party program (`anchor` or `viewer`, by PARTY_ROLE): the client's start-up and shut-down run in-process with the
// headless toolkit, from a program folder the caller made (`--dir DIR`: config/app.config, the resources), while
// the steps read from standard input drive its windows (PartySteps.h). With `--x11` its windows show on the X
// display, as the client program's do. Exit code: the client's.
//
//   anchor|viewer --dir DIR [--account PHONE] [--x11]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Entry/Entry.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "parties/Party.h"
#include "win/Process.h"

#ifndef PARTY_ROLE
#error "PARTY_ROLE names the party: 0 anchor, 1 viewer"
#endif

namespace {

constexpr char kAnchorAccount[] = "13800000001";
constexpr char kViewerAccount[] = "13800000002";
// How long the program may take to end once the quit step closed its main window.
constexpr int kQuitLimitMs = 60000;

std::mutex g_endMutex;
std::condition_variable g_endChanged;
bool g_shutDown = false;

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s --dir PROGRAM_FOLDER [--account PHONE] [--x11]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const party::Role role = PARTY_ROLE == 0 ? party::Role::Anchor : party::Role::Viewer;
    const std::string name = role == party::Role::Anchor ? "anchor" : "viewer";
    std::string dir;
    std::string account = role == party::Role::Anchor ? kAnchorAccount : kViewerAccount;
    bool x11 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--account") == 0 && i + 1 < argc) {
            account = argv[++i];
        } else if (std::strcmp(argv[i], "--x11") == 0) {
            x11 = true;
        } else {
            return Usage(argv[0]);
        }
    }
    if (dir.empty()) return Usage(argv[0]);
    // The driven windows stay off any screen unless asked for; libobs uses the X display of the environment.
    setenv("VKLIVE_UI", x11 ? "x11" : "headless", 1);

    // The client's folders hang off its program file's folder. The file itself is not there: a start-up watchdog
    // that finds the start slow cannot start a second client in this one's place.
    const std::string program = dir + "/" + name;
    win::test::SetModuleFileName(program);
    win::test::SetCommandLineArgs({program});
    // The watchdog ends the process after the shut-down, or after a start-up it finds slow; here the program ends
    // when its entry returns, and a slow start is left to the steps' limits.
    win::test::SetTerminateHook([&name](int code) {
        std::fprintf(stderr, "[%s] the watchdog's end of the process (code %d) left to the entry's return\n",
                     name.c_str(), code);
    });

    auto* party = new party::PartyProgram(role, name, account);  // lives until the process ends
    if (!party->MakeBridge()) {
        std::fprintf(stderr, "[%s] no bridge window on the UI thread\n", name.c_str());
        return 1;
    }
    std::thread steps([party] {
        party->ReadSteps([party] {
            party->Ui([] {
                if (IApp* app = Get<IApp>()) app->Quit();
            });
        });
        if (!party->Quitting()) return;
        // The quit step closed the main window; the program's end answers it, within a limit.
        std::unique_lock<std::mutex> lock(g_endMutex);
        if (!g_endChanged.wait_for(lock, std::chrono::milliseconds(kQuitLimitMs), [] { return g_shutDown; })) {
            party->AnswerQuit(std::string("fail ") + party::kQuitStep + " the program did not end within " +
                              std::to_string(kQuitLimitMs) + " ms");
            std::fflush(nullptr);
            _exit(124);
        }
    });
    steps.detach();

    const int code = VkLiveMain();
    {
        std::lock_guard<std::mutex> lock(g_endMutex);
        g_shutDown = true;
    }
    g_endChanged.notify_all();
    if (party->Quitting()) {
        party->AnswerQuit(code == 0 ? std::string("ok ") + party::kQuitStep
                                    : std::string("fail ") + party::kQuitStep + " exit code " + std::to_string(code));
    }
    party->Log("the client ended with code " + std::to_string(code));
    std::fflush(nullptr);
    // The step thread may still wait on standard input: the process ends here, as the client's own end does.
    _exit(code);
}
