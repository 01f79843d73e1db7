// Test parts that the Zego stand-in drives: a frame filter that marks the first row of each camera frame and an
// external capture factory whose device a test pushes frames through.
//
// Threads: the filter and the device are called from the SDK's threads and the test's; each keeps its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zego/VideoCapture.h"

namespace zego_test {

// A filter (and its own factory) that writes kMark over Y row 0 of every frame and hands it on at once.
class MarkFilter : public AVE::VideoFilterFactory, public AVE::VideoFilter, public AVE::VideoBufferPool {
public:
    static constexpr uint8_t kMark = 0xA5;

    AVE::VideoFilter* Create() override;
    void Destroy(AVE::VideoFilter* filter) override;
    void AllocateAndStart(AVE::VideoFilter::Client* client) override;
    void StopAndDeAllocate() override;
    int SupportBufferType() override { return AVE::kBufferTypeAsyncI420Memory; }
    void* GetInterface() override { return static_cast<AVE::VideoBufferPool*>(this); }
    int ReserveBuffer(int width, int height, int stride) override;
    void* BufferMemory(int index) override;
    void CommitBuffer(int index, int width, int height, int stride, uint64_t timestamp) override;

    int Created() const;
    int Destroyed() const;
    int Filtered() const;

private:
    mutable std::mutex mutex_;
    AVE::VideoFilter::Client* client_ = nullptr;
    std::vector<uint8_t> buffer_;
    int created_ = 0;
    int destroyed_ = 0;
    int filtered_ = 0;
};

class TestCaptureDevice : public AVE::VideoCaptureDevice {
public:
    explicit TestCaptureDevice(std::string deviceId) : deviceId_(std::move(deviceId)) {}

    void AllocateAndStart(AVE::VideoCaptureDeviceBase::Client* client) override;
    void AllocateAndStart(AVE::VideoCaptureDevice::Client* client) override;
    void StopAndDeAllocate() override;
    int StartCapture() override;
    int StopCapture() override;
    int SupportBufferType() override { return AVE::kBufferTypeMemory; }
    void* GetInterface() override { return static_cast<AVE::SupportsVideoCapture*>(this); }
    int SetFrameRate(int) override { return 0; }
    int SetResolution(int, int) override { return 0; }
    int SetFrontCam(int) override { return 0; }
    int SetView(void*) override { return 0; }
    int SetViewMode(int) override { return 0; }
    int SetViewRotation(int) override { return 0; }
    int SetCaptureRotation(int) override { return 0; }
    int StartPreview() override { return 0; }
    int StopPreview() override { return 0; }
    int EnableTorch(bool) override { return 0; }
    int TakeSnapshot() override { return 0; }
    int SetPowerlineFreq(unsigned int) override { return 0; }

    // Pushes a frame into the client while capture runs; false when it did not.
    bool Push(const std::vector<uint8_t>& bytes, const AVE::VideoCaptureFormat& format);
    bool Capturing() const;
    const std::string& DeviceId() const { return deviceId_; }

private:
    const std::string deviceId_;
    mutable std::mutex mutex_;
    AVE::VideoCaptureDevice::Client* client_ = nullptr;
    bool capturing_ = false;
};

class TestCaptureFactory : public AVE::VideoCaptureFactory {
public:
    ~TestCaptureFactory() override;
    AVE::VideoCaptureDeviceBase* Create(const char* deviceId) override;
    void Destroy(AVE::VideoCaptureDeviceBase* device) override;

    // The device made last and not destroyed (null when none).
    TestCaptureDevice* Device() const;
    int Created() const;
    int Destroyed() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<TestCaptureDevice> device_;
    int created_ = 0;
    int destroyed_ = 0;
};

}  // namespace zego_test
