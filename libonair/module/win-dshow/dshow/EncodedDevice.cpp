// The chain of an encoded capture device.
#include "EncodedDevice.h"

#include <cstring>

#include "DShowLog.h"
#include "DeviceWalk.h"
#include "GraphUtil.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IMPEG2PIDMap.h"
#include "dshow/IMpeg2Demultiplexer.h"

namespace DShow {

using namespace dshow;

namespace {

// Finds, creates and wires the filters around a capture device whose output is already encoded.
// The medium of the device's first input pin selects the crossbar, and that of its first output
// pin selects the encoder. No state is kept here: filters, pins and media types travel through the
// arguments, and the caller must have put the filters into the graph before ConnectEncodedFilters
// runs. CreateDemuxVideoPin and CreateDemuxAudioPin have to come before MapDemuxerPacketIds, which
// finds their pins by name. A step that fails does not undo the steps before it.
constexpr wchar_t kNoInputPin[] = L"Encoded Device: Failed to get input pin";
constexpr wchar_t kNoOutputPin[] = L"Encoded Device: Failed to get output pin";
constexpr wchar_t kNoInputMedium[] = L"Encoded Device: Failed to get input pin medium";
constexpr wchar_t kNoCrossbar[] = L"Encoded Device: Failed to get crossbar filter";
constexpr wchar_t kNoDemuxer[] = L"Encoded Device: Failed to create demuxer";
constexpr wchar_t kCrossbarToDevice[] = L"Encoded Device: Failed to connect crossbar to device";
constexpr wchar_t kDeviceToEncoder[] = L"Encoded Device: Failed to connect device to encoder";
constexpr wchar_t kEncoderToDemuxer[] = L"Encoded Device: Failed to connect encoder to demuxer";
constexpr wchar_t kDeviceToDemuxer[] = L"Encoded Device: Failed to connect device to demuxer";
constexpr wchar_t kNoVideoPin[] = L"Encoded Device: Could not get video pin from demuxer";
constexpr wchar_t kNoAudioPin[] = L"Encoded Device: Could not get audio pin from demuxer";
constexpr wchar_t kMapVideo[] = L"Encoded Device: Failed to map demuxer video pin packet ID";
constexpr wchar_t kMapAudio[] = L"Encoded Device: Failed to map demuxer audio pin packet ID";
constexpr wchar_t kVideoNoDemux[] = L"CreateDemuxVideoPin: Failed to get IMpeg2Demultiplexer from filter";
constexpr wchar_t kVideoBadFormat[] = L"CreateDemuxVideoPin: Invalid video format";
constexpr wchar_t kVideoPinFailed[] = L"CreateDemuxVideoPin: Failed to create video pin on demuxer";
constexpr wchar_t kAudioNoDemux[] = L"CreateDemuxAudioPin: Failed to get IMpeg2Demultiplexer from filter";
constexpr wchar_t kAudioBadFormat[] = L"CreateDemuxAudioPin: Invalid audio format";
constexpr wchar_t kAudioPinFailed[] = L"CreateDemuxAudioPin: Failed to create audio pin on demuxer";
// These names link creation and mapping: the pins are created under them and later found by an
// exact, case-sensitive comparison, so both sides must use the same constant.
constexpr wchar_t kDemuxVideoPin[] = L"Demuxer Video Pin";
constexpr wchar_t kDemuxAudioPin[] = L"Demuxer Audio Pin";

// The first field of each subtype equals the wave format tag below it, for example 00002000 and
// 0x2000 for AC3. AudioTag hands them out in pairs, so a new format needs both.
constexpr GUID MEDIASUBTYPE_AAC = GuidOf("000000FF-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIASUBTYPE_AC3 = GuidOf("00002000-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIASUBTYPE_MPEGAudio = GuidOf("00000050-0000-0010-8000-00AA00389B71");
constexpr uint16_t kTagAac = 0x00FF;
constexpr uint16_t kTagAc3 = 0x2000;
constexpr uint16_t kTagMpegAudio = 0x0050;
// Size in bytes of a plain BITMAPINFOHEADER, without palette or extra codec data behind it.
constexpr DWORD kBitmapHeaderSize = 40;

// The first pin of a direction.
bool FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>& pin) {
    // A null name matches any pin, so the first pin of the direction in the filter's own
    // enumeration order wins.
    return FindPinByName(filter, direction, nullptr, pin);
}

// Answers the wave tag and sets the matching subtype. For an unsupported format it answers 0 and
// leaves the subtype as it was; CreateDemuxAudioPin takes the 0 as its sign to refuse.
uint16_t AudioTag(AudioFormat format, GUID& subtype) {
    switch (format) {
        case AudioFormat::AAC:
            subtype = MEDIASUBTYPE_AAC;
            return kTagAac;
        case AudioFormat::AC3:
            subtype = MEDIASUBTYPE_AC3;
            return kTagAc3;
        case AudioFormat::MPEGAudio:
            subtype = MEDIASUBTYPE_MPEGAudio;
            return kTagMpegAudio;
        default:
            return 0;
    }
}

// Replaces the type's format block by `size` bytes of `block`.
template <class Block>
void SetFormatBlock(AM_MEDIA_TYPE& type, const GUID& formatType, const Block& block) {
    // Releases the block the type already holds, so the type must be initialised before it gets
    // here. The major type and subtype are left for the caller to set.
    FreeMediaType(type);
    type.formattype = formatType;
    type.cbFormat = sizeof(Block);
    // Format blocks belong to the COM task allocator, because whoever frees the media type later
    // uses CoTaskMemFree.
    type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(Block)));
    if (type.pbFormat == nullptr) {
        // Keeps length and pointer consistent when memory runs out. The failure is not reported to
        // the caller.
        type.cbFormat = 0;
        return;
    }
    std::memcpy(type.pbFormat, &block, sizeof(Block));
}

}  // namespace

