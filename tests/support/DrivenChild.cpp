// A driven child: commands in on its standard input, answers read from its log.
#include "support/DrivenChild.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vktest {
namespace {

constexpr char kAnswer[] = "= ";
constexpr char kUnknown[] = "? ";
constexpr auto kPollStep = std::chrono::milliseconds(2);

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
    // The answer is a line of the child's output: polled with a real-time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::vector<std::string> answers = AnswersIn(Log());
        if (answers.size() > answered_) {
            const std::string& line = answers[answered_++];
            if (line.rfind(kAnswer, 0) == 0) {
                return line.substr(sizeof(kAnswer) - 1);
            }
            return "(unknown command: " + line + ")";
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return "(no answer to '" + command + "' in " + std::to_string(timeoutMs) + " ms)";
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

std::string DrivenChild::Log() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vktest
