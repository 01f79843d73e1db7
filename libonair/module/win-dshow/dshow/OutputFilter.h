// The library's source filter, "Output Filter": one output pin (OutputPin.h) offering one fixed media type and
// pushing the frames the program hands it. Its misc flags say it is a source (2). Stopping it while it is not
// stopped flushes the connected downstream pin once.
//
// Threads: the graph's thread; SendFrame on the caller's.
#pragma once

#include "MiscFlags.h"
#include "OutputPin.h"
#include "SinglePinFilter.h"

namespace DShow {

class OutputFilter : public SinglePinFilter<OutputPin, SourceMiscFlags> {
public:
    explicit OutputFilter(const OutputPinInfo& info);

    dshow::HRESULT Stop() override;

private:
    ~OutputFilter() override = default;
};

using OutputEnumPins = SingleItemEnum<dshow::IEnumPins, dshow::IPin, SinglePinFilter<OutputPin, SourceMiscFlags>>;

}  // namespace DShow
