// The error the WASAPI sources' COM steps throw: a message and the failing HRESULT. Other steps throw a bare
// std::runtime_error with their message.
//
// Threads: a value; any thread.
#pragma once

#include <stdexcept>

#include "win/HResult.h"

namespace win_wasapi {

class HRError : public std::runtime_error {
public:
    HRError(const char* message, win::HRESULT hr) : std::runtime_error(message), hr(hr) {}
    win::HRESULT hr;
};

}  // namespace win_wasapi
