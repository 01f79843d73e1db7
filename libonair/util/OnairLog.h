// The media library's log macros: every line reads "[f:<file>:<line>][<LEVEL>] <text>" and goes through libobs's
// `blog` at 100 (ERROR), 200 (WARN), 300 (INFO), 400 (DEBUG) or 401 (VVVV). The SDK's log handler writes the file;
// until it is installed libobs's own handler prints the lines.
//
// The format must be a string literal: it is joined with the prefix (and the line number) at compile time, so each
// call site keeps a format text of its own (the log file folds repeats per call site). Secrets (passwords, tokens,
// signatures, keys) go through vklive::MaskSecret before they reach a line.
//
// Threads: any thread.
#pragma once

#include <util/base.h>

#include <string>

#ifndef __FILE_NAME__
#define __FILE_NAME__ __FILE__
#endif

#define ONAIR_LOG_VVVV_LEVEL 401

#define ONAIR_LOG_STR2(x) #x
#define ONAIR_LOG_STR(x) ONAIR_LOG_STR2(x)
// The line number is part of the format text, so equal texts at two call sites stay two format texts.
#define ONAIR_LOG_AT(level, word, fmt, ...) \
    blog(level, "[f:%s:" ONAIR_LOG_STR(__LINE__) "][" word "] " fmt, __FILE_NAME__, ##__VA_ARGS__)

#define ONAIR_LOGE(fmt, ...) ONAIR_LOG_AT(LOG_ERROR, "ERROR", fmt, ##__VA_ARGS__)
#define ONAIR_LOGW(fmt, ...) ONAIR_LOG_AT(LOG_WARNING, "WARN", fmt, ##__VA_ARGS__)
#define ONAIR_LOGI(fmt, ...) ONAIR_LOG_AT(LOG_INFO, "INFO", fmt, ##__VA_ARGS__)
#define ONAIR_LOGD(fmt, ...) ONAIR_LOG_AT(LOG_DEBUG, "DEBUG", fmt, ##__VA_ARGS__)
#define ONAIR_LOGV(fmt, ...) ONAIR_LOG_AT(ONAIR_LOG_VVVV_LEVEL, "VVVV", fmt, ##__VA_ARGS__)

namespace vklive {

// A secret as a log line may show it: its first four characters and "***" ("" stays "").
std::string MaskSecret(const std::string& secret);

}  // namespace vklive
