// A driven child: commands in on its standard input, answers read from its log.
#include "support/DrivenChild.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "support/PollUntil.h"

namespace vktest {
namespace {

constexpr char kAnswer[] = "= ";
constexpr char kUnknown[] = "? ";

// The answer lines of a log ("= ..." and "? ..."), in order.
std::vector<std::string> AnswersIn(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream lines(log.substr(0, log.rfind('\n') + 1));  // whole lines only
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kAnswer, 0) == 0 || line.rfind(kUnknown, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

bool DrivenChild::Start(const std::string& program, const std::string& logFile,
                        const std::vector<std::string>& environment) {
    logFile_ = logFile;
    ChildProcess::Launch launch;
    launch.environment = environment;
    launch.inputPipe = true;
    return process_.Start({program}, logFile_, launch);
}

std::string DrivenChild::Ask(const std::string& command, uint64_t timeoutMs) {
    if (!process_.WriteInput(command + "\n")) {
        return "(child gone before '" + command + "')";
    }
    // The answer is a line of the child's output.
    std::optional<std::string> answer;
    PollUntil(
        [&] {
            const std::vector<std::string> answers = AnswersIn(Log());
            if (answers.size() <= answered_) {
                return false;
            }
            answer = answers[answered_++];
            return true;
        },
        timeoutMs);
    if (!answer) {
        return "(no answer to '" + command + "' in " + std::to_string(timeoutMs) + " ms)";
    }
    if (answer->rfind(kAnswer, 0) == 0) {
        return answer->substr(sizeof(kAnswer) - 1);
    }
    return "(unknown command: " + *answer + ")";
}

std::string DrivenChild::Log() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vktest
