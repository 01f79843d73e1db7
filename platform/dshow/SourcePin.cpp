// Output pins of the stand-in's filters: connection, allocator agreement, stream configuration and streaming.
#include "SourcePin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dshow/DeviceRecord.h"
#include "dshow/FilterBase.h"
#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/MediaTypeEnum.h"
#include "dshow/MemAllocator.h"
#include "dshow/PixelFormat.h"

namespace dshow {

namespace {

// Connects an output pin, agrees on buffers and pushes samples downstream. Connect picks candidate
// types and TryConnect offers each to the input pin, then DecideAllocator settles the buffers.
// Samples leave by two roads that meet in DeliverTo: StreamLoop on the pin's own thread, fed by
// the producer, and Deliver, called from outside or through Forward. The mutex guards the
// connection, the types, the chosen format and the stop flag, and is released before calls into
// the other pin. For a run, Prepare comes first, then Activate and StartStreaming; StopStreaming
// undoes them.
constexpr LONG kDefaultBuffers = 4;
constexpr LONG kDefaultAudioBufferMs = 500;

// A complete type is matched as it stands; with any of these left at GUID_NULL, Connect treats it
// as a filter over the offered types.
bool Complete(const AM_MEDIA_TYPE& type) {
    return type.majortype != GUID_NULL && type.subtype != GUID_NULL && type.formattype != GUID_NULL;
}

// Whether a partial type (GUID_NULL fields match anything) admits `offered`.
bool PartialAdmits(const AM_MEDIA_TYPE* partial, const AM_MEDIA_TYPE& offered) {
    if (partial == nullptr) {
        return true;
    }
    return (partial->majortype == GUID_NULL || partial->majortype == offered.majortype) &&
           (partial->subtype == GUID_NULL || partial->subtype == offered.subtype);
}

bool InRange(LONGLONG value, LONGLONG low, LONGLONG high, LONGLONG step) {
    if (value < low || value > high) {
        return false;
    }
    // Steps count from low, not from zero: with low 160 and step 16, 176 passes and 170 does not.
    // A step of 1 or less admits the whole range.
    return step <= 1 || (value - low) % step == 0;
}

// Tests size and frame interval against the caps record, or against the offered type's own values
// when there is none. The caller has already compared the GUIDs.
bool VideoMatches(const MediaType& offered, const std::optional<std::vector<BYTE>>& caps, const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* own = BitmapHeaderOfType(offered.Get());
    const BITMAPINFOHEADER* asked = BitmapHeaderOfType(type);
    if (own == nullptr || asked == nullptr) {
        return false;
    }
    const LONG width = asked->biWidth;
    // A negative height marks a top-down bitmap; only the number of rows counts here.
    const LONG height = asked->biHeight < 0 ? -asked->biHeight : asked->biHeight;
    const REFERENCE_TIME interval = FrameIntervalOfType(type);
    // Without caps each range is a single point, so only the offered size and interval match.
    LONG minW = own->biWidth, maxW = own->biWidth, minH = std::abs(own->biHeight), maxH = minH, stepX = 1, stepY = 1;
    REFERENCE_TIME minI = FrameIntervalOfType(offered.Get()), maxI = minI;
    if (caps && caps->size() >= sizeof(VIDEO_STREAM_CONFIG_CAPS)) {
        VIDEO_STREAM_CONFIG_CAPS record;
        // Copied out because the caps are kept as plain bytes, with no promise of the record's
        // alignment.
        std::memcpy(&record, caps->data(), sizeof(record));
        // If any of the four sizes is zero, the offered size stays the only one allowed, while the
        // intervals below still come from the record.
        if (record.MinOutputSize.cx != 0 && record.MinOutputSize.cy != 0 && record.MaxOutputSize.cx != 0 &&
            record.MaxOutputSize.cy != 0) {
            minW = record.MinOutputSize.cx;
            maxW = record.MaxOutputSize.cx;
            minH = record.MinOutputSize.cy;
            maxH = record.MaxOutputSize.cy;
            stepX = std::max(record.OutputGranularityX, 1);
            stepY = std::max(record.OutputGranularityY, 1);
        }
        minI = record.MinFrameInterval;
        maxI = record.MaxFrameInterval;
    }
    // An interval of 0 leaves the frame rate open and passes.
    return InRange(width, minW, maxW, stepX) && InRange(height, minH, maxH, stepY) &&
           (interval == 0 || InRange(interval, minI, maxI, 1));
}

// Sample width has no range and must equal the offered one; channels and rate may vary within the
// caps record, or must equal the offered values when there is none.
bool AudioMatches(const MediaType& offered, const std::optional<std::vector<BYTE>>& caps, const AM_MEDIA_TYPE& type) {
    const WAVEFORMATEX* own = WaveFormatOfType(offered.Get());
    const WAVEFORMATEX* asked = WaveFormatOfType(type);
    if (own == nullptr || asked == nullptr || own->wBitsPerSample != asked->wBitsPerSample) {
        return false;
    }
    LONG minC = own->nChannels, maxC = own->nChannels, stepC = 1;
    LONG minR = static_cast<LONG>(own->nSamplesPerSec), maxR = minR, stepR = 1;
    if (caps && caps->size() >= sizeof(AUDIO_STREAM_CONFIG_CAPS)) {
        AUDIO_STREAM_CONFIG_CAPS record;
        std::memcpy(&record, caps->data(), sizeof(record));
        minC = static_cast<LONG>(record.MinimumChannels);
        maxC = static_cast<LONG>(record.MaximumChannels);
        stepC = std::max<LONG>(static_cast<LONG>(record.ChannelsGranularity), 1);
        minR = static_cast<LONG>(record.MinimumSampleFrequency);
        maxR = static_cast<LONG>(record.MaximumSampleFrequency);
        stepR = std::max<LONG>(static_cast<LONG>(record.SampleFrequencyGranularity), 1);
    }
    // The block size must agree with the other fields: 2 channels of 16 bits need 2 * 16 / 8 = 4.
    return InRange(asked->nChannels, minC, maxC, stepC) && InRange(asked->nSamplesPerSec, minR, maxR, stepR) &&
           asked->nBlockAlign == asked->nChannels * asked->wBitsPerSample / 8;
}

}  // namespace

SourcePin::SourcePin(FilterBase* filter, SourcePinSpec spec, std::unique_ptr<StreamProducer> producer,
                     std::shared_ptr<DeviceRecord> record)
    : PinBase(PinIdentity{filter->AsFilter(), PINDIR_OUTPUT, spec.name, spec.name}, filter->AsFilter()),
      filter_(filter),
      producer_(std::move(producer)),
      record_(std::move(record)),
      spec_(std::move(spec)) {}

// Joins the thread, which runs on this object; destroying a std::thread that is still joinable
// would terminate the process.
SourcePin::~SourcePin() { StopStreaming(); }

// Hides the interfaces the spec does not switch on, so a caller sees only what this pin has. Get
// relies on this: it reads the category without a test, since IKsPropertySet is refused when there
// is none.
void* SourcePin::InterfaceFor(const IID& iid) {
    if ((iid == IAMStreamConfig::Iid() && !spec_.streamConfig) || (iid == IKsPropertySet::Iid() && !spec_.category) ||
        (iid == IKsPin::Iid() && !spec_.ksPin) || (iid == IAMBufferNegotiation::Iid() && !spec_.bufferNegotiation)) {
        return nullptr;
    }
    return ComPart::InterfaceFor(iid);
}

// Returns the index of the first offered type that admits this one, or -1. Callers hold the mutex,
// because SetTypes may replace the list.
int SourcePin::Match(const AM_MEDIA_TYPE& type) const {
    for (size_t i = 0; i < spec_.types.size(); ++i) {
        const AM_MEDIA_TYPE& offered = spec_.types[i].Get();
        if (offered.majortype != type.majortype || offered.subtype != type.subtype ||
            offered.formattype != type.formattype) {
            continue;
        }
        // The caps list may be shorter than the type list, and is empty after SetTypes; a type
        // without a record is matched by its own values.
        const auto& caps = i < spec_.caps.size() && spec_.capsImplemented ? spec_.caps[i] : std::nullopt;
        // A type with neither a bitmap nor a wave header matches on its GUIDs alone.
        bool matches = true;
        if (BitmapHeaderOfType(offered) != nullptr) {
            matches = VideoMatches(spec_.types[i], caps, type);
        } else if (WaveFormatOfType(offered) != nullptr) {
            matches = AudioMatches(spec_.types[i], caps, type);
        }
        if (matches) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

HRESULT SourcePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) {
        return E_POINTER;
    }
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    // Candidates are copied under the lock and tried after it is released, because TryConnect
    // calls into the other pin and takes the mutex again.
    std::vector<MediaType> candidates;
    {
        std::lock_guard lock(mutex_);
        if (peer_) {
            return VFW_E_ALREADY_CONNECTED;
        }
        // A complete type is the only candidate and must match an offer. Otherwise a format chosen
        // through SetFormat is the only one, if the partial type admits it; failing that, the
        // offered types are tried in their order.
        if (type != nullptr && Complete(*type)) {
            if (Match(*type) < 0) {
                return VFW_E_TYPE_NOT_ACCEPTED;
            }
            candidates.emplace_back(*type);
        } else if (format_) {
            if (PartialAdmits(type, format_->Get())) {
                candidates.push_back(*format_);
            }
        } else {
            for (const MediaType& offered : spec_.types) {
                if (PartialAdmits(type, offered.Get())) {
                    candidates.push_back(offered);
                }
            }
        }
    }
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const MediaType& candidate : candidates) {
        last = TryConnect(receivePin, candidate);
        if (SUCCEEDED(last)) {
            return S_OK;
        }
    }
    // With one candidate the caller learns why it failed; with several, or none, the general code
    // is returned.
    return candidates.size() == 1 ? last : VFW_E_NO_ACCEPTABLE_TYPES;
}

