// Test controls of the DirectShow stand-in: synthetic devices that tests add, unplug and script, and what the layer
// recorded of the renderers and property frames.
//
// Cameras are listed in the video input category, microphones in the audio input category, crossbars in the
// crossbar category, in the order they were added. A device's path is its id on every media road (the id another
// layer lists it under). Binding a device's moniker makes a new filter for it each time; every filter made from one
// device shares its scripted behaviour and its counters.
//
// Streams: each connected output pin of a running device filter delivers on a thread of its own, paced by the clock
// layer (win/Clock.h, so a manual clock drives it): unit n is due n intervals after Run, its start time is the sum of
// the intervals before it (n x interval at a fixed rate) and its stop time the next start. Video frames hold eight
// colour bars (dshow/TestPattern.h) with the frame number in their first four bytes (raw formats; a numbered camera's
// also in the frame code along their bottom, with the capture time); MJPG frames are
// the bars encoded by FFmpeg; H264 access units (libx264 through FFmpeg) are split over three samples of which only
// the first carries times. Microphones deliver a sine tone in packets of the allocator's buffer size (500 ms of
// sound unless the application suggested another size through IAMBufferNegotiation).
//
// The machine's cameras and microphones are listed after the synthetic devices (dshow/V4l2Cameras.h,
// dshow/ServerMicrophones.h), and the audio renderers play on the machine's default speaker where it has one.
//
// Not provided: tuners, VBI and still pins, capture-to-file.
//
// Threads: every function is safe from any thread. Tests reset the layer between cases with ResetAll().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dshow/MediaType.h"
#include "dshow/PixelFormat.h"

namespace dshow {

class DeviceRecord;
class IBaseFilter;

namespace test {

// One media type of a camera's capture pin with its capability record.
struct VideoTypeSpec {
    PixelFormat format = PixelFormat::YUY2;
    int width = 640;
    int height = 480;  // RGB types are described bottom-up (positive height), as cameras do
    REFERENCE_TIME interval = 333333;
    bool videoInfo2 = false;    // VIDEOINFOHEADER2 block instead of VIDEOINFOHEADER
    bool hasCaps = true;        // reading this index's capability record succeeds
    bool zeroSizeCaps = false;  // the record reports 0 for its sizes
    // The record's ranges; 0 takes the type's own size or interval.
    int minWidth = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int maxHeight = 0;
    int widthStep = 1;
    int heightStep = 1;
    REFERENCE_TIME minInterval = 0;
    REFERENCE_TIME maxInterval = 0;
};

// One media type of an audio capture pin with its capability record.
struct AudioTypeSpec {
    int bitsPerSample = 16;
    bool isFloat = false;
    bool extensible = false;  // WAVEFORMATEXTENSIBLE block (40 bytes) instead of WAVEFORMATEX (18)
    bool waveFormat = true;   // false: the type carries no WaveFormatEx block
    int sampleRate = 48000;
    int channels = 2;
    bool hasCaps = true;
    // The record's ranges; 0 takes the type's own value.
    int minSampleRate = 0;
    int maxSampleRate = 0;
    int sampleRateStep = 1;
    int minChannels = 0;
    int maxChannels = 0;
    int channelStep = 1;
};

struct AudioPinSpec {
    std::vector<AudioTypeSpec> types = {AudioTypeSpec{}};
    bool streamConfig = true;          // the pin answers IAMStreamConfig
    bool capsImplemented = true;       // GetNumberOfCapabilities answers, else E_NOTIMPL
    bool getFormatImplemented = true;  // GetFormat answers, else E_NOTIMPL
    double toneHz = 440.0;
};

// The MPEG transport stream of an encoded capture card: H.264 (libx264) and AAC or AC3 (FFmpeg's encoders) muxed by
// libavformat at these packet ids, one second that repeats, delivered as whole transport packets.
struct TransportStreamSpec {
    uint32_t videoPid = 0x44;
    uint32_t audioPid = 0x45;
    bool ac3 = false;
};

struct CameraSpec {
    std::wstring name;
    std::optional<std::wstring> path;
    std::vector<VideoTypeSpec> types = {VideoTypeSpec{}};  // empty: no video capture pin
    bool numbered = false;  // raw frames carry the frame code (dshow/TestPattern.h) with their number and capture time
    bool streamConfig = true;
    bool capsImplemented = true;
    bool getFormatImplemented = true;
    bool pinPropertySet = true;                          // the capture pin answers IKsPropertySet (category capture)
    std::vector<std::wstring> otherOutputPins;           // output pins of a transport stream ("656", "TS Out")
    std::optional<TransportStreamSpec> transportStream;  // what the first of otherOutputPins streams
    std::optional<REGPINMEDIUM> outputMedium;            // that pin's medium (an encoder filter's input has it)
    std::optional<AudioPinSpec> audio;                   // an audio capture pin on the camera's own filter
    std::optional<REGPINMEDIUM> inputMedium;  // an analog input pin with this medium (a crossbar's output has it)
    bool readableBag = true;                  // the moniker's property bag can be bound
    bool readableName = true;                 // the bag holds "FriendlyName"
    bool bindable = true;                     // the moniker binds to a filter
};

struct MicrophoneSpec {
    std::wstring name;
    std::optional<std::wstring> path;
    AudioPinSpec pin;
    bool readableBag = true;
    bool readableName = true;
    bool bindable = true;
};

struct CrossbarSpec {
    std::wstring name;
    std::optional<std::wstring> path;
    REGPINMEDIUM medium;  // of its video output pin
};

// What happens to the next sample of a stream.
enum class SampleQuirk { kNoTime, kStartOnly, kEmpty };

enum class Stream { kVideo, kAudio };

// A device added by a test.
class DeviceHandle {
public:
    explicit DeviceHandle(std::shared_ptr<DeviceRecord> record);

