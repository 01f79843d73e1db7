// The engine's compiled-in modules at start-up: FFmpeg's devices and the module table's rows of every kind the engine
// uses (the H.264 and AAC encoders, the media-file source, and the capture kinds of cameras, microphones, speakers,
// screens and windows), so that each device the engine opens has its module. A capture row a test already filled
// keeps the test's kind.
//
// Threads: any thread. FFmpeg's devices, the encoders and the media-file source once per process; the capture rows
// on every call.
#pragma once

namespace obs_func {

void InstallEngineModules();

}  // namespace obs_func
