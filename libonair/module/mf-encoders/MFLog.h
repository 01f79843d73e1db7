// The log lines the Media Foundation encoders share: a failed platform call as "<prefix><call> failed,  <text>
// (0x<code>)", with the code's message as COM's error object words it.
//
// Threads: any thread.
#pragma once

#include <string>

#include "mf/MfBase.h"

namespace onair_modules {

// "[Media Foundation encoder]: " lines.
#define VK_MF_LINE(format) "[Media Foundation encoder]: " format
// "[Media Foundation AAC: '<name>']: " lines.
#define VK_MF_AAC_LINE(format) "[Media Foundation %s: '%s']: " format

// The message of `hr` in UTF-8 (the system's text, else "Unknown error 0x...").
std::string MFErrorText(mf::HRESULT hr);
// The code as %08lx prints it: its 32 bits, never sign-extended.
inline unsigned long MFErrorCode(mf::HRESULT hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

// Logs "[Media Foundation encoder]: <call> failed,  <text> (0x<code>)" at `level` and answers hr.
mf::HRESULT LogMFFailure(int level, const char* call, mf::HRESULT hr);
// Logs "[Media Foundation AAC: '<name>']: <call> failed,  <text> (0x<code>)" at error level and answers hr.
mf::HRESULT LogAacFailure(const char* name, const char* call, mf::HRESULT hr);

}  // namespace onair_modules
