// The embedded browser's start-up module: the sub-process start, the engine's start-up and its own message loop.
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
    // Does nothing.
    virtual void Reserved() = 0;
    // Runs the engine's own message loop (the client's start-up drives the engine from its own loop instead).
    virtual int RunMessageLoop() = 0;
};
