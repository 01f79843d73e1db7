// Picture files into toolkit bitmaps: the render factory of the toolkit application makes the bitmap and decodes the
// file with its picture decoder (platform/gdi's, which the toolkit loader gives it).
//
// Threads: the UI thread (the toolkit's).
#pragma once

#include <memory>
#include <string>

namespace toolkit {
class IBitmap;
}

// A PNG, JPEG, BMP or GIF (first frame) file at the UTF-8 `path` as a new toolkit bitmap, which the caller owns.
// Null when no toolkit application runs, the file is missing, is no picture the decoder reads or is larger than the
// decoder's limit (gdi::MaxImageWidth() x gdi::MaxImageHeight()); a failed load is logged.
std::shared_ptr<toolkit::IBitmap> LoadImageFile(const std::string& path);
