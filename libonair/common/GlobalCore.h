// libobs's one global core, where the engine's encoders, outputs and services live (the capture sources live in
// private core contexts instead). Start brings it up on libobs's X11 EGL platform without libobs's own video: the
// engine's frames never pass through libobs's canvas (each device's pipeline paces and outputs its own, and the
// encoders read those outputs), so until something asks for that video no graphics module, GL context or render
// thread runs. libobs's outputs read its video when they are made, so the first push starts it (StartVideo: a 64x64
// canvas at 10 fps that nothing renders to), and it runs until Shutdown. No plug-in module is ever loaded. It needs
// an X display ($DISPLAY): without one Start fails and nothing that needs the global core may be created.
//
// Threads: Start and Shutdown on the engine's own thread, never at once with each other; StartVideo and Running from
// any thread.
#pragma once

namespace obs_func {

class GlobalCore {
public:
    // Starts the global core; true when it runs (also when it already ran).
    static bool Start(const char* locale = "zh-CN", const char* moduleConfigPath = nullptr);
    // Starts libobs's own video on the running core, once; true when it runs (false without a running core, or when
    // libobs cannot start its graphics). Anything that makes a libobs output calls it first.
    static bool StartVideo();
    // Shuts the global core down (libobs forgets every registered kind) and closes its display.
    static void Shutdown();
    static bool Running();
};

}  // namespace obs_func
