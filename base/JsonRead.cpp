// The one JSON reader: a depth check before either parser runs, jsoncpp and jansson behind it, faults as texts.
#include "base/JsonRead.h"

#include <json/reader.h>

#include <array>
#include <exception>
#include <memory>

#include "base/FileIo.h"

namespace base {
namespace {

constexpr char kTooDeep[] = "nested deeper than ";
constexpr char kLevelsAt[] = " levels at offset ";
constexpr char kNoJson[] = "not JSON: ";
constexpr char kNotReadable[] = "cannot read ";
constexpr char kLineAt[] = "line ";
constexpr char kColumnAt[] = ", column ";

void Tell(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

bool DepthWithin(std::string_view text, std::string* error) {
    const size_t at = JsonTooDeepAt(text);
    if (at == std::string_view::npos) {
        return true;
    }
    Tell(error, kTooDeep + std::to_string(kJsonMaxDepth) + kLevelsAt + std::to_string(at));
    return false;
}

// jsoncpp's own texts end in a line break and may hold several lines: one line for a log.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// jansson's parse; a fault's description is jansson's own text, with its place unless `line` takes it.
JanssonPtr LoadJansson(std::string_view text, size_t flags, std::string* error, int* line, bool placeInText) {
    if (!DepthWithin(text, error)) {
        return nullptr;
    }
    json_error_t fault{};
    JanssonPtr value(json_loadb(text.data(), text.size(), flags & ~size_t{JSON_DISABLE_EOF_CHECK}, &fault));
    if (!value) {
        *line = fault.line;
        if (placeInText) {
            Tell(error, kNoJson + std::string(fault.text) + " (" + kLineAt + std::to_string(fault.line) + kColumnAt +
                            std::to_string(fault.column) + ")");
        } else {
            Tell(error, fault.text);
        }
    }
    return value;
}

}  // namespace

size_t JsonTooDeepAt(std::string_view text, int maxDepth) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Skip the string, escapes included; an unterminated one ends the text.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

namespace {

// The reader settings of each combination of rules, made once (a reply read is on every request's path); reading
// them from several threads at once is safe.
const Json::CharReaderBuilder& ReaderBuilder(const JsonReadRules& rules) {
    static const std::array<Json::CharReaderBuilder, 4> builders = [] {
        std::array<Json::CharReaderBuilder, 4> made;
        for (size_t i = 0; i < made.size(); ++i) {
            made[i]["failIfExtra"] = (i & 1) != 0;
            made[i]["rejectDupKeys"] = (i & 2) != 0;
            // The depth check holds the parser well inside this; it stays as jsoncpp's own guard.
            made[i]["stackLimit"] = kJsonMaxDepth * 2;
        }
        return made;
    }();
    return builders[(rules.failIfExtra ? 1 : 0) | (rules.rejectDupKeys ? 2 : 0)];
}

}  // namespace

bool ReadJson(std::string_view text, Json::Value* out, std::string* error, const JsonReadRules& rules) {
    *out = Json::Value();
    if (!DepthWithin(text, error)) {
        return false;
    }
    const std::unique_ptr<Json::CharReader> reader(ReaderBuilder(rules).newCharReader());
    std::string errors;
    Json::Value value;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
            Tell(error, kNoJson + OneLine(errors));
            return false;
        }
    } catch (const std::exception& e) {
        Tell(error, kNoJson + OneLine(e.what()));
        return false;
    }
    *out = std::move(value);
    return true;
}

JanssonPtr ReadJansson(std::string_view text, size_t flags, std::string* error, int* line) {
    int faultLine = 0;
    JanssonPtr value = LoadJansson(text, flags, error, &faultLine, true);
    if (line != nullptr) {
        *line = faultLine;
    }
    return value;
}

JanssonPtr ReadJanssonFile(const std::string& path, size_t flags, std::string* error, int* line) {
    int faultLine = 0;
    std::string text;
    JanssonPtr value;
    if (!ReadWholeFile(path, text).Ok()) {
        Tell(error, kNotReadable + path);
    } else {
        value = LoadJansson(text, flags, error, &faultLine, false);
    }
    if (line != nullptr) {
        *line = faultLine;
    }
    return value;
}

}  // namespace base
