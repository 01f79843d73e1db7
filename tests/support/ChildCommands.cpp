// A driven child's command loop.
#include "support/ChildCommands.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace vktest {
namespace {

constexpr char kQuit[] = "quit";

}  // namespace

// Adding a name again replaces its handler. "quit" is tested before the lookup, so a handler under
// that name is not reached.
void ChildCommands::Add(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

// Answers each non-blank line with one line, "= result" or "? name" for an unknown command, until
// "quit" or the end of input.
int ChildCommands::Run() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::vector<std::string> args;
        for (std::string word; words >> word;) {
            args.push_back(word);
        }
        if (args.empty()) {
            continue;
        }
        const std::string name = args.front();
        if (name == kQuit) {
            break;
        }
        args.erase(args.begin());
        auto it = handlers_.find(name);
        const std::string answer = it == handlers_.end() ? "? " + name : "= " + it->second(args);
        std::fprintf(stdout, "%s\n", answer.c_str());
        // Output to a pipe is buffered, so without the flush a parent waiting for the answer could
        // wait forever.
        std::fflush(stdout);
    }
    return 0;
}

// A missing or non-numeric argument gives 0; "12x" gives 12.
int64_t ChildCommands::Number(const std::vector<std::string>& args, size_t index) {
    if (index >= args.size()) {
        return 0;
    }
    return std::strtoll(args[index].c_str(), nullptr, 10);
}

}  // namespace vktest
