// The toolkit layer's own diagnostics (refused attributes, missing resources, layout errors). The client routes
// them into its log through SetLogSink; by default they go to stderr. Any thread.
#pragma once

#include <functional>
#include <string>

namespace toolkit {

enum class LogLevel { Info, Warning, Error };
using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the sink (an empty function restores stderr); answers the previous one.
LogSink SetLogSink(LogSink sink);
void Log(LogLevel level, const std::string& text);

}  // namespace toolkit
