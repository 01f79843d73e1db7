// libobs's one global core, where the engine's encoders, outputs and services live (the capture sources live in
// private core contexts instead). Start brings it up on libobs's X11 EGL platform with the "libobs-opengl" module and
// a 64x64 canvas at 10 fps that nothing renders to; no plug-in module is ever loaded. It needs an X display
// ($DISPLAY): without one Start fails and nothing that needs the global core may be created.
//
// Threads: Start and Shutdown on the engine's own thread, never at once with each other; Running from any thread.
#pragma once

namespace obs_func {

class GlobalCore {
public:
    // Starts the global core; true when it runs (also when it already ran).
    static bool Start(const char* locale = "zh-CN", const char* moduleConfigPath = nullptr);
    // Shuts the global core down (libobs forgets every registered kind) and closes its display.
    static void Shutdown();
    static bool Running();
};

}  // namespace obs_func
