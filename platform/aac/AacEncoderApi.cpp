// The AAC layer's calls: open handles live in one table, so a handle is checked before use and closing frees it.
#include "aac/AacEncoderApi.h"

#include <map>
#include <memory>
#include <mutex>

#include "aac/AacEncoder.h"
#include "aac/AacTestControl.h"
#include "win/LibraryUnload.h"

// Gives the encoder class a C-style interface of plain functions on opaque handles. Each function
// first asks AacTestControl for a scripted result, which replaces the real work; otherwise it
// checks its arguments, looks the handle up in a shared table and forwards to the encoder behind
// it. Results leave through Answer, which passes them to the test control's record. Parameters set
// on a handle take effect when the codec is opened, either by an encode call with four null
// arguments or by the first ordinary one after a change.
struct AACENCODER {
    explicit AACENCODER(int maxChannels) : encoder(maxChannels) {}
    aac::AacEncoder encoder;
};

namespace {

using aac_test::AacTestControl;
using aac_test::Call;

constexpr unsigned kMaxChannels = 6;

// The map owns the instances and is keyed by their address; the mutex guards the map only, not the
// encoders in it.
struct Handles {
    std::mutex mutex;
    std::map<AACENCODER*, std::unique_ptr<AACENCODER>> open;
};

// Kept to the end of the process: an engine that still encodes while the process ends uses its handles from its own
// threads during static destruction.
Handles& TheHandles() { return win::LibraryObject<Handles>(); }

// The instance behind a handle while it is open. A handle is used by one thread at a time, so the instance may be
// used outside the table's lock.
AACENCODER* Find(HANDLE_AACENCODER handle) {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    // Compares the address without reading through it, so a null or already closed handle gives
    // null instead of an access to freed memory.
    return handles.open.count(handle) != 0 ? handle : nullptr;
}

// Callers get what Record returns, so each return path has to go through here to be recorded.
AACENC_ERROR Answer(Call call, AACENC_PARAM param, unsigned value, AACENC_ERROR result) {
    return AacTestControl::Record(call, param, value, result);
}

}  // namespace

namespace aac_test {

size_t AacTestControl::OpenHandles() {
    Handles& handles = TheHandles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    return handles.open.size();
}

}  // namespace aac_test

AACENC_ERROR aacEncOpen(HANDLE_AACENCODER* handle, unsigned /*encModules*/, unsigned maxChannels) {
    AACENC_ERROR scripted;
    // Calls that set no parameter pass 0 in its place.
    if (AacTestControl::TakeScripted(Call::Open, AACENC_PARAM(0), &scripted))
        return Answer(Call::Open, AACENC_PARAM(0), maxChannels, scripted);
    if (handle == nullptr) return Answer(Call::Open, AACENC_PARAM(0), maxChannels, AACENC_INVALID_HANDLE);
    // Six is the most the channel modes reach; the bound also makes the conversion to int below
    // exact.
    if (maxChannels < 1 || maxChannels > kMaxChannels)
        return Answer(Call::Open, AACENC_PARAM(0), maxChannels, AACENC_UNSUPPORTED_PARAMETER);
    auto encoder = std::make_unique<AACENCODER>(static_cast<int>(maxChannels));
    *handle = encoder.get();
    Handles& handles = TheHandles();
    {
        std::lock_guard<std::mutex> lock(handles.mutex);
        // The move only passes a reference; ownership changes hands when the map builds its entry,
        // so get() still yields the address for the key.
        handles.open.emplace(encoder.get(), std::move(encoder));
    }
    return Answer(Call::Open, AACENC_PARAM(0), maxChannels, AACENC_OK);
}

