// What the player tests share: media made with the ffmpeg program, a probe that records what a player hands out, and
// a driver that moves a manual clock while a player waits on it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/PlayerSDK.h"
#include "win/Clock.h"

namespace playertest {

// Test media, made by make_media.sh when the tests are built.
class TestMedia {
public:
    static TestMedia& Get();
    // 1 s: 64x48 H.264 at 10 frames/s and 8 kHz mono AAC (MP4).
    const std::string& Clip() const { return clip_; }
    // Three 0.4 s H.264 segments at 15 frames/s with AAC (FLV): each opens with a user-data SEI unit with id 1, 2, 1
    // and the payloads "msg1", "msg2", "msg1" (each followed by a zero byte).
    const std::string& SeiStream() const { return seiStream_; }
    // 5 s of a tone with 64x48 H.264 at 15 frames/s from its second 2 on (FLV).
    const std::string& LateVideoStream() const { return lateVideoStream_; }
    // A file with no media in it.
    const std::string& NotMedia() const { return notMedia_; }
    // The 16-byte ids of the SEI units.
    static std::string SeiId(int n);

private:
    TestMedia();

    std::string clip_;
    std::string seiStream_;
    std::string lateVideoStream_;
    std::string notMedia_;
};

// Everything a player hands out, in order.
class Probe {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        int format = 0;
        int size = 0;
        int64_t pts = 0;
    };
    struct Block {
        int sampleRate = 0;
        int channels = 0;
        int frames = 0;
        int size = 0;
        int64_t pts = 0;
    };

    Probe() = default;
    // Detaches the probe from the player it was attached to, which must still exist: once the player's detach has
    // returned, none of the probe's functions runs any more.
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Registers the probe's functions with the player (frames in `format`, audio when wanted).
    void Attach(playersdk::PlayerSDK& player, int format = 0, bool audioWanted = false);

    std::vector<int> Statuses() const;
    std::vector<Frame> Frames() const;
    std::vector<Block> Blocks() const;
    std::vector<std::string> Messages() const;
    bool HasStatus(int status) const;
    // Runs on the player's thread after a status is recorded.
    std::function<void(int)> onStatus;

private:
    static int OnStatus(playersdk::StatusCode status, void* self);
    static void OnFrame(bool isVideo, const void* frame, void* self);
    static void OnQuestion(const char* data, int size, void* self);

    playersdk::PlayerSDK* player_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<int> statuses_;
    std::vector<Frame> frames_;
    std::vector<Block> blocks_;
    std::vector<std::string> messages_;
};

// Advances the manual clock in small steps whenever a thread waits on it, until `done` holds; false when that takes
// more than `realLimitMs` of real time.
bool RunClock(win::ManualClock& clock, const std::function<bool()>& done, uint64_t realLimitMs = 20'000);
// Waits in real time (at most `realLimitMs`) until `done` holds.
bool WaitFor(const std::function<bool()>& done, uint64_t realLimitMs = 20'000);

}  // namespace playertest