// Makes the connection in steps: the input pin accepts the type, it must offer IMemInputPin, and
// buffers are agreed. This pin records its peer only after all three, so a failed attempt leaves
// it unconnected and the next candidate can be tried.
HRESULT SourcePin::TryConnect(IPin* receivePin, const MediaType& type) {
    HRESULT hr = receivePin->ReceiveConnection(this, &type.Get());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMemInputPin> input;
    if (FAILED(receivePin->QueryInterface(IMemInputPin::Iid(), input.PutVoid()))) {
        // The input pin already counts itself connected, so it is told to let go; otherwise it
        // would refuse the next candidate.
        receivePin->Disconnect();
        return E_NOINTERFACE;
    }
    hr = DecideAllocator(input.Get(), type);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        return hr;
    }
    std::lock_guard lock(mutex_);
    peer_ = ComPtr<IPin>(receivePin);
    input_ = std::move(input);
    type_ = type;
    return S_OK;
}

// Gives the size of one video frame or about half a second of sound, and at least 1 for other
// types.
long SourcePin::DefaultBufferBytes(const MediaType& type) const {
    if (const BITMAPINFOHEADER* header = BitmapHeaderOfType(type.Get())) {
        if (auto format = PixelFormatOfSubtype(type.Get().subtype)) {
            return static_cast<long>(FrameBytes(*format, header->biWidth, header->biHeight));
        }
        return static_cast<long>(std::max<DWORD>(header->biSizeImage, 1));
    }
    if (const WAVEFORMATEX* wave = WaveFormatOfType(type.Get())) {
        const long align = std::max<long>(wave->nBlockAlign, 1);
        const long bytes = static_cast<long>(wave->nAvgBytesPerSec) * kDefaultAudioBufferMs / 1000;
        // Cut to whole sample blocks, and never below one: 11025 Hz mono at 16 bits gives 22050 *
        // 500 / 1000 = 11025 bytes, cut to 11024.
        return std::max(bytes / align * align, align);
    }
    return 1;
}

