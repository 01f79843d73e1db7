// The hardware encoder's graph: attaching the card, its vendor records, and frames in, packets out.
#include "HEncoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CaptureFilter.h"
#include "DShowLog.h"
#include "DeviceWalk.h"
#include "GraphUtil.h"
#include "OutputFilter.h"
#include "dshow/Guids.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/MediaType.h"
#include "dshow/Structs.h"

namespace DShow {

using namespace dshow;

namespace {

constexpr wchar_t kNoNameOrPath[] = L"No video encoder name or path specified";
constexpr wchar_t kEncoderNotFound[] = L"Video encoder '%ls': %ls not found";
constexpr wchar_t kNoEncoderFilter[] = L"Could not get encoder filter";
constexpr wchar_t kSetUpEncoder[] = L"Failed to set up encoder";
constexpr wchar_t kSetUpCrossbar[] = L"Failed to set up crossbar";
constexpr wchar_t kSetAvermedia[] = L"Failed to set Avermedia encoder settings";
constexpr wchar_t kConnectFilters[] = L"Failed to connect encoder filters";
constexpr wchar_t kRunFailed[] = L"Run failed";
constexpr wchar_t kNoEncoderInput[] = L"Could not get encoder input pin";
constexpr wchar_t kNoEncoderOutput[] = L"Could not get encoder output pin";
constexpr wchar_t kNoInputMedium[] = L"Could not get input pin medium";
constexpr wchar_t kNoDeviceByMedium[] = L"Could not get device filter from medium";
constexpr wchar_t kNoYuvPin[] = L"Could not device YUV pin";
constexpr wchar_t kNoYuvType[] = L"Could not get YUV pin media type";
constexpr wchar_t kNoOutputType[] = L"Could not get encoder output pin media type";
constexpr wchar_t kNoAnalogPin[] = L"Failed to get Analog Video In pin";
constexpr wchar_t kNoAnalogMedium[] = L"Failed to get Analog Video In pin medium";
constexpr wchar_t kNoCrossbar[] = L"Failed to get crossbar filter";
constexpr wchar_t kCrossbarToDevice[] = L"Failed to connect crossbar to device";
constexpr wchar_t kNoPropertySet[] = L"Could not get IKsPropertySet for encoder";
constexpr wchar_t kSetFps[] = L"Failed to set Avermedia encoder FPS";
constexpr wchar_t kSetBitrate[] = L"Failed to set Avermedia encoder bitrate";
constexpr wchar_t kSetCurrentRes[] = L"Failed to set Avermedia encoder current res";
constexpr wchar_t kSetRes[] = L"Failed to set Avermedia encoder res";
constexpr wchar_t kSetGop[] = L"Failed to set Avermedia encoder GOP";
constexpr wchar_t kChainNoYuv[] = L"Failed to get YUV In pin";
constexpr wchar_t kChainNoVirtualOut[] = L"Failed to get Virtual Video Out pin";
constexpr wchar_t kChainNoEncoderInput[] = L"Failed to get encoder input pin";
constexpr wchar_t kChainNoEncoderOutput[] = L"Failed to get encoder output pin";
constexpr wchar_t kOutputToDevice[] = L"Failed to connect output to device";
constexpr wchar_t kDeviceToEncoder[] = L"Failed to connect device to encoder";
constexpr wchar_t kEncoderToCapture[] = L"Failed to connect encoder to capture";

// FindPinByName looks these names up on the device and encoder filters, so they have to match what
// the card's drivers call their pins.
constexpr wchar_t kYuvIn[] = L"YUV In";
constexpr wchar_t kAnalogVideoIn[] = L"Analog Video In";
constexpr wchar_t kVirtualVideoOut[] = L"Virtual Video Out";
constexpr wchar_t kVirtualVideoIn[] = L"Virtual Video In";
constexpr wchar_t kDeviceFilterName[] = L"Device Filter";
constexpr wchar_t kEncoderFilterName[] = L"Encoder Filter";
constexpr wchar_t kCrossbarFilterName[] = L"Crossbar Filter";
constexpr wchar_t kC353[] = L"C353";

constexpr GUID kAvermediaSet = GuidOf("1BD55918-BAF5-4781-8D76-E0A0A5E1D2B8");
constexpr DWORD kAvermediaProperty = 0;
constexpr DWORD kBitmapHeaderSize = 40;
constexpr int64_t kUnitsPerSecond = 10'000'000;
// Frames sent without a packet yet: at least this many are kept whatever the key interval.
constexpr size_t kLeastPendingTimes = 2;

bool FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>& pin) {
    return FindPinByName(filter, direction, nullptr, pin);
}

// Describes one 12-bit planar frame: a full-size luma plane plus two quarter-size chroma planes,
// so 1920x1080 gives 2073600 + 1036800 = 3110400 bytes. Both fpsNumerator and fpsDenominator are
// used as divisors here, so neither may be zero.
MediaType MakeYV12MediaType(const EncoderConfig& config) {
    const DWORD sampleSize = static_cast<DWORD>(config.width * config.height + config.width * config.height / 2);
    VIDEOINFOHEADER header;
    header.rcSource = {0, 0, config.width, config.height};
    header.rcTarget = header.rcSource;
    // The 8LL makes the whole product 64-bit. At 1920x1080 and 60000/1001 fps it reaches
    // 1492992000000 before the division brings it down to 1491500499, which fits a DWORD again.
    header.dwBitRate = static_cast<DWORD>(8LL * config.fpsNumerator * sampleSize / config.fpsDenominator);
    // Frame duration in 100-ns units, multiplied before dividing to keep precision: 60000/1001 fps
    // gives 1001 * 10000000 / 60000 = 166833.
    header.AvgTimePerFrame = static_cast<int64_t>(config.fpsDenominator) * kUnitsPerSecond / config.fpsNumerator;
    header.bmiHeader.biSize = kBitmapHeaderSize;
    header.bmiHeader.biWidth = config.width;
    header.bmiHeader.biHeight = config.height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 12;
    header.bmiHeader.biCompression = MakeFourcc("YV12");
    header.bmiHeader.biSizeImage = sampleSize;
    MediaType type;
    AM_MEDIA_TYPE& fixed = type.Mutable();
    fixed.majortype = MEDIATYPE_Video;
    fixed.subtype = MEDIASUBTYPE_YV12;
    fixed.bFixedSizeSamples = 1;
    fixed.lSampleSize = sampleSize;
    type.SetFormat(FORMAT_VideoInfo, reinterpret_cast<const BYTE*>(&header), sizeof(header));
    return type;
}

// The same 16-byte record is passed both as the property's instance data and as its value. The
// first word selects the setting, and the fourth stays zero.
HRESULT SetAvermediaProperty(IKsPropertySet* properties, uint32_t kind, uint32_t first, uint32_t second) {
    uint32_t record[4] = {kind, first, second, 0};
    return properties->Set(kAvermediaSet, kAvermediaProperty, record, sizeof(record), record, sizeof(record));
}

// Writes the records in table order and stops at the first failure, so records written before it
// stay in effect on the device. The failure text travels with each record, which lets the log name
// the setting that was refused.
bool ApplyAvermediaSettings(IBaseFilter* device, const EncoderConfig& config) {
    ComPtr<IKsPropertySet> properties;
    if (FAILED(device->QueryInterface(IKsPropertySet::Iid(), properties.PutVoid())) || !properties) {
        logWarning(kNoPropertySet);
        return false;
    }
    const auto width = static_cast<uint32_t>(config.width);
    const auto height = static_cast<uint32_t>(config.height);
    // The cast drops the fraction, so 60000/1001 goes to the card as 59 and 30/1 as 30.
    const auto fps = static_cast<uint32_t>(static_cast<double>(config.fpsNumerator) / config.fpsDenominator);
    struct Record {
        uint32_t kind, first, second;
        const wchar_t* failure;
    };
    const Record records[] = {
        {0, fps, 0, kSetFps},
        {1, static_cast<uint32_t>(config.bitrate), 0, kSetBitrate},
        {2, width, height, kSetCurrentRes},
        {3, width, height, kSetRes},
        {4, static_cast<uint32_t>(config.keyframeInterval), 0, kSetGop},
    };
    for (const Record& record : records) {
        const HRESULT hr = SetAvermediaProperty(properties.Get(), record.kind, record.first, record.second);
        if (FAILED(hr)) {
            logWarningHR(record.failure, hr);
            return false;
        }
    }
    return true;
}

}  // namespace

