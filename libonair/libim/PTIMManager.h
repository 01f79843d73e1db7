// An exported class without operations, kept for programs that look it up; nothing uses it.
//
// Threads: any thread.
#pragma once

#include "common/OnairExport.h"

namespace imcore {

class ONAIR_EXPORT PTIMManager {
public:
    static PTIMManager* getInstance();
    virtual ~PTIMManager();

private:
    PTIMManager();
    PTIMManager(const PTIMManager&) {}
    PTIMManager& operator=(const PTIMManager&) { return *this; }

    static PTIMManager instance;
};

}  // namespace imcore
