// The picture work of one beauty filter instance (TILFilter): keying, smoothing, sharpening and whitening of I420
// frames through an ARGB copy, with libyuv.
//
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace beauty {

class BeautyEngine {
public:
    static constexpr int kMaxLevel = 10;
    static constexpr int kFormatI420 = 1;

    void SetBeauty(int level) { beauty_ = Clamp(level); }
    void SetSharpness(int level) { sharpness_ = Clamp(level); }
    void SetWhite(int level);
    void SetStyle(int style) { style_ = style; }
    // Decodes `file` as the keying background (fill: scaled to cover the frame; otherwise to fit inside it). False
    // when the file cannot be read: keying is then off.
    bool SetGreenScreen(const std::string& file, bool fill);
    void ClearGreenScreen();
    bool Keying() const { return !background_.empty(); }

    // Filters `length` bytes of a width × height picture of `format` in place: 0, or -1 with the pixels untouched.
    int Process(uint8_t* data, int length, int width, int height, int format);

private:
    static int Clamp(int level) { return level < 0 ? 0 : (level > kMaxLevel ? kMaxLevel : level); }
    bool Active() const { return beauty_ > 0 || sharpness_ > 0 || white_ > 0 || Keying(); }
    void Key(int width, int height);
    void PrepareBackground(int width, int height);
    void Smooth(int width, int height);
    // Blend weight (0..255) of the blurred picture for the beauty level and style.
    int BlendWeight() const;

    int beauty_ = 0;
    int sharpness_ = 0;
    int white_ = 0;
    int style_ = 0;
    uint8_t whiteTable_[256 * 4] = {};

    bool fill_ = false;
    std::vector<uint8_t> background_;  // ARGB
    int backgroundWidth_ = 0;
    int backgroundHeight_ = 0;
    std::vector<uint8_t> fitted_;  // the background at the frame's size
    int fittedWidth_ = 0;
    int fittedHeight_ = 0;

    // Working buffers of the frame size, made once and not cleared: each step writes every byte it reads (the blur
    // uses as many rows of its sum table as its radius needs, so the rest is never touched).
    template <class T>
    class Scratch {
    public:
        T* Get(size_t count) {
            if (count > count_) {
                data_.reset(new T[count]);
                count_ = count;
            }
            return data_.get();
        }

    private:
        std::unique_ptr<T[]> data_;
        size_t count_ = 0;
    };
    uint8_t* argb_ = nullptr;  // the current frame's ARGB copy, in argbBuffer_
    Scratch<uint8_t> argbBuffer_;
    Scratch<uint8_t> blur_;
    Scratch<int32_t> cumsum_;
    std::vector<uint8_t> scaled_;
};

}  // namespace beauty
