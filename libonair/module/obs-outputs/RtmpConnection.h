// One publishing connection over librtmp. The TCP connection is made here (IPv4 or IPv6, bound to the given local
// address, Nagle's algorithm left on, librtmp's time-out on receives), then librtmp shakes hands and connects
// (RTMP_Connect1); a Set Chunk Size message announces the 4096-byte outgoing chunk size before it is used; the stream
// is published under one name (the key) and FLV tags go out with RTMP_Write on stream 0.
//
// Not provided: several stream names per connection (tags of a stream index above 0 are refused), "rtmps://" and
// other TLS protocols (librtmp would not verify the server's certificate: refused like a URL librtmp rejects).
//
// Threads: owned by one output. Setup, Connect, ConnectStream and Close run on the output's connect thread, writes
// on its send thread (one at a time); Abort may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "module/obs-outputs/IFlvSink.h"
#include "module/obs-outputs/NetIf.h"

struct RTMP;

namespace rtmp_output {

class RtmpConnection : public IFlvSink {
public:
    static constexpr int kChunkSize = 4096;
    static constexpr int kMinSendBuffer = 65535;

    RtmpConnection();
    ~RtmpConnection() override;
    RtmpConnection(const RtmpConnection&) = delete;
    RtmpConnection& operator=(const RtmpConnection&) = delete;

    // Gives librtmp the URL and the publishing fields. False when librtmp rejects the URL or it names a TLS protocol.
    // The texts must outlive the connection's use (librtmp keeps pointers into them).
    bool Setup(std::string& url, std::string& key, std::string& username, std::string& password,
               std::string& flashVersion);
    // The URL's host name, as librtmp parsed it.
    std::string Host() const;
    // TCP connection, handshake, connect and the chunk size announcement. False on any failure (or after Abort).
    bool Connect(const netif::BindAddress& bind);
    // Publish. False on failure (a server that refuses the publish closes the connection).
    bool ConnectStream();
    // Raises the socket's send buffer to kMinSendBuffer when it is smaller.
    void RaiseSendBuffer();
    // Ends a blocking connect or receive from another thread: the socket is shut down.
    void Abort();
    void Close();

    bool DrainInput(int& error, int& bytesLeft) override;
    bool Write(const uint8_t* data, size_t size, size_t streamIndex) override;

    // librtmp's own log lines of levels critical, error and warning go to the engine's log at INFO.
    static void InstallLog();

private:
    int OpenSocket(const netif::BindAddress& bind);
    bool SendChunkSize();

    RTMP* rtmp_ = nullptr;
    std::mutex socketMutex_;  // guards socket_ and aborted_ against Abort
    int socket_ = -1;
    bool aborted_ = false;
};

}  // namespace rtmp_output
