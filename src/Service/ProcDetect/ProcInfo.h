// One installed desktop music player found by the process detector: names, path and small icon.
//
// Threads: made on the thread that detects; then handed to one owner.
#pragma once

#include <string>

#include "base/RefObj.h"
#include "win/ShellIcon.h"

class ProcInfo : public base::RefObj {
public:
    ProcInfo(std::string exeName, std::string displayName, std::string path, win::HICON icon);
    ~ProcInfo() override;
    ProcInfo(const ProcInfo&) = delete;
    ProcInfo& operator=(const ProcInfo&) = delete;

    std::string exeName;      // executable file name, e.g. "QQMusic.exe"
    std::string displayName;  // e.g. "QQ音乐"
    std::string path;         // the uninstall entry's icon path, or the executable path built from it
    win::HICON icon;          // the small shell icon of `path`, owned by this record
};
