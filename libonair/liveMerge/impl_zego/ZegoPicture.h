// The still picture the Zego adapter feeds into a media-file stream: a picture file decoded into BGRA with sides
// rounded up to multiples of 4 (an opaque black border), and its BT.601 I420 conversion.
//
// Threads: plain functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VKLiveMergeInter {

struct BgraPicture {
    int width = 0;              // a multiple of 4
    int height = 0;             // a multiple of 4
    std::vector<uint8_t> data;  // width x height x 4 bytes, B, G, R, A
};

// Decodes any picture stb_image reads. Grey gives B = G = R = grey, grey with alpha the grey, RGB and RGBA their
// colours; A is always 255. False (out unchanged) for an unreadable file.
bool LoadBgraPicture(const std::string& path, BgraPicture* out);

// BGRA (even sides, rows of width x 4 bytes) into I420 of width x height x 3 / 2 bytes: Y = ((66R + 129G + 25B +
// 128) >> 8) + 16 per pixel; U = ((-38R - 74G + 112B + 128) >> 8) + 128 and V = ((112R - 94G - 18B + 128) >> 8) + 128
// from the average colour of each 2 x 2 block.
void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* i420);

}  // namespace VKLiveMergeInter
