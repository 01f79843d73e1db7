// Test control: a synthetic asynchronous video capture kind that stands in for a camera, screen or window module.
// Each source sends frames of four vertical colour bars (white, red, green, blue) from a thread of its own through
// obs_source_output_video, paced on the clock layer (so a manual clock steps it), in the size, rate and engine
// frame-format code the test set when the source was made. Like a camera it writes "realfps" (its rate) into its
// settings on every update; its properties list the synthetic cameras ("video_device_id") or windows ("window"). In
// place of the bars it can replay a clip of raw I420 frames in a loop. A numbered source draws each frame's sequence
// number (0, 1, 2, ... from the source's first frame) into the picture as a row of black and white blocks that survive
// encoding, so a test that decodes what a push sent sees every repeat and every skip.
//
// Not provided: rendering, audio, devices that change the picture.
//
// Threads: Install and SetFormat from the test's thread; each source's thread sends its frames; the counters are
// atomic.
#pragma once

#include <cstdint>
#include <string>

namespace obs_func {

class TestPatternSource {
public:
    enum class Role { Camera, Screen, Window };

    struct Format {
        uint32_t width = 640;
        uint32_t height = 480;
        uint32_t fps = 30;
        int format = 1;         // engine frame-format code (EngineFormats.h)
        bool numbered = false;  // draw the frame number (planar formats: I420, NV12, I444, Y800)
    };

    // The frame number's drawing: kNumberBits blocks of kNumberBlock x kNumberBlock luma pixels in a row at the
    // picture's top left, lowest bit first, white (235) for 1 and black (16) for 0.
    static constexpr int kNumberBits = 16;
    static constexpr int kNumberBlock = 32;
    // Draws `number` into a luma plane of `stride` bytes a row (at least kNumberBits x kNumberBlock wide and
    // kNumberBlock high).
    static void DrawNumber(uint8_t* luma, int stride, uint32_t number);
    // The number a decoded luma plane shows: each block's middle decides its bit.
    static uint32_t ReadNumber(const uint8_t* luma, int stride);

    // The bars' colours, left to right: RGB and BT.601 limited-range YUV.
    struct Bar {
        uint8_t r, g, b;
        uint8_t y, u, v;
    };
    static constexpr int kBarCount = 4;
    static const Bar& BarColour(int index);  // index 0..3

    // Fills the module table's row of `id` with this kind; the role picks the device list its properties show.
    static void Install(const std::string& id, Role role);
    // The format of sources made from now on.
    static void SetFormat(const Format& format);
    static Format CurrentFormat();
    // A file of raw I420 frames of the format's size that sources made from now on send in a loop, read a frame at a
    // time, in place of the bars (the format's engine code is then I420); empty: the bars.
    static void SetClip(const std::string& path);
    // Frames sent by all pattern sources, and the pattern sources alive.
    static uint64_t FramesDelivered();
    static int Alive();
};

}  // namespace obs_func
