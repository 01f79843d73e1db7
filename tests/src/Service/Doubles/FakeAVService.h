// A test double of the audio/video service module: Stop and Start answer once each with the scripted result, posted
// to the UI thread through the thread service as the real service answers, and the calls are counted.
#pragma once

#include <string>

#include "Module/ModuleManager.h"
#include "Module/ModuleSingleton.h"
#include "Service/Thread/ITrd.h"
#include "Util/Log.h"
#include "src/Service/Doubles/AVServiceStub.h"

class FakeAVService : public ModuleSingleton<FakeAVService, AVServiceStub> {
public:
    // Registered and found as the interface itself (the stub is its first, single base).
    using Interface = IAVService;

    void Stop(ResultCallback done) override {
        ++stopCalls;
        Answer(std::move(done), stopCode, stopText, true);
    }
    void Start(ResultCallback done) override {
        ++startCalls;
        if (holdStart) {
            heldStart_ = std::move(done);
            return;
        }
        Answer(std::move(done), startCode, startText, false);
    }

    int stopCode = 0;
    std::string stopText;
    int startCode = 0;
    std::string startText;
    int stopCalls = 0;
    int startCalls = 0;
    // While set, Start's answer waits for ReleaseStart.
    bool holdStart = false;

    void ReleaseStart() {
        holdStart = false;
        if (heldStart_) Answer(std::move(heldStart_), startCode, startText, false);
        heldStart_ = nullptr;
    }

private:
    ResultCallback heldStart_;

    // Posts the answer to the UI thread; without a thread service (or a UI thread) the answer is dropped, as a
    // task for a thread that does not exist is.
    static void Answer(ResultCallback done, int code, std::string text, bool isStop) {
        ITrd* trd = Get<ITrd>();
        if (trd == nullptr || !done) return;
        trd->Post(
            ITrd::kUiThread,
            [done = std::move(done), code, text = std::move(text), isStop](void*) {
                if (isStop) VKLOG_INFO("", "Stop|cbProxy|Dispatch. code = %d, msg = %s", code, text.c_str());
                done(code, text);
            },
            nullptr);
    }
};
