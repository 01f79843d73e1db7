// Where the RTMP output's send thread writes FLV tags: the librtmp connection, or what a test or benchmark puts in
// its place (a sink that blocks, one that writes to memory).
//
// Threads: the send thread of one output (and the connect thread before the send thread starts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtmp_output {

class IFlvSink {
public:
    virtual ~IFlvSink() = default;

    // Reads and throws away what the server sent. False when the connection closed (error 0) or a receive failed
    // (`error` the system error, `bytesLeft` what was still to read).
    virtual bool DrainInput(int& error, int& bytesLeft) = 0;
    // Writes whole FLV tags on the stream with that index. False on failure.
    virtual bool Write(const uint8_t* data, size_t size, size_t streamIndex) = 0;
};

}  // namespace rtmp_output
