// Shared set-up of the DirectShow library's tests.
#include "DShowFixture.h"

#include <chrono>
#include <iostream>

namespace dshow_test {

// Starts each test from reset synthetic devices with the library's log collected in lines_, and
// gathers in Delivered what device callbacks hand over. Log lines and units may be added from a
// thread other than the test's, so both stores sit behind a mutex and readers get copies. A test
// puts Video() or Audio() into a device record, starts the device, blocks in WaitFor and then
// reads Units(). The helpers at the end build device descriptions that a test can still adjust
// before adding them.
void DShowFixture::SetUp() {
    dshow::test::ResetAll();
    DShow::setLogCallback(&DShowFixture::Capture, this);
}

void DShowFixture::TearDown() {
    if (HasFailure()) {
        for (const LogLine& line : Lines()) {
            std::wcerr << L"  log " << static_cast<int>(line.level) << L": " << line.text << L"\n";
        }
    }
    // Has to happen before the fixture goes away, because Capture casts param back to this object
    // and writes to its members.
    DShow::setLogCallback(nullptr, nullptr);
    dshow::test::ResetAll();
}

void DShowFixture::Capture(DShow::LogLevel level, const wchar_t* text, void* param) {
    auto* self = static_cast<DShowFixture*>(param);
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back(LogLine{level, text});
}

std::vector<LogLine> DShowFixture::Lines() const {
    // The copy lets Logged and LoggedProblems search without holding the lock, so logging is not
    // held up meanwhile.
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DShowFixture::Logged(DShow::LogLevel level, const std::wstring& part) const {
    for (const LogLine& line : Lines()) {
        if (line.level == level && line.text.find(part) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

bool DShowFixture::LoggedProblems() const {
    for (const LogLine& line : Lines()) {
        if (line.level == DShow::LogLevel::Error || line.level == DShow::LogLevel::Warning) {
            return true;
        }
    }
    return false;
}

void DShowFixture::ClearLog() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

DShow::VideoProc Delivered::Video() {
    // The callback keeps a raw pointer to this object, so a Delivered must outlive the device that
    // calls it.
    return [this](const DShow::VideoConfig& config, unsigned char* data, uint32_t size, int64_t start, int64_t stop) {
        Unit unit;
        unit.width = config.width;
        unit.height = config.height;
        unit.format = config.format;
        // Copies the bytes, so the unit no longer depends on the caller's buffer once the callback
        // returns.
        unit.data.assign(data, data + size);
        unit.start = start;
        unit.stop = stop;
        Add(std::move(unit));
    };
}

DShow::AudioProc Delivered::Audio() {
    return [this](const DShow::AudioConfig& config, unsigned char* data, uint32_t size, int64_t start, int64_t stop) {
        Unit unit;
        unit.sampleRate = config.sampleRate;
        unit.channels = config.channels;
        unit.data.assign(data, data + size);
        unit.start = start;
        unit.stop = stop;
        Add(std::move(unit));
    };
}

void Delivered::Add(Unit unit) {
    {
        std::lock_guard lock(mutex_);
        units_.push_back(std::move(unit));
    }
    // Notifies after the lock is released, so that a woken waiter can take it at once.
    arrived_.notify_all();
}

bool Delivered::WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // Counts units since construction, so those that came before the call satisfy it too; false
    // means the time ran out.
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return units_.size() >= count; });
}

std::vector<Delivered::Unit> Delivered::Units() const {
    std::lock_guard lock(mutex_);
    return units_;
}

size_t Delivered::Count() const {
    std::lock_guard lock(mutex_);
    return units_.size();
}

dshow::test::VideoTypeSpec VideoType(dshow::PixelFormat format, int width, int height, dshow::REFERENCE_TIME interval) {
    dshow::test::VideoTypeSpec type;
    type.format = format;
    type.width = width;
    type.height = height;
    type.interval = interval;
    return type;
}

dshow::test::CameraSpec Camera(const std::wstring& name, const std::wstring& path,
                               std::vector<dshow::test::VideoTypeSpec> types) {
    dshow::test::CameraSpec spec;
    spec.name = name;
    // An empty path leaves the spec's default in place.
    if (!path.empty()) {
        spec.path = path;
    }
    spec.types = std::move(types);
    return spec;
}

dshow::test::MicrophoneSpec Microphone(const std::wstring& name, const std::wstring& path) {
    dshow::test::MicrophoneSpec spec;
    spec.name = name;
    if (!path.empty()) {
        spec.path = path;
    }
    return spec;
}

}  // namespace dshow_test
