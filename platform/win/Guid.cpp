// GUIDs of the Win32 stand-in.
#include "Guid.h"

namespace win {

int CoCreateGuid(Guid* out) {
    if (out == nullptr) {
        return kGuidFailed;
    }
    return base::NewGuid(*out) ? kGuidOk : kGuidFailed;
}

void FailNextGuidsForTest(int count) { base::FailNextGuidsForTest(count); }

}  // namespace win
