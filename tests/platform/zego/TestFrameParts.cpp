// Test parts of the Zego stand-in's tests: the marking filter and the capture factory.
#include "TestFrameParts.h"

#include <cstring>

namespace zego_test {

// The factory hands out itself, so repeated calls share one client, one buffer and one set of
// counters. The counter tells a test how often a filter was asked for.
AVE::VideoFilter* MarkFilter::Create() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++created_;
    return this;
}

// Only counts. Create returned this very object, so there is nothing to delete and the counters
// stay readable afterwards.
void MarkFilter::Destroy(AVE::VideoFilter*) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++destroyed_;
}

void MarkFilter::AllocateAndStart(AVE::VideoFilter::Client* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = client;
}

// Clearing the pointer makes a second stop do nothing and makes later commits drop their frames.
// The client is destroyed under the lock, so it must not call back into this filter from there.
void MarkFilter::StopAndDeAllocate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ != nullptr) {
        client_->Destroy();
        client_ = nullptr;
    }
}

// Sizes the single buffer for I420, a full Y plane plus two quarter planes: stride 320 and height
// 180 give 86400 bytes. The only index handed out is 0. Resizing can invalidate a pointer obtained
// from BufferMemory earlier.
int MarkFilter::ReserveBuffer(int width, int height, int stride) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_.assign(static_cast<size_t>(stride) * height * 3 / 2, 0);
    return width > 0 ? 0 : -1;
}

// The pointer is used after the lock is released, so it is good only until the next ReserveBuffer.
void* MarkFilter::BufferMemory(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return index == 0 ? buffer_.data() : nullptr;
}

// Marks the frame and passes it through the client's own pool in the same call: reserve, copy,
// commit. The index is ignored because there is one buffer.
void MarkFilter::CommitBuffer(int, int width, int height, int stride, uint64_t timestamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ == nullptr) {
        return;
    }
    // Covers just the visible width of the first Y row, not the padding up to the stride.
    std::memset(buffer_.data(), kMark, static_cast<size_t>(width));
    auto* out = static_cast<AVE::VideoBufferPool*>(client_->GetInterface());
    const int index = out->ReserveBuffer(width, height, stride);
    // When the next pool has no buffer the frame is dropped and not counted as filtered.
    if (index < 0) {
        return;
    }
    // The length is the one set in ReserveBuffer, so a commit must carry the stride and height of
    // its reserve.
    std::memcpy(out->BufferMemory(index), buffer_.data(), buffer_.size());
    out->CommitBuffer(index, width, height, stride, timestamp);
    ++filtered_;
}

int MarkFilter::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

int MarkFilter::Destroyed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return destroyed_;
}

int MarkFilter::Filtered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return filtered_;
}

// The downcast is unchecked: the client passed through the base type must really be a
// VideoCaptureDevice client.
void TestCaptureDevice::AllocateAndStart(AVE::VideoCaptureDeviceBase::Client* client) {
    AllocateAndStart(static_cast<AVE::VideoCaptureDevice::Client*>(client));
}

void TestCaptureDevice::AllocateAndStart(AVE::VideoCaptureDevice::Client* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = client;
    client_->SetFrameMode(0);
}

// Leaves the capturing flag as it is; Push fails from here on because the client is gone.
void TestCaptureDevice::StopAndDeAllocate() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ != nullptr) {
        client_->Destroy();
        client_ = nullptr;
    }
}

int TestCaptureDevice::StartCapture() {
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = true;
    return 0;
}

int TestCaptureDevice::StopCapture() {
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = false;
    return 0;
}

// The lock is held while the client takes the frame, so a stop on another thread waits for it to
// finish, and the client must not call into this device meanwhile.
bool TestCaptureDevice::Push(const std::vector<uint8_t>& bytes, const AVE::VideoCaptureFormat& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!capturing_ || client_ == nullptr) {
        return false;
    }
    client_->OnIncomingCapturedData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), format,
                                    1000, 1000);
    return true;
}

bool TestCaptureDevice::Capturing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capturing_;
}

TestCaptureFactory::~TestCaptureFactory() = default;

// The factory keeps ownership and holds one device: another Create frees the previous one. A null
// id becomes an empty string.
AVE::VideoCaptureDeviceBase* TestCaptureFactory::Create(const char* deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++created_;
    device_ = std::make_unique<TestCaptureDevice>(deviceId != nullptr ? deviceId : "");
    return device_.get();
}

// Every call is counted, but only the current device is freed, so a pointer to an earlier one does
// no harm.
void TestCaptureFactory::Destroy(AVE::VideoCaptureDeviceBase* device) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++destroyed_;
    if (device == device_.get()) {
        device_.reset();
    }
}

// Borrowed pointer, valid until the device is destroyed or the next one is created.
TestCaptureDevice* TestCaptureFactory::Device() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_.get();
}

int TestCaptureFactory::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

int TestCaptureFactory::Destroyed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return destroyed_;
}

}  // namespace zego_test