// Uses the input pin's allocator if it has one, else a new one, and merges the application's
// suggestion with the input pin's needs. Only a result that both the allocator and the input pin
// accept is stored.
HRESULT SourcePin::DecideAllocator(IMemInputPin* input, const MediaType& type) {
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input->GetAllocator(allocator.Put()))) {
        allocator = MakeCom<MemAllocator>();
    }
    ALLOCATOR_PROPERTIES needed;
    if (FAILED(input->GetAllocatorRequirements(&needed))) {
        // An input pin that states no requirements counts as asking for zeros, so the defaults
        // below decide.
        needed = ALLOCATOR_PROPERTIES{};
    }
    std::optional<ALLOCATOR_PROPERTIES> suggested;
    {
        std::lock_guard lock(mutex_);
        suggested = suggested_;
    }
    const long frame = DefaultBufferBytes(type);
    ALLOCATOR_PROPERTIES request;
    // A positive suggestion wins outright, even below the default: a suggested 2 gives 2 buffers.
    // Without one, the input pin's need counts from 4 upward: 1 becomes 4 and 6 stays 6.
    request.cBuffers =
        suggested && suggested->cBuffers > 0 ? suggested->cBuffers : std::max(needed.cBuffers, kDefaultBuffers);
    request.cbBuffer =
        suggested && suggested->cbBuffer > 0 ? suggested->cbBuffer : std::max<LONG>(needed.cbBuffer, frame);
    // The spec's size is a floor even under a suggestion.
    request.cbBuffer = std::max<LONG>(request.cbBuffer, spec_.bufferBytes);
    if (BitmapHeaderOfType(type.Get()) != nullptr) {
        // A video buffer must hold a whole frame, so a smaller suggestion is raised. Sound may go
        // smaller, and the buffer size then sets the packet length in ServerAudioProducer::Begin.
        request.cbBuffer = std::max<LONG>(request.cbBuffer, frame);
    }
    request.cbAlign = suggested && suggested->cbAlign > 0 ? suggested->cbAlign : std::max<LONG>(needed.cbAlign, 1);
    request.cbPrefix = std::max<LONG>(needed.cbPrefix, 0);
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // The input pin hears of the allocator only after its properties are set.
    hr = input->NotifyAllocator(allocator.Get(), 0);
    if (FAILED(hr)) {
        return hr;
    }
    std::lock_guard lock(mutex_);
    allocator_ = std::move(allocator);
    // The granted values are kept, not the requested ones; StreamLoop hands this buffer size to
    // the producer.
    actual_ = actual;
    return S_OK;
}

