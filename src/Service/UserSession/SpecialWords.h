// One interactive greeting sentence of the platform.
//
// Threads: UI thread; its count may be released anywhere.
#pragma once

#include <string>

#include "base/RefObj.h"

class SpecialWords : public base::RefObj {
public:
    std::string id;
    std::string sentence;
    int interactiveType = 0;
};
