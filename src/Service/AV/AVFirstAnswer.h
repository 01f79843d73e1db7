// A device manager's completion that passes on its first answer only: a manager answers each operation once, and an
// answer after that is logged and dropped, so a state is never settled twice.
//
// Threads: any thread; the answer runs on the thread that gives it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Util/Log.h"

template <class... Rest>
std::function<void(int, std::string, Rest...)> FirstAnswerOnly(const char* name,
                                                               std::function<void(int, std::string, Rest...)> done) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [name, done = std::move(done), answered](int code, std::string text, Rest... rest) {
        if (answered->exchange(true)) {
            VKLOG_ERROR("AVService", "%s answered again, dropped: code = %d, msg = %s", name, code, text.c_str());
            return;
        }
        done(code, std::move(text), std::move(rest)...);
    };
}