// Configure uses graph_ and control_ without testing them, so callers must see Initialized()
// return true before they call it.
HEncoder::HEncoder() { initialized_ = CreateGraphObjects(graph_, builder_, control_); }

HEncoder::~HEncoder() {
    // The sink's callback holds a bare pointer to this object, so a running graph is stopped
    // before the filters are removed and the packet queue and its lock are destroyed.
    if (active_) {
        control_->Stop();
    }
    RemoveAllFilters(graph_.Get());
}

// Each step depends on the one before: AttachEncoder sets device_, which the crossbar, the vendor
// settings and the chain all use. Since encoder_ is set in that first step, HasEncoder() can be
// true even though a later step made this return false; Active() is what tells that the graph
// runs.
bool HEncoder::Configure(const EncoderConfig& config) {
    if (config.name.empty() && config.path.empty()) {
        logWarning(kNoNameOrPath);
        return false;
    }
    ComPtr<IBaseFilter> encoder;
    if (!FindDeviceFilter(KSCATEGORY_ENCODER, config.name.c_str(), config.path.c_str(), encoder)) {
        logWarning(kEncoderNotFound, config.name.c_str(), config.path.c_str());
        return false;
    }
    if (!encoder) {
        logWarning(kNoEncoderFilter);
        return false;
    }
    // Stored before the attach steps because they read config_ rather than the parameter: the
    // frame type needs its size and rate, and the crossbar step its name.
    config_ = config;
    if (!AttachEncoder(encoder.Get())) {
        logWarning(kSetUpEncoder);
        return false;
    }
    if (!AttachCrossbar()) {
        logWarning(kSetUpCrossbar);
        return false;
    }
    // The settings reach the device before its pins are connected and before the graph runs.
    if (!ApplyAvermediaSettings(device_.Get(), config_)) {
        logWarning(kSetAvermedia);
        return false;
    }
    if (!ConnectChain()) {
        logWarning(kConnectFilters);
        return false;
    }
    LogGraphFilters(graph_.Get());
    const HRESULT hr = control_->Run();
    if (FAILED(hr)) {
        logWarningHR(kRunFailed, hr);
        return false;
    }
    // Set only once Run has succeeded. Encode refuses frames until then, and the destructor uses
    // it to decide whether there is a graph to stop.
    active_ = true;
    return true;
}

