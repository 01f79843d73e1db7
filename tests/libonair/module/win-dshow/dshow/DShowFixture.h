// Shared set-up of the DirectShow library's tests: a clean stand-in layer, the library's log captured, and short
// ways to describe synthetic devices.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "module/win-dshow/dshow/CaptureTypes.h"
#include "module/win-dshow/dshow/DShowLog.h"

namespace dshow_test {

struct LogLine {
    DShow::LogLevel level;
    std::wstring text;
};

class DShowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<LogLine> Lines() const;
    // Whether a line of this level contains `part`.
    bool Logged(DShow::LogLevel level, const std::wstring& part) const;
    // Whether any line of the error or warning level was logged.
    bool LoggedProblems() const;
    void ClearLog();

private:
    static void Capture(DShow::LogLevel level, const wchar_t* text, void* param);

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// What a device's callbacks delivered, kept for checks on the test's thread.
class Delivered {
public:
    struct Unit {
        int32_t width = 0;
        int32_t height = 0;
        DShow::VideoFormat format = DShow::VideoFormat::Any;
        int32_t sampleRate = 0;
        int32_t channels = 0;
        std::vector<uint8_t> data;
        int64_t start = 0;
        int64_t stop = 0;
    };

    DShow::VideoProc Video();
    DShow::AudioProc Audio();
    // Waits (real time, at most 10 s) until `count` units arrived.
    bool WaitFor(size_t count);
    std::vector<Unit> Units() const;
    size_t Count() const;

private:
    void Add(Unit unit);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Unit> units_;
};

dshow::test::VideoTypeSpec VideoType(dshow::PixelFormat format, int width, int height,
                                     dshow::REFERENCE_TIME interval = 333333);
dshow::test::CameraSpec Camera(const std::wstring& name, const std::wstring& path,
                               std::vector<dshow::test::VideoTypeSpec> types);
dshow::test::MicrophoneSpec Microphone(const std::wstring& name, const std::wstring& path);

}  // namespace dshow_test
