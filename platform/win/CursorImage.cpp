// The X server's cursor picture as Win32 cursor and icon handles.
#include "win/CursorImage.h"

#include <map>
#include <memory>
#include <mutex>

#include "win/Display.h"
#include "x11capture/XCapture.h"

namespace win {
namespace {

// Cursor handles of GetCursorInfo carry this tag with the picture's number; icons are the addresses of their records.
constexpr uintptr_t kCursorTag = uintptr_t{1} << 61;

// The state behind the handles, guarded by one mutex. The map owns the copies made by CopyIcon,
// while the last picture read is kept apart and replaced by the next successful GetCursorInfo.
struct Icons {
    std::mutex mutex;
    std::map<HICON, std::unique_ptr<IconPicture>> live;
    std::shared_ptr<IconPicture> current;  // the picture GetCursorInfo read last
    uintptr_t currentNumber = 0;
};

Icons& TheIcons() {
    // Never deleted, so calls made during static destruction still find the records and the mutex.
    static Icons* icons = new Icons;
    return *icons;
}

bool IsCursorHandle(HCURSOR cursor) {
    const auto value = reinterpret_cast<uintptr_t>(cursor);
    // An all-ones value also has the tag bit set, so it is excluded by name.
    return (value & kCursorTag) != 0 && value != UINTPTR_MAX;
}

}  // namespace

BOOL GetCursorInfo(CURSORINFO* info) {
    x11capture::XCapture* capture = UsingXDisplay() ? x11capture::XCapture::Instance() : nullptr;
    x11capture::CursorPicture picture;
    // On failure the function returns before it writes anything to info.
    if (info == nullptr || capture == nullptr || !capture->Cursor(&picture)) return 0;
    auto current = std::make_shared<IconPicture>();
    current->width = picture.width;
    current->height = picture.height;
    current->xhot = picture.xhot;
    current->yhot = picture.yhot;
    current->argb = std::move(picture.argb);
    info->flags = CURSOR_SHOWING;
    info->ptScreenPos.x = LogicalFromPhysical(picture.x, true);
    info->ptScreenPos.y = LogicalFromPhysical(picture.y, false);
    Icons& icons = TheIcons();
    std::lock_guard<std::mutex> lock(icons.mutex);
    icons.current = std::move(current);
    ++icons.currentNumber;
    // The first read gives 0x2000000000000001. The number grows with each successful read, so the
    // handle changes even when the cursor's shape does not. Its low 32 bits may wrap to 0, but the
    // tag keeps the handle from being null.
    info->hCursor = reinterpret_cast<HCURSOR>(kCursorTag | (icons.currentNumber & 0xFFFFFFFFu));
    return 1;
}

HICON CopyIcon(HCURSOR cursor) {
    if (!IsCursorHandle(cursor)) return nullptr;
    Icons& icons = TheIcons();
    std::lock_guard<std::mutex> lock(icons.mutex);
    if (!icons.current) return nullptr;
    auto copy = std::make_unique<IconPicture>(*icons.current);
    // The handle is the heap address of the record. Moving the unique_ptr into the map leaves the
    // record where it is, so the address stays valid as key and handle.
    auto handle = reinterpret_cast<HICON>(copy.get());
    icons.live[handle] = std::move(copy);
    return handle;
}

const IconPicture* IconPictureOf(HICON icon) {
    Icons& icons = TheIcons();
    std::lock_guard<std::mutex> lock(icons.mutex);
    auto it = icons.live.find(icon);
    return it != icons.live.end() ? it->second.get() : nullptr;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    const IconPicture* picture = IconPictureOf(icon);
    if (picture == nullptr || info == nullptr || picture->width <= 0 || picture->height <= 0) return 0;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = picture->width;
    // A negative height makes the bitmap top-down, the row order of the picture, so the same index
    // addresses the same pixel in both.
    header.bmiHeader.biHeight = -picture->height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    void* colourBits = nullptr;
    void* maskBits = nullptr;
    info->hbmColor = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    info->hbmMask = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &maskBits, nullptr, 0);
    // One bitmap may have been made when the other failed; deleting here keeps it from leaking.
    if (info->hbmColor == nullptr || info->hbmMask == nullptr) {
        DeleteObject(info->hbmColor);
        DeleteObject(info->hbmMask);
        return 0;
    }
    auto* colour = static_cast<uint32_t*>(colourBits);
    auto* mask = static_cast<uint32_t*>(maskBits);
    // The bitmaps have 32 bits a pixel and so no row padding, which lets one index run through all
    // rows. This relies on argb holding width * height pixels.
    for (size_t i = 0; i < picture->argb.size(); ++i) {
        colour[i] = picture->argb[i];
        // Fully transparent pixels get a white mask, which keeps the background, and others black:
        // 0x00000000 gives 0x00FFFFFF, while 0x80402010 has alpha 0x80 and gives 0.
        mask[i] = (picture->argb[i] >> 24) == 0 ? 0x00FFFFFF : 0;
    }
    // Zero marks the result as a cursor rather than an icon, so the hotspot counts.
    info->fIcon = 0;
    info->xHotspot = static_cast<DWORD>(picture->xhot);
    info->yHotspot = static_cast<DWORD>(picture->yhot);
    return 1;
}

bool DestroyCursorIcon(HICON icon) {
    Icons& icons = TheIcons();
    std::lock_guard<std::mutex> lock(icons.mutex);
    // Erasing the entry frees the picture, so pointers from IconPictureOf end here; a second call
    // for the same handle finds nothing and answers false.
    return icons.live.erase(icon) != 0;
}

namespace test {
int LiveCursorIcons() {
    Icons& icons = TheIcons();
    std::lock_guard<std::mutex> lock(icons.mutex);
    return static_cast<int>(icons.live.size());
}
}  // namespace test

}  // namespace win
