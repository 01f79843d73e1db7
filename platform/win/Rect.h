// Win32 geometry records: RECT, SIZE.
#pragma once

namespace win {

struct RECT {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

struct SIZE {
    long cx = 0;
    long cy = 0;
};

}  // namespace win