// Collects the pins, the device and the media types in locals first and touches the members and
// the graph only when all of them were found, so a failed lookup leaves both as they were.
bool HEncoder::AttachEncoder(IBaseFilter* encoder) {
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    if (!FirstPin(encoder, PINDIR_INPUT, input)) {
        logWarning(kNoEncoderInput);
        return false;
    }
    if (!FirstPin(encoder, PINDIR_OUTPUT, output)) {
        logWarning(kNoEncoderOutput);
        return false;
    }
    // The encoder's input pin carries the medium that ties it to its card. Looking up the capture
    // device by that medium, not by name, picks the device that belongs to this encoder.
    REGPINMEDIUM medium;
    if (!ReadPinMedium(input.Get(), medium)) {
        logWarning(kNoInputMedium);
        return false;
    }
    ComPtr<IBaseFilter> device;
    if (!GetFilterByMedium(CLSID_VideoInputDeviceCategory, medium, device)) {
        logWarning(kNoDeviceByMedium);
        return false;
    }
    ComPtr<IPin> yuvPin;
    if (!FindPinByName(device.Get(), PINDIR_INPUT, kYuvIn, yuvPin)) {
        logWarning(kNoYuvPin);
        return false;
    }
    AM_MEDIA_TYPE yuvType;
    if (!FirstPinMediaType(yuvPin.Get(), yuvType)) {
        logWarning(kNoYuvType);
        return false;
    }
    AM_MEDIA_TYPE outputType;
    if (!FirstPinMediaType(output.Get(), outputType)) {
        // The first type is already held at this point and owns memory, so this early return has
        // to free it.
        FreeMediaType(yuvType);
        logWarning(kNoOutputType);
        return false;
    }
    // The sink is told to expect the first type the encoder's output pin lists, and passes each
    // sample to OnPacket.
    CapturePinInfo sinkInfo;
    sinkInfo.callback = [this](IMediaSample* sample) { OnPacket(sample); };
    sinkInfo.expectedMajorType = outputType.majortype;
    sinkInfo.expectedSubtype = outputType.subtype;

    // The source offers this YV12 type, while the YUV pin's own type supplies only the expected
    // GUIDs. The assignment to sourceInfo copies the structure but not the format block behind it,
    // so frameType must stay alive until the OutputFilter constructor has made its own copy.
    const MediaType frameType = MakeYV12MediaType(config_);
    OutputPinInfo sourceInfo;
    sourceInfo.mediaType = frameType.Get();
    sourceInfo.expectedMajorType = yuvType.majortype;
    sourceInfo.expectedSubtype = yuvType.subtype;
    sourceInfo.width = config_.width;
    sourceInfo.height = config_.height;
    // Only GUIDs were taken from the two types, so nothing refers to their memory any more.
    FreeMediaType(yuvType);
    FreeMediaType(outputType);

    encoder_ = ComPtr<IBaseFilter>(encoder);
    device_ = device;
    source_ = ComPtr<OutputFilter>(new OutputFilter(sourceInfo));
    sink_ = ComPtr<CaptureFilter>(new CaptureFilter(sinkInfo));
    // All four filters must be in the graph before ConnectChain runs, because ConnectDirect works
    // only on pins whose filters belong to the graph.
    graph_->AddFilter(source_.Get(), nullptr);
    graph_->AddFilter(device_.Get(), kDeviceFilterName);
    graph_->AddFilter(encoder_.Get(), kEncoderFilterName);
    graph_->AddFilter(sink_.Get(), nullptr);
    return true;
}

