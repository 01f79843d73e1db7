// Keeps the GL drivers under libobs's graphics loaded for the life of a test process, so the leak check at its end
// still sees what they keep.
#pragma once

namespace vktest {

// Loads libobs's OpenGL module, Mesa's EGL library and Mesa's software DRI driver for good (RTLD_NODELETE), once per
// process; call it before anything starts libobs's graphics. Ending the graphics terminates EGL, which unloads the
// driver: the blocks it keeps for the process (the processor's cache affinity mask, allocated once when the driver
// first loads) would then be referenced by nothing and reported as leaked at exit, from frames of a module no longer
// there. Kept loaded, the driver's data still points at them.
void KeepGlDriversLoaded();

}  // namespace vktest
