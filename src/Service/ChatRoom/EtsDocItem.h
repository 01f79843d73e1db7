// One web file of a secret room: its id, file name and address. Counted (RefObj): made with one reference.
//
// Threads: the count may change on any thread; the fields belong to the UI thread.
#pragma once

#include <string>

#include "base/RefObj.h"

class EtsDocItem : public base::RefObj {
public:
    std::string id;
    std::string filename;
    std::string url;
};
