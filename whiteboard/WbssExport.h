// Marks the few symbols the VKLiveWbss shared library exports; everything else stays hidden.
#pragma once

#define WBSS_API __attribute__((visibility("default")))
