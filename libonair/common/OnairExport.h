// The media library's export marker: the library is built with hidden symbols, and only what carries ONAIR_EXPORT
// is visible to the programs that load it.
#pragma once

#if defined(__GNUC__)
#define ONAIR_EXPORT __attribute__((visibility("default")))
#else
#define ONAIR_EXPORT
#endif
