// The media library's threads that outlive the call that started them (HTTP requests, workers that delete their own
// object): one group that the library stops and joins when it is unloaded, so an unloaded library leaves no thread.
//
// Threads: any thread.
#pragma once

#include "win/ThreadGroup.h"

namespace VKLIVE_COMMON {

// The library's group ("onair-req"); made on first use, stopped when the library is unloaded.
win::ThreadGroup& LibraryThreads();

}  // namespace VKLIVE_COMMON