HRESULT SourcePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT SourcePin::Disconnect() {
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    // The references move into these locals, so that decommitting and releasing happen with the
    // mutex free. The format chosen through SetFormat stays for the next connection.
    ComPtr<IMemAllocator> allocator;
    ComPtr<IPin> peer;
    ComPtr<IMemInputPin> input;
    {
        std::lock_guard lock(mutex_);
        if (!peer_) {
            return S_FALSE;
        }
        allocator = std::move(allocator_);
        peer = std::move(peer_);
        input = std::move(input_);
        type_ = MediaType();
    }
    if (allocator) {
        allocator->Decommit();
    }
    return S_OK;
}

HRESULT SourcePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    return Match(*type) >= 0 ? S_OK : S_FALSE;
}

HRESULT SourcePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *types = MakeCom<MediaTypeEnum>(spec_.types).Detach();
    return S_OK;
}

// These three calls travel downstream and are meant for input pins.
HRESULT SourcePin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SourcePin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SourcePin::EndFlush() { return E_UNEXPECTED; }

HRESULT SourcePin::SetFormat(AM_MEDIA_TYPE* type) {
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    std::lock_guard lock(mutex_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    // Null withdraws the chosen format, so Connect goes back to the whole list of offers.
    if (type == nullptr) {
        format_.reset();
        return S_OK;
    }
    if (Match(*type) < 0) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    format_.emplace(*type);
    if (record_ && spec_.stream) {
        record_->NoteSetFormat(*spec_.stream, *format_);
    }
    return S_OK;
}

HRESULT SourcePin::GetFormat(AM_MEDIA_TYPE** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    *type = nullptr;
    if (!spec_.getFormatImplemented) {
        return E_NOTIMPL;
    }
    std::lock_guard lock(mutex_);
    // The chosen format comes first, then the connected type, then the first offer.
    const MediaType* current = format_ ? &*format_ : !type_.Empty() ? &type_ : nullptr;
    if (current == nullptr && !spec_.types.empty()) {
        current = &spec_.types.front();
    }
    if (current == nullptr) {
        return E_FAIL;
    }
    *type = current->NewTaskCopy();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SourcePin::GetNumberOfCapabilities(int* count, int* size) {
    if (count == nullptr || size == nullptr) {
        return E_POINTER;
    }
    if (!spec_.capsImplemented) {
        return E_NOTIMPL;
    }
    std::lock_guard lock(mutex_);
    *count = static_cast<int>(spec_.types.size());
    *size = static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    // One size is reported for the whole list, judged by the first type.
    if (!spec_.types.empty() && spec_.types.front().Get().majortype == MEDIATYPE_Audio) {
        *size = static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS));
    }
    return S_OK;
}

