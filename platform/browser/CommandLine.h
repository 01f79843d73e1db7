// The engine's command line: the program, switches with optional values ("--name" or "--name=value") and plain
// arguments. The application sees it before processing and may append switches.
// Threads: used by one thread at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace browser {

class CommandLine {
public:
    CommandLine() = default;
    explicit CommandLine(const std::vector<std::string>& argv);

    bool HasSwitch(const std::string& name) const;
    std::string GetSwitchValue(const std::string& name) const;
    void AppendSwitch(const std::string& name);
    void AppendSwitchWithValue(const std::string& name, const std::string& value);
    // Switch names in the order they were first given.
    const std::vector<std::string>& SwitchNames() const { return order_; }
    const std::vector<std::string>& Arguments() const { return args_; }
    std::string GetProgram() const { return program_; }

private:
    std::string program_;
    std::map<std::string, std::string> switches_;
    std::vector<std::string> order_;
    std::vector<std::string> args_;
};

}  // namespace browser
