// The speech-quality processing context over the kit.
#include "avmanager/avhandle/SqeContext.h"

namespace avmanager {

// Forwards each processing call to the one speech kit it owns, and only while isOpen() holds;
// initialise() comes first and open() second, and a processing call on a context that is not open
// returns false without reaching the kit.
SqeContext::SqeContext() : kit_(std::make_unique<speechkit::SpeechKit>()) {}

SqeContext::~SqeContext() { close(); }

bool SqeContext::initialise() { return kit_ != nullptr && kit_->OpenEchoCanceller(); }

bool SqeContext::open() { return kit_ != nullptr && kit_->OpenPreprocessor(); }

bool SqeContext::processNear(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes) {
    return isOpen() && kit_->ProcessNearEnd(in, bytes, out, outBytes);
}

bool SqeContext::processFar(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes, uint32_t* outRate) {
    return isOpen() && kit_->ProcessFarEnd(in, bytes, out, outBytes, outRate);
}

bool SqeContext::processPlayback(const uint8_t* in, size_t bytes, uint8_t* out, size_t* outBytes) {
    return isOpen() && kit_->ProcessPlayback(in, bytes, out, outBytes);
}

// closed_ stays as it is here; markClosed() is what sets it.
void SqeContext::close() {
    if (kit_ != nullptr) kit_->Close();
}

}  // namespace avmanager
