// The library's sink filter, "Capture Filter": one input pin (CapturePin.h) that hands every sample it receives to
// a callback. The device graph puts one behind the video pin and one behind the audio pin of a capture device. Its
// misc flags say it is a renderer (1).
//
// Threads: the graph's thread, except the pin's delivery (see CapturePin.h).
#pragma once

#include "CapturePin.h"
#include "MiscFlags.h"
#include "SinglePinFilter.h"

namespace DShow {

class CaptureFilter : public SinglePinFilter<CapturePin, MiscFlagsHandler> {
public:
    explicit CaptureFilter(const CapturePinInfo& info);

private:
    ~CaptureFilter() override = default;
};

using CaptureEnumPins = SingleItemEnum<dshow::IEnumPins, dshow::IPin, SinglePinFilter<CapturePin, MiscFlagsHandler>>;

}  // namespace DShow
