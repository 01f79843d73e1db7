// The problem-report flow: one report at a time, started by the feedback commands with an owner window and a
// completion of (code, text). Until the report dialog and its upload are built here, a start is recorded (with its
// owner) and completes at once with 1, as a cancelled dialog does.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "win/Message.h"

class FeedbackReporter {
public:
    using Done = std::function<void(int, const std::string&)>;

    // The process-wide flow.
    static FeedbackReporter& Instance();

    void Start(win::HWND owner, Done done);

    int GetStartCount() const { return starts_; }
    win::HWND GetLastOwner() const { return lastOwner_; }

private:
    FeedbackReporter() = default;

    int starts_ = 0;
    win::HWND lastOwner_ = nullptr;
};
