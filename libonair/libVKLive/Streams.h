// The room engine's stream lists and the readers that fill them from the back end's "pullStreams" and "pushStreams"
// arrays.
//
// Threads: a list belongs to the result record being built; the readers run on the reply's thread.
#pragma once

#include <jansson.h>

#include <memory>
#include <vector>

#include "libVKLive/impl/internal/CStream.h"

namespace VKLIVE_INTER {

using Streams = std::vector<std::shared_ptr<CStream>>;

// Appends one pulled CStream per element of data's "pullStreams" (streams in state 2001 are dropped with a
// warning); false (list unchanged) when the array is missing.
bool parsePull(Streams& list, const json_t* data);
// Appends one pushed CStream per element of data's "pushStreams", each with `encrypt`; false when it is missing.
bool parsePush(Streams& list, const json_t* data, int encrypt);

}  // namespace VKLIVE_INTER