// Needs a device with at least one input and one output pin, and a usable medium on the input. The
// results are filled one after the other, so a false answer can leave the crossbar or the encoder
// already set.
bool CreateEncodedDeviceFilters(IBaseFilter* device, ComPtr<IBaseFilter>& crossbar, ComPtr<IBaseFilter>& encoder,
                                ComPtr<IBaseFilter>& demuxer) {
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    if (!FirstPin(device, PINDIR_INPUT, input)) {
        logWarning(kNoInputPin);
        return false;
    }
    if (!FirstPin(device, PINDIR_OUTPUT, output)) {
        logWarning(kNoOutputPin);
        return false;
    }
    REGPINMEDIUM inputMedium;
    if (!ReadPinMedium(input.Get(), inputMedium)) {
        logWarning(kNoInputMedium);
        return false;
    }
    REGPINMEDIUM outputMedium;
    // A missing output medium is remembered and not treated as an error: such a device is wired
    // straight to the demultiplexer.
    const bool hasOutputMedium = ReadPinMedium(output.Get(), outputMedium);
    if (!GetFilterByMedium(AM_KSCATEGORY_CROSSBAR, inputMedium, crossbar)) {
        logWarning(kNoCrossbar);
        return false;
    }
    if (hasOutputMedium) {
        // The result is dropped on purpose of the chain's shape: when no filter matches, the
        // encoder pointer is passed on as null and ConnectEncodedFilters takes its shorter route.
        GetFilterByMedium(KSCATEGORY_ENCODER, outputMedium, encoder);
    }
    const HRESULT hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(),
                                        demuxer.PutVoid());
    if (FAILED(hr)) {
        logWarningHR(kNoDemuxer, hr);
        return false;
    }
    return true;
}

// Links the chain from upstream to downstream. Each link counts as made once at least one pair of
// pins connects. When a later link fails, the earlier ones stay connected and the caller has to
// tear the graph down.
bool ConnectEncodedFilters(IGraphBuilder* graph, IBaseFilter* device, IBaseFilter* crossbar, IBaseFilter* encoder,
                           IBaseFilter* demuxer) {
    if (!ConnectFiltersDirect(graph, crossbar, device)) {
        logWarning(kCrossbarToDevice);
        return false;
    }
    if (encoder != nullptr) {
        if (!ConnectFiltersDirect(graph, device, encoder)) {
            logWarning(kDeviceToEncoder);
            return false;
        }
        if (!ConnectFiltersDirect(graph, encoder, demuxer)) {
            logWarning(kEncoderToDemuxer);
            return false;
        }
        return true;
    }
    if (!ConnectFiltersDirect(graph, device, demuxer)) {
        logWarning(kDeviceToDemuxer);
        return false;
    }
    return true;
}

HRESULT MapPinPacketId(IPin* pin, uint32_t packetId) {
    ComPtr<IMPEG2PIDMap> map;
    if (FAILED(pin->QueryInterface(IMPEG2PIDMap::Iid(), map.PutVoid())) || !map) {
        return E_NOINTERFACE;
    }
    // MapPID reads an array of ULONG ids; this local serves as an array of one, matching the count
    // of 1.
    ULONG pid = packetId;
    // As an elementary stream the pin delivers the payload of the packets, not whole transport
    // packets.
    return map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
}

