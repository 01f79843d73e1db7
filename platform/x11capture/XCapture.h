// The X server's pixels as screen and window captures read them, on a connection of their own: the root (through
// MIT-SHM when the server has it and it is switched on), one window's own pixels whatever covers it (Composite: the
// window is redirected once, automatic), a window's place on the screen, and the cursor picture (XFixes). Both media
// roads read the screen here: the core road's screen and window sources through the display layer's GDI calls
// (win/Gdi.h, win/CursorImage.h), the vendor road's screen-capture library through x11capture/Grab.h.
//
// Windows are X window ids; geometry and pixels are physical (the display layer converts to logical coordinates).
// Protocol errors (a window that vanished) fail the call instead of ending the process (x11capture/XErrors.h).
//
// Not provided: screens other than screen 0, damage tracking (every read copies the whole area), pixel depths other
// than the server's default visual.
//
// Threads: any thread; the calls on the connection are serialised by one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;

namespace x11capture {

// The cursor as XFixes gives it: position (root coordinates), hotspot, premultiplied ARGB pixels.
struct CursorPicture {
    long x = 0;
    long y = 0;
    int xhot = 0;
    int yhot = 0;
    int width = 0;
    int height = 0;
    unsigned long serial = 0;
    std::vector<uint32_t> argb;
};

// A rectangle in root coordinates.
struct Area {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
};

class XCapture {
public:
    // Opens the connection on `name` (empty: $DISPLAY) unless one is open; true when a connection is open.
    static bool Open(const std::string& name);
    // The open connection, or null.
    static XCapture* Instance();

    ~XCapture();
    XCapture(const XCapture&) = delete;
    XCapture& operator=(const XCapture&) = delete;

    long ScreenWidth() const { return screenWidth_; }
    long ScreenHeight() const { return screenHeight_; }

    // Reads `width` x `height` pixels of the root at (x, y) into `out` (rows of `stride` pixels, 0x00RRGGBB); the part
    // outside the screen stays as it was.
    bool ReadRoot(long x, long y, int width, int height, uint32_t* out, int stride);
    // Reads the window's own pixels, border included, whatever covers it (at most `width` x `height`). False when the
    // server has no Composite, or the window is gone or not viewable.
    bool ReadWindowContent(unsigned long window, int width, int height, uint32_t* out, int stride);
    // The window's outer rectangle (border included) in root coordinates, and whether it is viewable (mapped with
    // all its ancestors). False when the window does not exist.
    bool WindowArea(unsigned long window, Area* area, bool* viewable);
    bool Cursor(CursorPicture* picture);

    bool HasShm() const { return hasShm_; }
    void SetUseShm(bool use);

private:
    XCapture() = default;
    bool Connect(const std::string& name);
    bool ReadImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride, bool shm);
    bool ShmImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride);
    void DropShm();

    std::mutex mutex_;
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    long screenWidth_ = 0;
    long screenHeight_ = 0;
    bool hasShm_ = false;
    bool useShm_ = true;
    bool hasComposite_ = false;
    bool hasFixes_ = false;
    std::set<unsigned long> redirected_;
    struct Shm;
    std::unique_ptr<Shm> shm_;
};

}  // namespace x11capture
