// The muxer program's work: reads the track description from its arguments, the header records and then the packet
// records from standard input, and writes them into the file with libavformat (the container chosen by the file
// name) until the input ends.
//
// Threads: the program's only thread.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "MuxPacketInfo.h"

struct AVFormatContext;
struct AVStream;

namespace ffmpeg_mux {

struct MuxAudioTrack {
    std::string name;
    int bitrate = 0;
    int sampleRate = 0;
    int channels = 0;
};

struct MuxParams {
    std::string file;
    bool hasVideo = false;
    std::string videoCodec;
    int videoBitrate = 0;
    int width = 0;
    int height = 0;
    int fpsNum = 0;
    int fpsDen = 0;
    std::string audioCodec;
    std::vector<MuxAudioTrack> audio;
    std::string muxerSettings;
};

class MuxProgram {
public:
    MuxProgram(FILE* input, FILE* messages);
    ~MuxProgram();
    MuxProgram(const MuxProgram&) = delete;
    MuxProgram& operator=(const MuxProgram&) = delete;

    // Parses the arguments after the program's own name; prints what is missing and answers false.
    bool ParseArgs(const std::vector<std::string>& args);
    // Headers, container, streams and file header; answers 0 or the exit code of the failure.
    int Open();
    // Copies packet records into the file until the input ends.
    void Loop();
    // Trailer and file close (when the header was written).
    void Close();

    // The whole run: the program's exit code.
    static int Run(const std::vector<std::string>& args, FILE* input, FILE* messages);

private:
    bool ReadHeaders();
    bool AddVideoStream();
    bool AddAudioStream(size_t track);
    bool CreateStream(const std::string& codec, AVStream** stream);
    int OpenFile();
    bool ReadExact(void* into, size_t size);

    FILE* input_;
    FILE* messages_;
    MuxParams params_;
    std::vector<unsigned char> videoHeader_;
    std::vector<std::vector<unsigned char>> audioHeaders_;
    AVFormatContext* context_ = nullptr;
    AVStream* videoStream_ = nullptr;
    std::vector<AVStream*> audioStreams_;
    // The codec time base of each stream (num, den): packet times arrive in it.
    int videoBase_[2] = {1, 1};
    std::vector<std::pair<int, int>> audioBases_;
    bool headerWritten_ = false;
    bool fileOpen_ = false;
};

}  // namespace ffmpeg_mux
