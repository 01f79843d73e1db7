// The problem-report flow's entry.
#include "UI/FeedbackReporter.h"

#include "Util/Log.h"

namespace {
constexpr int kCancelled = 1;
}  // namespace

FeedbackReporter& FeedbackReporter::Instance() {
    static FeedbackReporter instance;
    return instance;
}

void FeedbackReporter::Start(win::HWND owner, Done done) {
    ++starts_;
    lastOwner_ = owner;
    VKLOG_INFO("feedback", "FeedbackReporter::Start");
    if (done) done(kCancelled, "");
}
