// What pins answer alike, for the stand-in's pins and for the pins of libraries written against the layer: the
// connected pin and the connection's media type, pin information, direction and id, and the calls most pins take
// without action (internal connections, end of stream, new segment) or by setting the flushing flag. A pin derives
// from PinBase<its COM base> (ComObject or ComPart with its interfaces) and overrides what it answers otherwise.
//
// Threads: the link (peer_, type_) is guarded by mutex_, which the deriving pin also uses for its own state; the
// flushing flag is atomic.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "dshow/IBaseFilter.h"
#include "dshow/IPin.h"
#include "dshow/MediaType.h"
#include "dshow/PinAnswers.h"

namespace dshow {

// Who a pin is: its filter (not counted: the filter holds its pins), its direction, its name and its id.
struct PinIdentity {
    IBaseFilter* filter = nullptr;
    PIN_DIRECTION direction = PINDIR_INPUT;
    std::wstring name;
    std::wstring id;
};

template <class Base>
class PinBase : public Base {
public:
    HRESULT ConnectedTo(IPin** pin) override {
        std::lock_guard lock(mutex_);
        return AnswerConnectedTo(peer_, pin);
    }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        std::lock_guard lock(mutex_);
        return AnswerConnectionMediaType(static_cast<bool>(peer_), type_.Get(), type);
    }
    HRESULT QueryPinInfo(PIN_INFO* info) override {
        return AnswerPinInfo(identity_.filter, identity_.direction, identity_.name, info);
    }
    HRESULT QueryDirection(PIN_DIRECTION* direction) override {
        return AnswerDirection(identity_.direction, direction);
    }
    HRESULT QueryId(LPWSTR* id) override { return AnswerId(identity_.id, id); }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override {
        flushing_.store(true);
        return S_OK;
    }
    HRESULT EndFlush() override {
        flushing_.store(false);
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    bool IsConnected() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(peer_);
    }

protected:
    // The remaining arguments go to the COM base (a ComPart's owner).
    template <class... BaseArgs>
    explicit PinBase(PinIdentity identity, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), identity_(std::move(identity)) {}
    ~PinBase() override = default;

    bool Flushing() const { return flushing_.load(); }

    mutable std::mutex mutex_;
    ComPtr<IPin> peer_;
    // The connection's media type; a pin may keep one while unconnected (the type it offers or last had).
    MediaType type_;

private:
    const PinIdentity identity_;
    std::atomic<bool> flushing_{false};
};

}  // namespace dshow
