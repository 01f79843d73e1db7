// Reading and writing configuration lines.
#include "base/ConfigText.h"

#include <utility>

namespace base {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kCommentMark = '#';
constexpr char kPairSeparator = '=';

ConfigLine ReadLine(std::string line, int number) {
    ConfigLine out;
    out.number = number;
    if (line[0] == kCommentMark) {
        out.kind = ConfigLine::kComment;
        out.text = std::move(line);
        return out;
    }
    const size_t eq = line.find(kPairSeparator);
    if (eq == std::string::npos) {
        out.kind = ConfigLine::kMalformed;
        out.text = std::move(line);
        return out;
    }
    out.kind = ConfigLine::kPair;
    out.key = line.substr(0, eq);
    out.value = line.substr(eq + 1);
    return out;
}

// Ends a written line. A line whose own text ends in a carriage return gets one more before the line feed, since
// reading drops one there: what is written reads back the same.
void EndLine(std::string& out) {
    if (!out.empty() && out.back() == kCarriageReturn) out += kCarriageReturn;
    out += kLineFeed;
}

}  // namespace

void ParseConfigText(const std::string& text, const ConfigLineVisitor& visit, TrailingCr trailingCr) {
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        const size_t lf = text.find(kLineFeed, pos);
        const bool lastLine = lf == std::string::npos;
        const size_t end = lastLine ? text.size() : lf;
        std::string line = text.substr(pos, end - pos);
        pos = lastLine ? text.size() : lf + 1;
        ++number;
        const bool dropCr = !lastLine || trailingCr == TrailingCr::kDrop;
        if (dropCr && !line.empty() && line.back() == kCarriageReturn) line.pop_back();
        if (line.empty()) continue;
        visit(ReadLine(std::move(line), number));
    }
}

std::string WriteConfigText(const std::map<std::string, std::string>& entries,
                            const std::vector<std::string>& comments) {
    std::string out;
    for (const auto& [key, value] : entries) {
        out += key;
        out += kPairSeparator;
        out += value;
        EndLine(out);
    }
    for (const auto& comment : comments) {
        out += comment;
        EndLine(out);
    }
    return out;
}

}  // namespace base