// The caller's caps buffer must have the size GetNumberOfCapabilities reports, as no length is
// passed in. An index past the end answers S_FALSE, which lets callers loop until then; a type
// without a record answers E_FAIL.
HRESULT SourcePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
    if (type == nullptr || caps == nullptr) {
        return E_POINTER;
    }
    *type = nullptr;
    if (!spec_.capsImplemented) {
        return E_NOTIMPL;
    }
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= spec_.types.size()) {
        return S_FALSE;
    }
    const auto& record = static_cast<size_t>(index) < spec_.caps.size() ? spec_.caps[index] : std::nullopt;
    if (!record) {
        return E_FAIL;
    }
    std::memcpy(caps, record->data(), record->size());
    *type = spec_.types[index].NewTaskCopy();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SourcePin::Set(const GUID& set, DWORD, void*, DWORD, void*, DWORD) {
    // The category can be read but not set, so the known property set gets a different refusal
    // from an unknown one.
    return set == AMPROPSETID_Pin ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

HRESULT SourcePin::Get(const GUID& set, DWORD id, void*, DWORD, void* data, DWORD dataSize, DWORD* returned) {
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (data == nullptr || dataSize < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    std::memcpy(data, &*spec_.category, sizeof(GUID));
    if (returned != nullptr) {
        *returned = sizeof(GUID);
    }
    return S_OK;
}

HRESULT SourcePin::QuerySupported(const GUID& set, DWORD id, DWORD* support) {
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (support != nullptr) {
        *support = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}

HRESULT SourcePin::KsQueryMediums(KSMULTIPLE_ITEM** mediums) { return QueryMediumsBlock(spec_.mediums, mediums); }

HRESULT SourcePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    // Refused once connected, because the suggestion is read only while the connection is being
    // made.
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    suggested_ = *properties;
    if (record_) {
        record_->NoteSuggested(*properties);
    }
    return S_OK;
}

HRESULT SourcePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (!peer_) {
        return VFW_E_NOT_CONNECTED;
    }
    *properties = actual_;
    return S_OK;
}

void SourcePin::SetTypes(std::vector<MediaType> types) {
    std::lock_guard lock(mutex_);
    spec_.types = std::move(types);
    // Caps are paired with types by index, so the old ones would describe the wrong types; the
    // chosen format goes too, as the new list may not offer it.
    spec_.caps.clear();
    format_.reset();
}

// Copies the sample into a buffer of this pin's own allocator and delivers that. S_OK is returned
// whatever happens downstream, so an unconnected output does not stop the sender.
HRESULT SourcePin::Forward(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length <= 0) return S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const auto write = [&](BYTE* buffer, long capacity) -> long {
        // A negative length makes DeliverTo drop the sample instead of cutting it.
        if (capacity < length) return -1;
        std::memcpy(buffer, data, static_cast<size_t>(length));
        return length;
    };
    // GetTime can succeed with a start time alone, using a success code other than S_OK; the stop
    // time is passed on only for S_OK.
    Deliver(write, SUCCEEDED(timed) ? &start : nullptr, timed == S_OK ? &stop : nullptr, nullptr);
    return S_OK;
}

MediaType SourcePin::Connected() const {
    std::lock_guard lock(mutex_);
    return type_;
}

HRESULT SourcePin::Activate() {
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard lock(mutex_);
        allocator = allocator_;
        stopping_ = false;
    }
    // Buffers must be committed before the first delivery, since GetBuffer fails on a decommitted
    // allocator.
    return allocator ? allocator->Commit() : S_OK;
}

// Does nothing without a producer or a connection, or when the thread already runs. The current
// clock reading becomes time zero of the stream.
void SourcePin::StartStreaming() {
    std::lock_guard lock(mutex_);
    if (!producer_ || !peer_ || thread_.joinable()) {
        return;
    }
    stopping_ = false;
    thread_ = std::thread(&SourcePin::StreamLoop, this, win::NowMs());
}

// Ends the thread wherever it may be waiting: the flag and wake_ cover the timed waits, Interrupt
// covers the producer's Await, and Decommit frees a wait for a buffer. Calling it again, or with
// no thread started, finds nothing to join.
void SourcePin::StopStreaming() {
    ComPtr<IMemAllocator> allocator;
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        allocator = allocator_;
        // Taken out under the lock but joined after it, because the loop needs the mutex to see
        // the stop flag.
        thread = std::move(thread_);
    }
    wake_.NotifyAll();
    if (producer_) {
        producer_->Interrupt();
    }
    if (allocator) {
        allocator->Decommit();
    }
    if (thread.joinable()) {
        thread.join();
    }
    if (producer_) {
        // Only after the join, as the loop uses the producer until it returns.
        producer_->End();
    }
}

