// The capture pixel buffer and its frame.
#include "module/win-capture/CaptureBuffer.h"

#include <algorithm>
#include <new>

#include "common/EngineFormats.h"

namespace win_capture {

// Holds the pixels of a capture between reading a bitmap and sending it out as a video frame. The
// first nonzero initial size is kept and acts as a lower bound for every reservation, so ordinary
// frames need no regrowth. ReadBitmap reserves room and fills it, and Output then points a frame
// at the same memory without copying, so a successful ReadBitmap or Reserve for that size has to
// come first.
void CaptureBuffer::SetInitialSize(size_t bytes) {
    if (initial_ == 0) initial_ = bytes;
}

bool CaptureBuffer::Reserve(size_t bytes) {
    const size_t wanted = std::max(bytes, initial_);
    if (data_ && capacity_ >= wanted) return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[wanted]);
    // On failure the old buffer and its capacity are still intact.
    if (!grown) return false;
    if (data_) std::copy(data_.get(), data_.get() + capacity_, grown.get());
    // Zeroes just the new tail; on the first allocation capacity_ is 0, so that is the whole
    // buffer.
    std::fill(grown.get() + capacity_, grown.get() + wanted, uint8_t{0});
    data_ = std::move(grown);
    capacity_ = wanted;
    return true;
}

bool CaptureBuffer::ReadBitmap(win::HDC dc, win::HBITMAP bitmap, int width, int height, bool* read) {
    *read = false;
    // Negative sizes count as 0, and the product is formed in size_t: 1920 x 1080 needs 8,294,400
    // bytes.
    if (!Reserve(static_cast<size_t>(std::max(width, 0)) * 4 * static_cast<size_t>(std::max(height, 0)))) return false;
    win::BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(win::BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    // A negative height asks GDI for top-down rows, the order in which Output's frame is read.
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = win::BI_RGB;
    *read = win::GetDIBits(dc, bitmap, 0, static_cast<win::UINT>(std::max(height, 0)), data_.get(), &header,
                           win::DIB_RGB_COLORS) != 0;
    return true;
}

void CaptureBuffer::Output(obs_func::obs_source_t* source, uint32_t width, uint32_t height) {
    frame_ = obs_func::obs_source_frame{};
    frame_.data[0] = data_.get();
    frame_.linesize[0] = width * 4;
    frame_.width = width;
    frame_.height = height;
    frame_.format = obs_func::kEngineFormatBGRX;
    obs_func::obs_source_output_video(source, &frame_);
}

}  // namespace win_capture
