// The beauty-filter SDK's filter object: beauty smoothing, whitening, sharpening and green-screen keying of I420
// frames in place. Stands in for the closed filter SDK as a small real filter over libyuv, so filtered frames visibly
// change; backgrounds are decoded with stb_image.
//
// Behaviour relied on:
// - getInstance makes a new instance (null when the test controls script a failure); destroyFilter ends it.
// - Levels take effect on the next processData: beauty blends the picture with a blurred copy (radius and weight
//   grow with the level; 0 is off; style 1 is the smoother blend curve, any other style the linear one), sharpness
//   adds back the difference between the picture and its blur, whitening lifts brightness through a colour table.
//   Levels are clamped to 0..10.
// - setGreenScreenFile with a non-empty file switches keying on: pixels near pure green are replaced with the
//   background picture scaled to the frame (flag true: fills the frame, cropping; false: fits inside it, black
//   borders). An empty file switches keying off; a file that cannot be read switches it off with a log line.
// - processData takes I420 pixels (format 1); another format, a missing buffer, a size that is not positive or a
//   length short of the I420 size leaves the pixels alone and answers -1; otherwise 0.
//
// Not provided: formats other than I420, face detection, skin-tone detection, filters by look-up picture.
//
// Threads: one instance is used by one thread at a time; different instances may run on different threads.
#pragma once

#include <cstdint>
#include <memory>

namespace beauty {
class BeautyEngine;
}

class TILFilter {
public:
    // A new instance, or null (BeautyControls::FailNextGetInstance).
    static TILFilter* getInstance();
    // Ends this instance (the pointer is invalid afterwards).
    void destroyFilter();

    void setBeauty(int level);
    void setSharpness(int level);
    void setWhite(int level);
    void setBeautyStyle(int style);
    void setGreenScreenFile(const char* file, int length, bool flag);
    int processData(unsigned char* data, int length, int width, int height, int format);

    // The instance's number (1, 2, ... in creation order), as the test controls name it.
    int Number() const { return number_; }

private:
    explicit TILFilter(int number);
    ~TILFilter();

    int number_;
    std::unique_ptr<beauty::BeautyEngine> engine_;
};
