// The command loop of a child program a test drives (the other end of support/DrivenChild.h): reads one command a
// line from standard input, runs the handler its first word names with the other words, and writes the answer as one
// line "= <answer>" to standard output. An unknown command answers "? <command>". Ends at the end of its input or at
// "quit".
//
// Threads: Run on the program's main thread; handlers run there, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vktest {

class ChildCommands {
public:
    using Handler = std::function<std::string(const std::vector<std::string>& args)>;

    void Add(const std::string& name, Handler handler);
    // Answers commands until the input ends; the program's exit code.
    int Run();

    // The argument at `index` as a number (0 when missing or no number).
    static int64_t Number(const std::vector<std::string>& args, size_t index);

private:
    std::map<std::string, Handler> handlers_;
};

}  // namespace vktest
