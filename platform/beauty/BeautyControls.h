// The beauty-filter SDK stand-in's test controls: a scripted failure of the next getInstance, the calls each
// instance received ("setBeauty(5)", "setSharpness(2)", "setWhite(4)", "setBeautyStyle(1)",
// "setGreenScreenFile(<file>,<length>,<0|1>)", "destroyFilter"), the count of its processData calls, the number of
// live instances and the layer's log lines.
//
// Threads: every method is safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace beauty {

class BeautyControls {
public:
    static BeautyControls& Instance();

    // The next getInstance answers null.
    void FailNextGetInstance();
    // Instances made and not yet destroyed.
    int LiveInstances() const;
    // The number of the newest instance (instances are numbered 1, 2, ... from the last Reset); 0 when none.
    int LastInstance() const;
    std::vector<std::string> Calls(int instance) const;
    int ProcessCount(int instance) const;
    std::vector<std::string> LogLines() const;
    // Forgets the script, the numbering, the calls and the log (live instances stay counted).
    void Reset();

    // ---- for the layer ----
    bool TakeGetInstanceFailure();
    int Created();
    void Destroyed(int instance);
    void RecordCall(int instance, std::string call);
    void RecordProcess(int instance);
    void Log(std::string line);

private:
    BeautyControls() = default;

    mutable std::mutex mutex_;
    bool failNext_ = false;
    int live_ = 0;
    int last_ = 0;
    std::map<int, std::vector<std::string>> calls_;
    std::map<int, int> processCount_;
    std::vector<std::string> log_;
};

}  // namespace beauty
