// The configuration text format that the client's settings files, the crash sender's and the media library's
// settings share: lines split at line feeds, a carriage return before a line feed dropped, empty lines skipped,
// lines beginning with "#" are comments, other lines split at the first "=" into key and value (blanks kept on both
// sides). What a store does with repeated keys, comments and lines without "=" is the store's own rule.
//
// Threads: every function keeps no state and may run on any thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace base {

// One non-empty line of a configuration text.
struct ConfigLine {
    enum Kind {
        kPair,       // key and value are set
        kComment,    // text is the whole line, "#" included
        kMalformed,  // a line that is no comment and has no "="; text is the whole line
    };

    Kind kind = kPair;
    int number = 0;  // 1-based line number in the text
    std::string key;
    std::string value;
    std::string text;
};

// How a carriage return that ends the text (with no line feed after it) is read.
enum class TrailingCr {
    kKeep,  // it stays in the last line
    kDrop,  // it ends the last line as a line feed would
};

using ConfigLineVisitor = std::function<void(const ConfigLine&)>;

// Calls `visit` for every non-empty line of `text`, in order.
void ParseConfigText(const std::string& text, const ConfigLineVisitor& visit,
                     TrailingCr trailingCr = TrailingCr::kKeep);
// Every entry as "key=value\n" in ascending key order, then every comment line and "\n". A line whose text ends in
// a carriage return is ended by "\r\n", so that reading it back keeps that carriage return.
std::string WriteConfigText(const std::map<std::string, std::string>& entries,
                            const std::vector<std::string>& comments = {});

}  // namespace base
