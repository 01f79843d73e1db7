// The leak check's suppression for test programs that start and end libobs's graphics on Mesa (sanitizer builds):
// Mesa's DRI driver, loaded by its EGL library when the graphics start, detects the processor once and keeps the L3
// cache affinity mask it allocates with realloc for the life of the process, referenced only from the driver's own
// data. Ending the graphics terminates EGL, which unloads the driver: its data goes, the 128-byte mask is left
// unreferenced and reported as leaked at exit, from frames of a module no longer there. The driver's frames cannot be
// named then; those of the EGL library that loaded it can, and nothing of this project runs below them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libEGL_mesa.so\n"; }

// Mesa is built without frame pointers: only the full unwinder reaches the EGL library's frames under the driver's.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
