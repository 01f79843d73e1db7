// The embedded browser's start-up module. This is the part the entry point uses; the browser module adds the rest.
//
// Threads: UI thread only.
#pragma once

class ICefLoader {
public:
    virtual ~ICefLoader() = default;
    // True when this process is a browser sub-process and has done its work (the program then ends with 0).
    virtual bool ExecuteProcess() = 0;
    // Starts the browser in the main process, after the modules have loaded.
    virtual void InitCef() = 0;
};
