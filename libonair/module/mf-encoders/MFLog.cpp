// The failure lines of the Media Foundation encoders.
#include "module/mf-encoders/MFLog.h"

#include <obs.h>

#include "win/HResult.h"
#include "win/Utf8.h"

namespace onair_modules {

namespace {

// Writes one log line for a failed platform call and gives the code back unchanged, so a caller
// can log and return it in one statement; this text fills the first %s of the AAC prefix.
constexpr char kAac[] = "AAC";

}  // namespace

std::string MFErrorText(mf::HRESULT hr) { return win::WideToUtf8Bytes(win::ComErrorMessage(hr).c_str()); }

mf::HRESULT LogMFFailure(int level, const char* call, mf::HRESULT hr) {
    blog(level, VK_MF_LINE("%s failed,  %s (0x%08lx)"), call, MFErrorText(hr).c_str(), MFErrorCode(hr));
    return hr;
}

mf::HRESULT LogAacFailure(const char* name, const char* call, mf::HRESULT hr) {
    blog(LOG_ERROR, VK_MF_AAC_LINE("%s failed,  %s (0x%08lx)"), kAac, name, call, MFErrorText(hr).c_str(),
         MFErrorCode(hr));
    return hr;
}

}  // namespace onair_modules