AACENC_ERROR aacEncClose(HANDLE_AACENCODER* handle) {
    AACENC_ERROR scripted;
    if (AacTestControl::TakeScripted(Call::Close, AACENC_PARAM(0), &scripted))
        return Answer(Call::Close, AACENC_PARAM(0), 0, scripted);
    if (handle == nullptr) return Answer(Call::Close, AACENC_PARAM(0), 0, AACENC_INVALID_HANDLE);
    // Declared outside the locked block so that the codec is freed when the function returns,
    // after the lock is gone, and other handles need not wait for it.
    std::unique_ptr<AACENCODER> closing;
    {
        Handles& handles = TheHandles();
        std::lock_guard<std::mutex> lock(handles.mutex);
        auto it = handles.open.find(*handle);
        // Also the answer to a second close through the same variable, which the first close set
        // to null.
        if (it == handles.open.end()) return Answer(Call::Close, AACENC_PARAM(0), 0, AACENC_INVALID_HANDLE);
        closing = std::move(it->second);
        handles.open.erase(it);
    }
    *handle = nullptr;
    return Answer(Call::Close, AACENC_PARAM(0), 0, AACENC_OK);
}

AACENC_ERROR aacEncoder_SetParam(HANDLE_AACENCODER handle, AACENC_PARAM param, unsigned value) {
    AACENC_ERROR scripted;
    if (AacTestControl::TakeScripted(Call::SetParam, param, &scripted))
        return Answer(Call::SetParam, param, value, scripted);
    AACENCODER* encoder = Find(handle);
    if (encoder == nullptr) return Answer(Call::SetParam, param, value, AACENC_INVALID_HANDLE);
    // Only checks and stores; the codec is reopened by the next aacEncEncode.
    return Answer(Call::SetParam, param, value, encoder->encoder.SetParam(param, value));
}

AACENC_ERROR aacEncEncode(HANDLE_AACENCODER handle, const AACENC_BufDesc* inBufDesc, const AACENC_BufDesc* outBufDesc,
                          const AACENC_InArgs* inArgs, AACENC_OutArgs* outArgs) {
    // Four null arguments ask for the codec to be opened and nothing else, even when it is open
    // already, which starts a new stream.
    const bool initialising = inBufDesc == nullptr && outBufDesc == nullptr && inArgs == nullptr && outArgs == nullptr;
    unsigned mark = 0;  // the bitstream buffer's size
    // Worked out before the scripted result is looked up, so that scripted answers are recorded
    // with it too; 0 when there is no output buffer.
    if (outBufDesc != nullptr && outBufDesc->bufSizes != nullptr && outBufDesc->numBufs > 0)
        mark = static_cast<unsigned>(outBufDesc->bufSizes[0]);
    AACENC_ERROR scripted;
    if (AacTestControl::TakeScripted(Call::Encode, AACENC_PARAM(0), &scripted))
        return Answer(Call::Encode, AACENC_PARAM(0), mark, scripted);
    AACENCODER* encoder = Find(handle);
    if (encoder == nullptr) return Answer(Call::Encode, AACENC_PARAM(0), mark, AACENC_INVALID_HANDLE);
    // Covers a caller that never asked for initialising, or set a parameter since. A failed
    // attempt ends the call before any input is taken, and the next call tries again.
    if (initialising || encoder->encoder.NeedsInitialise()) {
        const AACENC_ERROR result = encoder->encoder.Initialise();
        if (initialising || result != AACENC_OK) return Answer(Call::Encode, AACENC_PARAM(0), mark, result);
    }
    const AACENC_ERROR result = encoder->encoder.Encode(inBufDesc, outBufDesc, inArgs, outArgs);
    return Answer(Call::Encode, AACENC_PARAM(0), mark, result);
}

AACENC_ERROR aacEncInfo(HANDLE_AACENCODER handle, AACENC_InfoStruct* info) {
    AACENC_ERROR scripted;
    if (AacTestControl::TakeScripted(Call::Info, AACENC_PARAM(0), &scripted))
        return Answer(Call::Info, AACENC_PARAM(0), 0, scripted);
    AACENCODER* encoder = Find(handle);
    if (encoder == nullptr) return Answer(Call::Info, AACENC_PARAM(0), 0, AACENC_INVALID_HANDLE);
    // Until an encode call has opened the codec, this answers AACENC_INIT_ERROR, because delay and
    // configuration come from the open codec.
    return Answer(Call::Info, AACENC_PARAM(0), 0, encoder->encoder.Info(info));
}
