// The muxer program "ffmpeg-mux32": writes the packets its parent sends through standard input into a media file.
#include <cstdio>
#include <string>
#include <vector>

#include "MuxProgram.h"

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ffmpeg_mux::MuxProgram::Run(args, stdin, stdout);
}
