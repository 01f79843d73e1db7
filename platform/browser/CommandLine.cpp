// Parsing and building of the engine's command line.
#include "browser/CommandLine.h"

namespace browser {

// Splits the arguments into program, switches and plain arguments. Switches go through the same
// append methods the application uses later, so a repeated one keeps its first place in the order
// but takes the last value.
CommandLine::CommandLine(const std::vector<std::string>& argv) {
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (i == 0) {
            program_ = a;
            continue;
        }
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            size_t eq = a.find('=');
            if (eq == std::string::npos) {
                AppendSwitch(a.substr(2));
            } else {
                // Cuts at the first "=": "--a=b=c" gives the name "a" and the value "b=c". "--=x"
                // has an empty name and is dropped.
                AppendSwitchWithValue(a.substr(2, eq - 2), a.substr(eq + 1));
            }
            continue;
        }
        args_.push_back(a);
    }
}

bool CommandLine::HasSwitch(const std::string& name) const { return switches_.count(name) != 0; }

std::string CommandLine::GetSwitchValue(const std::string& name) const {
    auto it = switches_.find(name);
    return it == switches_.end() ? std::string() : it->second;
}

void CommandLine::AppendSwitch(const std::string& name) { AppendSwitchWithValue(name, ""); }

void CommandLine::AppendSwitchWithValue(const std::string& name, const std::string& value) {
    if (name.empty()) return;
    if (!switches_.count(name)) order_.push_back(name);
    switches_[name] = value;
}

}  // namespace browser
