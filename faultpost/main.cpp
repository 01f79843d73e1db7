// The crash-report sender's entry point: runs the mode its command line names and always ends with 0.
#include <curl/curl.h>

#include <csignal>
#include <string>
#include <vector>

#include "FaultPost.h"
#include "win/DebugOutput.h"
#include "win/Process.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    win::SetDebugOutputToStderr(true);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<std::string> args(argv, argv + argc);
    FaultPostOptions options;
    options.exePath = win::GetModuleFileName();
    RunFaultPost(args, options);
    curl_global_cleanup();
    return 0;
}
