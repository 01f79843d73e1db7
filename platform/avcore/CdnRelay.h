// A publish's copy on the CDN, as the media server makes it for a publish given a push URL: the publish's pictures
// (I420) encoded to H.264 and its sound (16-bit PCM) to AAC, sent as FLV to the URL's RTMP server. A push URL that
// ends in "&sei=true" goes without that suffix, and each live message then rides in the next picture as a user-data
// SEI unit (its 16-byte id, then its bytes), where a CDN player reads it. Only "rtmp://" URLs are relayed, through
// FFmpeg's rtmp and tcp protocols alone.
//
// The connection opens with the first picture (with the first sound for a publish without pictures), its sound track
// in the format of the last sound seen (16 kHz mono before any); a picture of another size or sound of another format
// starts the stream again, and sound while no stream is open is dropped. When the server cannot be reached, refuses
// the stream or drops it, the relay tries again with the first picture a second later. What the server takes slower
// than it comes waits up to about two seconds; older pictures and sound are dropped.
//
// Threads: the calls are safe from any thread and only queue; the relay's own thread encodes and sends. Destroying
// the relay ends the stream at the server: a connect or write under way is interrupted and the thread joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avcore {

class CdnRelay {
public:
    // Whether the media server relays a publish given this push URL.
    static bool Relays(const std::string& url);

    // `video`, `audio`: the tracks the publish carries.
    CdnRelay(uint32_t streamId, const std::string& url, bool video, bool audio);
    ~CdnRelay();
    CdnRelay(const CdnRelay&) = delete;
    CdnRelay& operator=(const CdnRelay&) = delete;

    // An I420 picture of that size; `bitrate` in bits per second (0: the relay's own).
    void Picture(const uint8_t* i420, int width, int height, int fps, int bitrate);
    // Interleaved PCM; only 16-bit samples are relayed.
    void Sound(const uint8_t* pcm, int bytes, int sampleRate, int channels, int bits);
    // A live message: `id` of 16 bytes. Kept only when the URL asked for them.
    void LiveMessage(const std::string& id, const std::string& bytes);

private:
    struct Item {
        enum class Kind { kPicture, kSound, kMessage } kind = Kind::kPicture;
        std::vector<uint8_t> bytes;
        int width = 0;  // picture
        int height = 0;
        int fps = 0;
        int bitrate = 0;
        int sampleRate = 0;  // sound
        int channels = 0;
        std::string id;  // message
        int64_t atMs = 0;
    };
    struct Stream;  // the connection and its encoders (the relay's thread only)

    void Queue(Item item);
    void Run();
    void Handle(Item& item);
    bool Open(const Item& first);
    void Close();
    void SendPicture(const Item& item);
    void SendSound(const Item& item);
    // Encodes `frame` (null: drain) into the stream's track; false when the stream broke.
    bool Encode(bool video, const void* frame);
    void Fail(const char* what, int code);
    static int Interrupted(void* self);

    const uint32_t streamId_;
    const std::string target_;  // the URL the stream goes to
    const std::string where_;   // the server and application part of it, for the log
    const bool liveMessages_;
    const bool video_;
    const bool audio_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    size_t pictures_ = 0;  // queued
    size_t sounds_ = 0;
    std::atomic<bool> stop_{false};

    // The relay's thread only.
    std::unique_ptr<Stream> stream_;
    int64_t retryAtMs_ = 0;
    bool failing_ = false;  // a failure was logged and no stream opened since
    int soundRate_ = 0;     // the format of the last sound seen
    int soundChannels_ = 0;
    std::vector<std::string> messages_;  // waiting for the next picture

    std::thread thread_;
};

}  // namespace avcore
