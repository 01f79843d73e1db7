// The muxer program seen from an output: where it lives, the argument vector that describes the output's tracks, and
// one running program fed through its standard input with the header records and the packet records.
//
// Threads: one MuxPipe is used by one thread at a time (its owner locks); the static functions from any thread.
#pragma once

#include <obs.h>

#include <string>
#include <vector>

#include "win/Process.h"

namespace onair_modules {

class MuxPipe {
public:
    // The store key naming the muxer program; empty means "ffmpeg-mux32" beside the media library.
    static const char* const kProgramKey;

    explicit MuxPipe(obs_output_t* output);
    ~MuxPipe();
    MuxPipe(const MuxPipe&) = delete;
    MuxPipe& operator=(const MuxPipe&) = delete;

    static std::string ProgramPath();
    // One argument per field: program, path, has video, audio track count, the video group, "aac" and the track
    // groups, the muxer settings (the output's "muxer_settings", logged as the output parses them).
    static std::vector<std::string> Arguments(obs_output_t* output, const std::string& program,
                                              const std::string& path);

    // Starts the program with `args`; false when it cannot be started.
    bool Open(const std::vector<std::string>& args);
    bool IsOpen() const { return writeFd_ >= 0; }
    // The video header record, then one per audio track; false when a write failed.
    bool WriteHeaders();
    // One packet record; false when a write failed (logged).
    bool WritePacket(const encoder_packet& packet);
    // Closes the program's input and waits for it: its exit code with -1 and -2 mapped back; -1 when not open.
    int Close();

private:
    bool WriteRecord(int64_t pts, int64_t dts, uint32_t index, uint32_t type, bool keyframe, const uint8_t* data,
                     size_t size);

    obs_output_t* const output_;
    int writeFd_ = -1;
    win::ProcessInfo process_;
};

}  // namespace onair_modules
