// Windows command-line splitting and quoting.
#include "win/CommandLine.h"

namespace win {

namespace {

// Splits a command line into arguments and quotes a single argument so that the splitter gives it
// back. The functions share no state, only the backslash rule: a run of backslashes is counted
// first, and the character after it decides how many of them are kept or written.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> CommandLineToArgv(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) return args;

    // The program name: no escapes; a leading quote runs to the next quote.
    std::string first;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') first += line[i++];
        // Steps over the closing quote. With none, the name ran to the end of the line. What
        // follows the quote starts a new argument even without a blank: "a b"c gives a b, then c.
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(line[i])) first += line[i++];
    }
    args.push_back(std::move(first));

    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i == n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && IsBlank(c)) break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give 3 / 2 = 1 backslash and a literal quote. Two
                // give one backslash, and i stays on the quote for the next pass.
                if (i < n && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even count leaves the quote to group below.
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, so a bare pair of quotes gives an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    // The closing quote follows, so an undoubled trailing backslash would turn it into a literal
    // quote when read back.
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

}  // namespace win
