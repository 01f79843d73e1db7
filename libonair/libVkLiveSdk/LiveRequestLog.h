// Small helpers shared by the live back-end client's request files: the reply line every request logs, fixed-field
// copies and the logging of one of two literal formats.
//
// Threads: any thread.
#pragma once

#include "liveapi/FixedText.h"
#include "util/OnairLog.h"

// One reply line per request: INFO when the transport performed the request, ERROR otherwise. The format stays a
// literal at each call site.
#define LIVE_LOG_REPLY(fmt, args, ec, error)                        \
    do {                                                            \
        if ((ec) == 0) {                                            \
            ONAIR_LOGI(fmt, (args).c_str(), (ec), (error).c_str()); \
        } else {                                                    \
            ONAIR_LOGE(fmt, (args).c_str(), (ec), (error).c_str()); \
        }                                                           \
    } while (0)

// Logs with the viewer's or the anchor's literal format.
#define LIVE_LOG_ROLE(LOGMACRO, anchor, fmtViewer, fmtAnchor, ...) \
    do {                                                           \
        if (anchor) {                                              \
            LOGMACRO(fmtAnchor, ##__VA_ARGS__);                    \
        } else {                                                   \
            LOGMACRO(fmtViewer, ##__VA_ARGS__);                    \
        }                                                          \
    } while (0)

namespace NS_VelkanliveSdk {

using liveapi::CopyCut;

}  // namespace NS_VelkanliveSdk
