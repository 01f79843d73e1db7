// The launch line: unescaped, the arguments between "vklive://" and the last "/" split by the Windows rules,
// "-key value" pairs kept, and "-token"'s "key=value&..." pieces added.
#include "Manager/TokenLiveCommandParser.h"

#include <curl/curl.h>

#include <cstdlib>
#include <regex>

#include "Util/LaunchFlags.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "win/CommandLine.h"
#include "win/Process.h"

namespace {

// Turns a launch line into one map of strings. The constructor seeds a default login type,
// ParseCmdLine stores the switches, and SplitToken then breaks up the value found under "-token",
// so it has to run last. The getters only look keys up in that map. Switch keys keep their dash,
// so "-token" (the whole switch value) and "token" (one piece inside it) are separate entries.
constexpr const char* kTag = "LoginManager";
constexpr const char* kLoginTypeKey = "-loginType";
constexpr const char* kTokenKey = "-token";
constexpr const char* kLaunchPattern = "vklive://(.+)/";
constexpr const char* kParsedLine = "ParseCmdLine:%s";
constexpr const char* kParseError = "Error ParseCmdLine:%s";

// libcurl's unescape; nothing when it fails.
bool Unescape(const std::string& text, std::string* out) {
    int length = 0;
    char* unescaped = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
    if (unescaped == nullptr) return false;
    // The length comes from libcurl, so a decoded %00 inside the text does not cut it short. The
    // buffer is libcurl's and has to go back through curl_free.
    out->assign(unescaped, static_cast<size_t>(length));
    curl_free(unescaped);
    return true;
}

}  // namespace

TokenLiveCommandParser::TokenLiveCommandParser() : TokenLiveCommandParser(win::GetCommandLine()) {}

TokenLiveCommandParser::TokenLiveCommandParser(const std::string& commandLine) {
    // A launch without a login type reads as type 0.
    values_[kLoginTypeKey] = std::string(1, '\0');
    ParseCmdLine(commandLine);
    SplitToken();
}

void TokenLiveCommandParser::ParseCmdLine(const std::string& commandLine) {
    std::string line;
    if (Unescape(commandLine, &line)) {
        VKLOG_INFO(kTag, kParsedLine, MaskLaunchToken(line).c_str());
    } else {
        VKLOG_ERROR(kTag, kParseError, MaskLaunchToken(commandLine).c_str());
        line = commandLine;
    }

    std::smatch match;
    static const std::regex pattern(kLaunchPattern, std::regex::ECMAScript);
    if (!std::regex_search(line, match, pattern)) return;

    // The group is not a program line, but it is split exactly as one would be.
    const std::vector<std::string> args = win::CommandLineToArgv(match[1].str());
    for (size_t i = 0; i < args.size();) {
        // A switch takes the next argument as its value only if that one does not start with a
        // dash. In "-a -b 1", "-a" is passed over and "-b" gets "1"; a negative number is
        // therefore not taken as a value.
        if (!args[i].empty() && args[i][0] == '-' && i + 1 < args.size() &&
            (args[i + 1].empty() || args[i + 1][0] != '-')) {
            // Assignment overwrites, so the last of several equal switches wins, and a given
            // "-loginType" replaces the seeded one.
            values_[args[i]] = args[i + 1];
            i += 2;
        } else {
            ++i;
        }
    }
}

void TokenLiveCommandParser::SplitToken() {
    for (const std::string& piece : base::SplitText(Value(kTokenKey), "&")) {
        const std::vector<std::string> parts = base::SplitText(piece, "=");
        if (parts.size() != 2) continue;
        values_.emplace(parts[0], parts[1]);  // the first value of a key stays
    }
}

std::string TokenLiveCommandParser::Value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

int TokenLiveCommandParser::GetLoginType() const {
    const std::string text = Value(kLoginTypeKey);
    // The seeded value is one NUL character, so it is not empty and needs the second test.
    if (text.empty() || text[0] == '\0') return 0;
    char* end = nullptr;
    long type = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is not a digit: "12ab" reads as 12, while "ab"
    // leaves end at the start and gives 0.
    if (end == text.c_str()) return 0;
    return static_cast<int>(type);
}

LaunchParams TokenLiveCommandParser::GetParams() const {
    LaunchParams p;
    p.pluginId = Value("pluginId");
    p.pluginType = Value("pluginType");
    p.emplId = Value("emplId");
    p.phone = Value("phone");
    p.time = Value("time");
    p.token = Value("token");
    p.resourceType = Value("resourceType");
    p.resourceId = Value("resourceId");
    p.extra = Value("extra");
    return p;
}