bool HEncoder::AttachCrossbar() {
    // A case-sensitive search anywhere in the configured name; the path is not consulted. A match
    // counts as success with no crossbar added.
    if (config_.name.find(kC353) != std::wstring::npos) {
        return true;
    }
    ComPtr<IPin> analog;
    if (!FindPinByName(device_.Get(), PINDIR_INPUT, kAnalogVideoIn, analog)) {
        logWarning(kNoAnalogPin);
        return false;
    }
    REGPINMEDIUM medium;
    if (!ReadPinMedium(analog.Get(), medium)) {
        logWarning(kNoAnalogMedium);
        return false;
    }
    ComPtr<IBaseFilter> crossbar;
    if (!GetFilterByMedium(AM_KSCATEGORY_CROSSBAR, medium, crossbar)) {
        logWarning(kNoCrossbar);
        return false;
    }
    // The graph keeps its own reference to an added filter, so the crossbar lives on after the
    // local pointer goes and needs no member.
    graph_->AddFilter(crossbar.Get(), kCrossbarFilterName);
    if (!ConnectFiltersDirect(graph_.Get(), crossbar.Get(), device_.Get())) {
        logWarning(kCrossbarToDevice);
        return false;
    }
    return true;
}

// Finds all four pins before making the first connection, so a missing pin leaves nothing
// connected. The links are then made in the direction the frames flow: source to device, device to
// encoder, encoder to sink.
bool HEncoder::ConnectChain() {
    ComPtr<IPin> yuvIn;
    ComPtr<IPin> virtualOut;
    ComPtr<IPin> encoderIn;
    ComPtr<IPin> encoderOut;
    if (!FindPinByName(device_.Get(), PINDIR_INPUT, kYuvIn, yuvIn)) {
        logWarning(kChainNoYuv);
        return false;
    }
    if (!FindPinByName(device_.Get(), PINDIR_OUTPUT, kVirtualVideoOut, virtualOut)) {
        logWarning(kChainNoVirtualOut);
        return false;
    }
    if (!FindPinByName(encoder_.Get(), PINDIR_INPUT, kVirtualVideoIn, encoderIn)) {
        logWarning(kChainNoEncoderInput);
        return false;
    }
    if (!FirstPin(encoder_.Get(), PINDIR_OUTPUT, encoderOut)) {
        logWarning(kChainNoEncoderOutput);
        return false;
    }
    // The null media type leaves the choice to the pins; the source pin offers its one fixed type.
    HRESULT hr = graph_->ConnectDirect(source_->Pin(), yuvIn.Get(), nullptr);
    if (FAILED(hr)) {
        logWarningHR(kOutputToDevice, hr);
        return false;
    }
    hr = graph_->ConnectDirect(virtualOut.Get(), encoderIn.Get(), nullptr);
    if (FAILED(hr)) {
        logWarningHR(kDeviceToEncoder, hr);
        return false;
    }
    hr = graph_->ConnectDirect(encoderOut.Get(), sink_->Pin(), nullptr);
    if (FAILED(hr)) {
        logWarningHR(kEncoderToCapture, hr);
        return false;
    }
    return true;
}

