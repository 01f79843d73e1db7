// Where the stand-in's calls are recorded: the hub core's test controls (call records, scripted returns) and the
// layer's own log file.
//
// Threads: any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hub/LayerLog.h"
#include "hub/TestControls.h"

namespace zego {

class CallRecorder {
public:
    CallRecorder(hub::TestControls& controls, hub::LayerLog& log) : controls_(controls), log_(log) {}

    // Records the call and logs it. False when the test scripted a refusal (a non-zero return) for it.
    bool Record(const std::string& name, std::vector<std::string> args);
    // Logs a call that the test controls record themselves (RunCall).
    void Log(const std::string& name, const std::vector<std::string>& args);
    hub::TestControls& Controls() { return controls_; }
    hub::LayerLog& Logger() { return log_; }

    // Argument texts.
    static std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }
    static std::string Bool(bool value) { return value ? "true" : "false"; }
    static std::string Ptr(const void* p);

private:
    hub::TestControls& controls_;
    hub::LayerLog& log_;
};

}  // namespace zego