// Readies the producer for the connected type and passes on its failure. It has to come before
// StartStreaming, because a running thread makes it do nothing; without a producer or connection
// there is nothing to prepare and it answers S_OK.
HRESULT SourcePin::Prepare() {
    MediaType type;
    {
        std::lock_guard lock(mutex_);
        if (!producer_ || !peer_ || thread_.joinable()) {
            return S_OK;
        }
        type = type_;
    }
    return producer_->Prepare(type.Get());
}

// Takes back Prepare when the stream was not started; with a running thread the producer is still
// in use, and StopStreaming ends it.
void SourcePin::Unprepare() {
    std::lock_guard lock(mutex_);
    if (producer_ && !thread_.joinable()) {
        producer_->End();
    }
}

HRESULT SourcePin::Deliver(const Writer& write, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                           const MediaType* newType) {
    // Own references keep the input pin and allocator alive during delivery, which runs without
    // the lock.
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard lock(mutex_);
        input = input_;
        allocator = allocator_;
    }
    if (!input || !allocator) {
        return VFW_E_NOT_CONNECTED;
    }
    return DeliverTo(input.Get(), allocator.Get(), write, start, stop, newType, true);
}

// Gets a buffer, lets the writer fill it, stamps it and hands it to the input pin. Null times
// leave the sample without them, and a type is attached only when one is given.
HRESULT SourcePin::DeliverTo(IMemInputPin* input, IMemAllocator* allocator, const Writer& write,
                             const REFERENCE_TIME* start, const REFERENCE_TIME* stop, const MediaType* newType,
                             bool syncPoint) {
    IMediaSample* raw = nullptr;
    // May wait until a buffer is free; decommitting the allocator ends the wait with an error.
    HRESULT hr = allocator->GetBuffer(&raw, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // GetBuffer has already counted a reference for the caller, so it is adopted without adding
    // another; the sample is released on each return below.
    auto sample = ComPtr<IMediaSample>::Adopt(raw);
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const long length = write(buffer, sample->GetSize());
    if (length < 0) {
        return S_FALSE;
    }
    sample->SetActualDataLength(length);
    REFERENCE_TIME startCopy = start != nullptr ? *start : 0;
    REFERENCE_TIME stopCopy = stop != nullptr ? *stop : 0;
    sample->SetTime(start != nullptr ? &startCopy : nullptr, stop != nullptr ? &stopCopy : nullptr);
    sample->SetSyncPoint(syncPoint ? 1 : 0);
    if (newType != nullptr) {
        MediaType copy(*newType);
        sample->SetMediaType(&copy.Mutable());
    }
    return input->Receive(sample.Get());
}

// Takes a format change waiting on the device record and switches the running stream to it, or
// returns nothing and leaves interval and type_ as they were. A change that is refused is still
// used up. Only the video stream takes part.
std::optional<MediaType> SourcePin::TakeFormatChange(REFERENCE_TIME& interval) {
    if (!record_ || spec_.stream != test::Stream::kVideo) {
        return std::nullopt;
    }
    std::optional<MediaType> pending = record_->TakePendingFormat();
    if (!pending) {
        return std::nullopt;
    }
    ComPtr<IPin> peer;
    long bufferBytes = 0;
    {
        std::lock_guard lock(mutex_);
        if (pending->Get().subtype != type_.Get().subtype) {
            return std::nullopt;
        }
        peer = peer_;
        bufferBytes = actual_.cbBuffer;
    }
    // The buffers are not agreed anew, so the new frame must fit the size already granted: going
    // from 640x480 to 320x240 in the same pixel format fits, the reverse may not. The peer is
    // asked with the mutex free.
    if (!peer || DefaultBufferBytes(*pending) > bufferBytes || peer->QueryAccept(&pending->Get()) != S_OK) {
        return std::nullopt;
    }
    // Restarts the producer in the new format, which may also change the time between frames.
    const REFERENCE_TIME next = producer_->Begin(pending->Get(), bufferBytes);
    if (next <= 0) {
        return std::nullopt;
    }
    interval = next;
    std::lock_guard lock(mutex_);
    type_ = *pending;
    return pending;
}

// The body of the streaming thread: waits for each unit's time or arrival, has the producer make
// it, and delivers its parts. The connection is copied once at the start; it cannot be broken
// meanwhile unless the filter is stopped.
void SourcePin::StreamLoop(uint64_t runMs) {
    MediaType type;
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    long bufferBytes = 0;
    {
        std::lock_guard lock(mutex_);
        type = type_;
        input = input_;
        allocator = allocator_;
        bufferBytes = actual_.cbBuffer;
    }
    REFERENCE_TIME interval = producer_->Begin(type.Get(), bufferBytes);
    const bool devicePaced = producer_->DevicePaced();
    const std::optional<test::Stream> stream = spec_.stream;
    std::vector<std::span<const uint8_t>> parts;
    REFERENCE_TIME streamTime = 0;
    for (int64_t n = 0;; ++n) {
        if (devicePaced) {
            if (!AwaitUnit(interval, streamTime)) {
                return;
            }
        } else {
            // The due time comes from the summed stream time, so rounding does not pile up: 30
            // frames of 333,333 units make 9,999,990, or 999 ms, where 30 rounded steps of 33 ms
            // would make 990.
            const uint64_t due = runMs + static_cast<uint64_t>(streamTime / 10'000);
            std::unique_lock lock(mutex_);
            wake_.WaitUntil(lock, due, [&] { return stopping_; });
            if (stopping_) {
                return;
            }
            // With no valid interval or an unplugged device, the thread sleeps until Stop instead
            // of spinning.
            if (interval <= 0 || (record_ && !record_->Plugged())) {
                wake_.Wait(lock, [&] { return stopping_; });
                return;
            }
        }
        // Taken before Produce, so this unit is already made in the new format that its first
        // sample announces.
        const std::optional<MediaType> attach = TakeFormatChange(interval);
        bool keyFrame = false;
        producer_->Produce(n, parts, keyFrame);
        REFERENCE_TIME start = streamTime;
        REFERENCE_TIME stop = streamTime + interval;
        for (size_t i = 0; i < parts.size(); ++i) {
            std::optional<test::SampleQuirk> quirk;
            if (i == 0 && record_ && stream) {
                quirk = record_->TakeQuirk(*stream);
            }
            // Only the first part of a unit carries the time, key frame mark, quirk and new type;
            // the later parts continue it without a time.
            const bool timed = i == 0 && quirk != test::SampleQuirk::kNoTime;
            const bool stopTimed = timed && quirk != test::SampleQuirk::kStartOnly;
            const std::span<const uint8_t> part = parts[i];
            const bool empty = quirk == test::SampleQuirk::kEmpty;
            const Writer copy = [&](BYTE* buffer, long capacity) -> long {
                if (empty) {
                    return 0;
                }
                if (part.size() > static_cast<size_t>(capacity)) {
                    return -1;
                }
                std::memcpy(buffer, part.data(), part.size());
                return static_cast<long>(part.size());
            };
            const HRESULT hr =
                DeliverTo(input.Get(), allocator.Get(), copy, timed ? &start : nullptr, stopTimed ? &stop : nullptr,
                          i == 0 && attach ? &*attach : nullptr, i == 0 && keyFrame);
            // The allocator was decommitted, as StopStreaming does, so the loop ends. Other
            // failures do not stop it.
            if (hr == VFW_E_NOT_COMMITTED) {
                return;
            }
            if (record_ && stream) {
                record_->CountDelivered(*stream);
            }
        }
        // For a device-paced producer AwaitUnit overwrites this with the captured time.
        streamTime += interval;
    }
}

// Waits for the device's next unit and sets streamTime to its capture time. Returns false once the
// stream is to stop.
bool SourcePin::AwaitUnit(REFERENCE_TIME interval, REFERENCE_TIME& streamTime) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return false;
            }
            if (interval <= 0) {
                wake_.Wait(lock, [&] { return stopping_; });
                return false;
            }
        }
        REFERENCE_TIME captured = 0;
        switch (producer_->Await(&captured)) {
            case StreamProducer::Arrival::kUnit:
                streamTime = captured;
                return true;
            case StreamProducer::Arrival::kWoken:
                // Goes round to test the stop flag again, as being woken does not by itself end
                // the stream.
                continue;
            case StreamProducer::Arrival::kLost: {
                // The device went away: as an unplug, it leaves the lists and its stream idles until Stop.
                if (record_) {
                    record_->Unplug();
                }
                std::unique_lock lock(mutex_);
                wake_.Wait(lock, [&] { return stopping_; });
                return false;
            }
        }
    }
}

}  // namespace dshow