// Both pins are looked up before either is mapped, so a missing audio pin leaves the video pin
// unmapped. If only the audio mapping fails, the video mapping remains.
bool MapDemuxerPacketIds(IBaseFilter* demuxer, uint32_t videoPacketId, uint32_t audioPacketId) {
    ComPtr<IPin> video;
    ComPtr<IPin> audio;
    if (!FindPinByName(demuxer, PINDIR_OUTPUT, kDemuxVideoPin, video)) {
        logWarning(kNoVideoPin);
        return false;
    }
    if (!FindPinByName(demuxer, PINDIR_OUTPUT, kDemuxAudioPin, audio)) {
        logWarning(kNoAudioPin);
        return false;
    }
    HRESULT hr = MapPinPacketId(video.Get(), videoPacketId);
    if (FAILED(hr)) {
        logWarningHR(kMapVideo, hr);
        return false;
    }
    hr = MapPinPacketId(audio.Get(), audioPacketId);
    if (FAILED(hr)) {
        logWarningHR(kMapAudio, hr);
        return false;
    }
    return true;
}

// The type is both input and result: its old format block is replaced, and the new one stays with
// the caller, who must free it.
bool CreateDemuxVideoPin(IBaseFilter* demuxer, AM_MEDIA_TYPE& type, int32_t width, int32_t height,
                         int64_t frameInterval, VideoFormat format) {
    ComPtr<IMpeg2Demultiplexer> demux;
    if (FAILED(demuxer->QueryInterface(IMpeg2Demultiplexer::Iid(), demux.PutVoid())) || !demux) {
        logWarning(kVideoNoDemux);
        return false;
    }
    VIDEOINFOHEADER info;
    info.rcSource = RECT{0, 0, width, height};
    info.AvgTimePerFrame = frameInterval;
    info.bmiHeader.biSize = kBitmapHeaderSize;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biCompression = format == VideoFormat::H264 ? MakeFourcc("H264") : 0;
    // From here on the type holds the new block, on the failing paths below as well.
    SetFormatBlock(type, FORMAT_VideoInfo, info);
    if (format != VideoFormat::H264) {
        logWarning(kVideoBadFormat);
        return false;
    }
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_H264;
    // Compressed frames differ in size, and most depend on earlier frames; these two flags tell
    // that to the downstream filter.
    type.bFixedSizeSamples = false;
    type.bTemporalCompression = true;
    ComPtr<IPin> pin;
    // The pin reference received here is released on return; the demultiplexer keeps the pin, and
    // MapDemuxerPacketIds fetches it again by name.
    const HRESULT hr = demux->CreateOutputPin(&type, kDemuxVideoPin, pin.Put());
    if (FAILED(hr)) {
        logWarningHR(kVideoPinFailed, hr);
        return false;
    }
    return true;
}

// Works like CreateDemuxVideoPin with a wave format block, including the caller's duty to free the
// type's block after a false answer.
bool CreateDemuxAudioPin(IBaseFilter* demuxer, AM_MEDIA_TYPE& type, uint32_t sampleRate, uint16_t bitsPerSample,
                         uint16_t channels, AudioFormat format) {
    ComPtr<IMpeg2Demultiplexer> demux;
    if (FAILED(demuxer->QueryInterface(IMpeg2Demultiplexer::Iid(), demux.PutVoid())) || !demux) {
        logWarning(kAudioNoDemux);
        return false;
    }
    GUID subtype = GUID_NULL;
    WAVEFORMATEX wave;
    // Fills the subtype as a side effect, so this must run before the subtype is copied into the
    // type. AAC gives tag 0x00FF, while an unsupported format gives 0 and is refused below.
    wave.wFormatTag = AudioTag(format, subtype);
    wave.nChannels = channels;
    wave.nSamplesPerSec = sampleRate;
    wave.wBitsPerSample = bitsPerSample;
    SetFormatBlock(type, FORMAT_WaveFormatEx, wave);
    if (wave.wFormatTag == 0) {
        logWarning(kAudioBadFormat);
        return false;
    }
    type.majortype = MEDIATYPE_Audio;
    type.subtype = subtype;
    type.bFixedSizeSamples = false;
    type.bTemporalCompression = true;
    ComPtr<IPin> pin;
    const HRESULT hr = demux->CreateOutputPin(&type, kDemuxAudioPin, pin.Put());
    if (FAILED(hr)) {
        logWarningHR(kAudioPinFailed, hr);
        return false;
    }
    return true;
}

}  // namespace DShow