    // Takes the device off every list; its running filters stop delivering (their threads idle until Stop). A machine's
    // camera that goes away mid-run does the same.
    void Unplug();
    bool Plugged() const;
    // The result of every later Run of the device's filters (kDeviceInUse: held by another program).
    void ScriptRunResult(HRESULT result);
    // The next video frame comes in this format, announced to the downstream pin with QueryAccept and carried by the
    // sample. A change the downstream pin refuses, or whose frames would not fit the connected buffers, is dropped.
    void ChangeFormat(const VideoTypeSpec& type);
    // The next samples of a stream, in order.
    void ScriptSamples(Stream stream, std::vector<SampleQuirk> quirks);
    // What IAMBufferNegotiation::SuggestAllocatorProperties last got on the audio pin.
    std::optional<ALLOCATOR_PROPERTIES> SuggestedAudioBuffer() const;
    // What IAMStreamConfig::SetFormat last accepted on a stream's pin.
    std::optional<MediaType> LastSetFormat(Stream stream) const;
    // Samples delivered on a stream by all of the device's filters.
    uint64_t Delivered(Stream stream) const;

    const std::shared_ptr<DeviceRecord>& Record() const { return record_; }

private:
    std::shared_ptr<DeviceRecord> record_;
};

std::shared_ptr<DeviceHandle> AddCamera(const CameraSpec& spec);
std::shared_ptr<DeviceHandle> AddMicrophone(const MicrophoneSpec& spec);
std::shared_ptr<DeviceHandle> AddCrossbar(const CrossbarSpec& spec);
// A hardware encoder filter of the encoder category that a transport-stream card feeds (the IT9910's): its input pin
// has `inputMedium` (the card's outputMedium) and takes the transport stream, its output passes it on unchanged. It
// answers IKsPropertySet for the vendor's mode property.
struct TsEncoderSpec {
    std::wstring name;
    std::optional<std::wstring> path;
    REGPINMEDIUM inputMedium;
    bool refuseMode = false;  // IKsPropertySet::Set answers E_FAIL
};

class TsEncoderHandle {
public:
    struct State;
    explicit TsEncoderHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // The mode values written through the property, in order (1 on, 0 off).
    std::vector<uint32_t> Modes() const;

private:
    std::shared_ptr<State> state_;
};

std::shared_ptr<TsEncoderHandle> AddTsEncoder(const TsEncoderSpec& spec);

// A capture card with a hardware H.264 encoder (C985, C353). The device (video input category) has the input pins
// "YUV In" and, with `crossbarMedium`, "Analog Video In", and the output "Virtual Video Out" whose medium the encoder's
// input "Virtual Video In" has; the encoder filter (encoder category) has one H264 output. The device takes the
// vendor's encoder records through IKsPropertySet; the encoder encodes each YV12 frame that reaches it (libx264) at the
// recorded frame rate, bitrate, size and key interval and sends its Annex B unit with the frame's times, on the thread
// that delivered the frame.
struct EncoderCardSpec {
    std::wstring deviceName;
    std::optional<std::wstring> devicePath;
    std::wstring encoderName;
    std::optional<std::wstring> encoderPath;
    REGPINMEDIUM encoderMedium;
    std::optional<REGPINMEDIUM> crossbarMedium;
};

class EncoderCardHandle {
public:
    struct State;
    explicit EncoderCardHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // The records written to the device, in order: kind, first value, second value, 0.
    std::vector<std::array<uint32_t, 4>> Records() const;
    // The next `count` frames reaching the encoder give no packet.
    void LoseFrames(int count);
    uint64_t FramesReceived() const;

private:
    std::shared_ptr<State> state_;
};

std::shared_ptr<EncoderCardHandle> AddEncoderCard(const EncoderCardSpec& spec);

// A filter of a camera outside every category (for a class a test puts into the class table).
std::function<ComPtr<IUnknown>()> CameraFactory(const CameraSpec& spec);

// The class table of CoCreateInstance (dshow/ComClasses.h): a class made by `factory`, or no class.
void SetClass(const CLSID& clsid, std::function<ComPtr<IUnknown>()> factory);
void RemoveClass(const CLSID& clsid);

// The audio renderers (CLSID_DSoundRender, CLSID_AudioRender): what every filter of the class received.
struct RendererRecord {
    uint64_t created = 0;
    uint64_t samples = 0;
    uint64_t bytes = 0;
};
RendererRecord Renderer(const CLSID& clsid);

// The video window of a default video renderer (CLSID_VideoRenderer) as last set, with what the renderer received.
struct VideoWindowRecord {
    OAHWND owner = 0;
    long style = 0;
    bool visible = false;
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
    long videoWidth = 0;  // of the connected type; 0 while never connected
    long videoHeight = 0;
    uint64_t frames = 0;
    std::vector<BYTE> lastFrame;
    bool released = false;  // the renderer filter was destroyed
};
// The windows of every video renderer made since the last ResetAll, in order of creation.
std::vector<VideoWindowRecord> VideoWindows();
// Waits (at most 5 s of real time) until the renderer at `index` of VideoWindows has received `frames` frames.
bool WaitForVideoFrames(size_t index, uint64_t frames);

// OleCreatePropertyFrame calls, in order. The target is named by the name its filter has in its graph (empty when
// the first object is no filter or in no graph).
struct PropertyFrameRecord {
    std::wstring target;
    OwnerWindow owner = 0;
    std::wstring caption;
    uint32_t objectCount = 0;
    std::vector<CLSID> pages;
    uint32_t locale = 0;
};
std::vector<PropertyFrameRecord> PropertyFrames();

// Removes every synthetic device, lists the machine's cameras again (a test's V4l2Io goes), restores the class
// table and forgets the records.
void ResetAll();

}  // namespace test
}  // namespace dshow
