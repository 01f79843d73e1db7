// The records of the DirectShow capture library's interface: formats, the video and audio configurations a caller
// hands to DShow::Device (with the callbacks that receive data), device ids, capability ranges and the listed
// devices.
//
// Threads: plain values; a configuration's callback is called on the device's streaming threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DShow {

// Grouped by hundreds: packed RGB, planar YUV, packed YUV, encoded (400 and above).
enum class VideoFormat {
    Any = 0,
    Unknown = 1,
    ARGB = 100,
    XRGB = 101,
    I420 = 200,
    NV12 = 201,
    YV12 = 202,
    Y800 = 203,
    YVYU = 300,
    YUY2 = 301,
    UYVY = 302,
    HDYC = 303,
    MJPEG = 400,
    H264 = 401,
};

// 200 and above are encoded.
enum class AudioFormat {
    Any = 0,
    Unknown = 1,
    PCM16 = 100,
    PCMFloat = 101,
    AAC = 200,
    AC3 = 201,
    MPEGAudio = 202,
};

enum class AudioOutputMode { Capture = 0, DirectSound = 1, WaveOut = 2 };
enum class StartResult { Success = 0, InUse = 1, Error = 2 };
enum class DialogType { ConfigureVideo = 0, ConfigureAudio = 1, ConfigureCrossbar = 2, ConfigureUpstreamCrossbar = 3 };

inline bool IsEncoded(VideoFormat format) { return static_cast<int>(format) >= 400; }
inline bool IsEncoded(AudioFormat format) { return static_cast<int>(format) >= 200; }

struct VideoConfig;
struct AudioConfig;

// Data of one frame or packet: (the stream's configuration, data, size in bytes, start, stop in 100-ns units).
using VideoProc =
    std::function<void(const VideoConfig& config, unsigned char* data, uint32_t size, int64_t start, int64_t stop)>;
using AudioProc =
    std::function<void(const AudioConfig& config, unsigned char* data, uint32_t size, int64_t start, int64_t stop)>;

struct VideoConfig {
    std::wstring name;
    std::wstring path;
    bool useDeviceDefault = true;  // start from the device's current format
    VideoProc callback;
    int32_t width = 0;
    int32_t height = 0;  // as the bitmap header gives it (negative: top-down)
    int64_t frameInterval = 0;
    VideoFormat deviceFormat = VideoFormat::Any;  // what the device delivers
    VideoFormat format = VideoFormat::Any;        // what the caller wants delivered
};

struct AudioConfig {
    std::wstring name;
    std::wstring path;
    bool useDeviceDefault = true;  // take the pin's current format
    AudioProc callback;
    bool fromVideoDevice = false;  // take the audio of the video device's own filter
    int32_t sampleRate = 0;
    int32_t channels = 0;
    AudioFormat format = AudioFormat::Any;
    AudioOutputMode mode = AudioOutputMode::Capture;
};

struct DeviceId {
    std::wstring name;
    std::wstring path;
};

// One capability range of a video pin.
struct VideoCapability {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    int32_t widthStep = 1;
    int32_t heightStep = 1;
    int64_t minInterval = 0;
    int64_t maxInterval = 0;
    VideoFormat format = VideoFormat::Any;
};

// One capability range of an audio pin.
struct AudioCapability {
    int32_t minChannels = 0;
    int32_t maxChannels = 0;
    int32_t channelStep = 1;
    int32_t minSampleRate = 0;
    int32_t maxSampleRate = 0;
    int32_t sampleRateStep = 1;
    AudioFormat format = AudioFormat::Any;  // PCM16 for 16 bits per sample, PCMFloat for 32, else Any
};

struct VideoDevice {
    std::wstring name;
    std::wstring path;
    bool audioAttached = false;  // the device filter also has an audio capture pin
    std::vector<VideoCapability> caps;
};

struct AudioDevice {
    std::wstring name;
    std::wstring path;
    std::vector<AudioCapability> caps;
};

}  // namespace DShow