// Sends one frame and collects at most one finished packet, without waiting for the card. True
// with newPacket false therefore means that no packet is ready yet, and false means that the graph
// is not running. The packet points into lastPacket_, so its bytes are valid only until a later
// call delivers the next packet.
bool HEncoder::Encode(const uint8_t* const planes[3], const size_t sizes[3], int64_t start, int64_t stop,
                      EncodedPacket& packet, bool& newPacket) {
    newPacket = false;
    if (!active_) {
        return false;
    }
    const uint8_t* framePlanes[OutputPin::kMaxPlanes] = {planes[0], planes[1], planes[2]};
    // The zero after the third size ends the list for SendFrame; a zero among the first three
    // would end it sooner.
    size_t frameSizes[OutputPin::kMaxPlanes] = {sizes[0], sizes[1], sizes[2], 0};
    source_->Pin()->SendFrame(framePlanes, frameSizes, start, stop);
    times_.push_back(start);
    // A key interval of 60 allows 120 pending times, while 0 or 1 gives the minimum of 2. The
    // inner max keeps a negative interval from turning into a huge size_t.
    const size_t bound = std::max(kLeastPendingTimes, 2 * static_cast<size_t>(std::max(config_.keyframeInterval, 0)));
    while (times_.size() > bound) {
        times_.pop_front();
    }
    // Locked only after SendFrame, which may block until a buffer is free; holding the lock across
    // it would make OnPacket wait as well. Only this method touches times_, so that queue needs no
    // lock.
    std::lock_guard lock(lock_);
    if (packets_.empty()) {
        return true;
    }
    lastPacket_ = std::move(packets_.front());
    packets_.pop_front();
    // Never empty here: this call added a time, and trimming leaves at least two when it runs.
    // With frames at 0 and 333333 and the first packet showing up in the second call, that packet
    // gets 0 and 333333 stays for the next one.
    const int64_t time = times_.front();
    times_.pop_front();
    packet.data = lastPacket_.data();
    packet.size = lastPacket_.size();
    packet.pts = packet.dts = time;
    newPacket = true;
    return true;
}

// Copies the bytes, because the sample's buffer goes back to its allocator for reuse. Samples
// without data are skipped, since an empty packet would use up a pending frame time in Encode and
// shift the times of those after it.
void HEncoder::OnPacket(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) {
        return;
    }
    const long size = sample->GetActualDataLength();
    if (size <= 0) {
        return;
    }
    std::lock_guard lock(lock_);
    packets_.emplace_back(data, data + size);
}

}  // namespace DShow
