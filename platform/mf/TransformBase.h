// What every encoder transform of the layer shares: stream 0's types, the streaming messages, the output queue,
// synchronous or asynchronous working with its event queue, the transform's attributes, the recorded codec
// properties, and the test controls (scripted failures, stream changes, held events, records of what came in).
//
// Synchronous: ProcessInput answers MF_E_NOTACCEPTING while two outputs wait; ProcessOutput answers
// MF_E_TRANSFORM_NEED_MORE_INPUT while none does. Asynchronous: nothing but GetAttributes is taken before
// MF_TRANSFORM_ASYNC_UNLOCK is set; start of stream queues one METransformNeedInput event, each input taken queues
// METransformHaveOutput for every output it made and then a new METransformNeedInput; ProcessInput without an
// input request answers MF_E_NOTACCEPTING. Events are queued on the calling thread; GetEvent may wait on another.
//
// Not provided: several streams, flushing and draining of the codec, input-side stream info, shutting down.
//
// Threads: any thread; calls are serialised by the transform's lock, GetEvent waits outside it.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "mf/AttributeStore.h"
#include "mf/ICodecAPI.h"
#include "mf/IMFMediaEventGenerator.h"
#include "mf/IMFTransform.h"
#include "win/Clock.h"
#include "win/ComObject.h"

namespace mf {

class TransformBase : public win::ComObject<IMFTransform, ICodecAPI, IMFMediaEventGenerator> {
public:
    enum class Call { SetInputType, SetOutputType, ProcessMessage, ProcessInput, ProcessOutput, GetOutputStatus };
    struct CodecValue {
        GUID api;
        VARIANT value;
        HRESULT result;
    };
    struct InputRecord {
        std::optional<LONGLONG> time;
        std::optional<LONGLONG> duration;
        std::vector<UINT8> bytes;
    };

    HRESULT GetAttributes(IMFAttributes** attributes) override;
    HRESULT GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) override;
    HRESULT GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override;
    HRESULT GetOutputCurrentType(DWORD stream, IMFMediaType** type) override;
    HRESULT SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) override;
    HRESULT GetOutputStatus(DWORD* flags) override;
    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, uintptr_t param) override;
    HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) override;
    HRESULT ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override;
    HRESULT SetValue(const GUID* api, VARIANT* value) override;
    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) override;

    bool Asynchronous() const { return async_; }

    // Test controls (any thread).
    // The next call of `call` answers `result` and does nothing else.
    void FailNext(Call call, HRESULT result);
    // The next SetValue of `api` answers `result` (recorded, not applied).
    void FailNextSetValue(const GUID& api, HRESULT result);
    std::vector<CodecValue> CodecValues() const;
    // The last value applied for `api`.
    std::optional<VARIANT> AppliedValue(const GUID& api) const;
    // The next ProcessOutput answers MF_E_TRANSFORM_STREAM_CHANGE; the available output type is then the current
    // one with MF_MT_AVG_BITRATE set to `bitrate`.
    void RequestStreamChange(UINT32 bitrate);
    // While held, taking input queues no METransformNeedInput; GrantInputRequest queues one.
    void HoldInputRequests(bool hold);
    void GrantInputRequest();
    // While held, METransformHaveOutput events wait; releasing queues them.
    void HoldOutputEvents(bool hold);
    // Outputs carry this duration instead of their input's.
    void SetOutputDuration(LONGLONG duration);
    size_t WaitingOutputs() const;
    size_t OutputsHandedOut() const;
    std::optional<InputRecord> LastInput() const;
    size_t InputsTaken() const;
    int SetOutputTypeCalls() const;
    std::vector<MFT_MESSAGE_TYPE> Messages() const;

protected:
    TransformBase(bool async, DWORD streamFlags);
    ~TransformBase() override = default;

    void* InterfaceFor(const IID& iid) override;

    // The codec's side, called under the transform's lock.
    virtual HRESULT CheckInputType(IMFMediaType* type) = 0;
    virtual HRESULT CheckOutputType(IMFMediaType* type) = 0;
    virtual HRESULT StartCodec() = 0;
    // Encodes one input into zero or more output samples (each with one buffer, time and duration).
    virtual HRESULT Encode(IMFSample* input, std::vector<ComPtr<IMFSample>>* outputs) = 0;
    virtual DWORD OutputBufferSize() = 0;
    // A codec property was set (after it was recorded).
    virtual void OnCodecValue(const GUID&, const VARIANT&) {}
    // A new output type was taken (OutputType() is the transform's own copy).
    virtual void OnOutputTypeSet() {}

    IMFMediaType* InputType() const { return inputType_.Get(); }
    IMFMediaType* OutputType() const { return outputType_.Get(); }
    std::optional<VARIANT> Applied(const GUID& api) const;  // under the lock

private:
    bool Locked() const { return async_ && !unlocked(); }
    // MF_E_INVALIDSTREAMNUMBER for a stream other than 0, MF_E_TRANSFORM_ASYNC_LOCKED while locked, else S_OK.
    HRESULT Usable(DWORD stream) const;
    bool unlocked() const;
    bool TakeScripted(Call call, HRESULT* result);
    void QueueEvent(MediaEventType type);
    HRESULT HandOut(MFT_OUTPUT_DATA_BUFFER* buffer, ComPtr<IMFSample> output);

    const bool async_;
    const DWORD streamFlags_;
    ComPtr<IMFAttributes> attributes_;

    mutable std::mutex mutex_;
    ComPtr<IMFMediaType> inputType_;
    ComPtr<IMFMediaType> outputType_;
    bool started_ = false;
    std::deque<ComPtr<IMFSample>> outputs_;
    int inputRequests_ = 0;
    bool holdInputRequests_ = false;
    bool holdOutputEvents_ = false;
    int heldOutputEvents_ = 0;
    std::optional<UINT32> streamChangeBitrate_;
    bool streamChanging_ = false;
    std::optional<LONGLONG> outputDuration_;
    std::map<Call, HRESULT> script_;
    std::vector<std::pair<GUID, HRESULT>> setValueScript_;
    std::vector<CodecValue> codecValues_;
    std::optional<InputRecord> lastInput_;
    size_t inputsTaken_ = 0;
    size_t handedOut_ = 0;
    int setOutputTypeCalls_ = 0;
    std::vector<MFT_MESSAGE_TYPE> messages_;

    std::mutex eventMutex_;
    win::TimedCondition eventCv_;
    std::deque<MediaEventType> events_;
};

}  // namespace mf
