// The capture connection to the X server over Xlib, MIT-SHM, Composite and XFixes.
#include "x11capture/XCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "x11capture/XErrors.h"

namespace x11capture {
namespace {

// Keeps one connection to the X server for the process and copies pixels, window places and the
// cursor from it. Open fills the slot once, and Instance hands out that object. Each read takes
// the object's lock, clears the display's error flag, sends its requests and then checks the flag,
// so the lock also keeps one call's error from being taken for another's. Root reads go through
// ReadImage to shared memory or XGetImage; window reads name a Composite pixmap and use XGetImage
// alone. The shared segment and the set of redirected windows live on between reads.
std::unique_ptr<XCapture>& Slot() {
    static std::unique_ptr<XCapture> slot;
    return slot;
}

std::mutex& OpenMutex() {
    static std::mutex mutex;
    return mutex;
}

// Copies an image's pixels (32 bits per pixel expected; others pixel by pixel) into rows of `stride`.
void CopyImage(XImage* image, int width, int height, uint32_t* out, int stride) {
    for (int row = 0; row < height; ++row) {
        uint32_t* target = out + static_cast<size_t>(row) * stride;
        // Whole words are copied for this layout only; XGetPixel works out the others from the
        // image's own format. Source rows lie bytes_per_line apart, which padding can make more
        // than width * 4.
        if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
            const auto* source =
                reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(row) * image->bytes_per_line);
            // The mask clears the top byte, which may hold alpha or padding, to keep the
            // 0x00RRGGBB form.
            for (int col = 0; col < width; ++col) target[col] = source[col] & 0x00FFFFFF;
            continue;
        }
        for (int col = 0; col < width; ++col)
            target[col] = static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
    }
}

}  // namespace

struct XCapture::Shm {
    XShmSegmentInfo info{};
    size_t size = 0;
};

// Once a connection is open, `name` is ignored. A failed Connect leaves the slot empty, so a later
// call can try again.
bool XCapture::Open(const std::string& name) {
    std::lock_guard<std::mutex> lock(OpenMutex());
    if (Slot()) return true;
    std::unique_ptr<XCapture> capture(new XCapture);
    if (!capture->Connect(name)) return false;
    Slot() = std::move(capture);
    return true;
}

// The slot is never emptied or replaced once filled, so the pointer stays valid until static
// objects are destroyed at exit.
XCapture* XCapture::Instance() {
    std::lock_guard<std::mutex> lock(OpenMutex());
    return Slot().get();
}

bool XCapture::Connect(const std::string& name) {
    // Needed before the display is opened, so that Xlib sets up its locking for it.
    XInitThreads();
    display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display_ == nullptr) return false;
    TrapXErrors(display_);
    root_ = DefaultRootWindow(display_);
    screenWidth_ = DisplayWidth(display_, DefaultScreen(display_));
    screenHeight_ = DisplayHeight(display_, DefaultScreen(display_));
    hasShm_ = XShmQueryExtension(display_) != 0;
    int event = 0;
    int error = 0;
    hasComposite_ = XCompositeQueryExtension(display_, &event, &error) != 0;
    hasFixes_ = XFixesQueryExtension(display_, &event, &error) != 0;
    return true;
}

XCapture::~XCapture() {
    // Open also destroys an object whose Connect failed, and that one has no display to close.
    if (display_ == nullptr) return;
    DropShm();
    UntrapXErrors(display_);
    XCloseDisplay(display_);
}

void XCapture::SetUseShm(bool use) {
    std::lock_guard<std::mutex> lock(mutex_);
    useShm_ = use;
}

void XCapture::DropShm() {
    if (!shm_) return;
    XShmDetach(display_, &shm_->info);
    // The detach is only queued until this round trip; after it the server has let go of the
    // segment and the memory can be unmapped.
    XSync(display_, False);
    shmdt(shm_->info.shmaddr);
    shm_.reset();
}

// Needs mutex_ held by the caller. The image is made with the default visual and depth, which
// suits the root but not every window's pixmap.
bool XCapture::ShmImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride) {
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    XImage* image =
        XShmCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), static_cast<unsigned>(depth),
                        ZPixmap, nullptr, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    // The image is created without data first because Xlib decides the row length. At 400 bytes a
    // row, 50 rows need 20000 bytes, so a kept segment of 30000 is used again and one of 10000 is
    // replaced.
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
    if (!shm_ || shm_->size < bytes) {
        DropShm();
        auto shm = std::make_unique<Shm>();
        shm->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm->info.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        shm->info.shmaddr = static_cast<char*>(shmat(shm->info.shmid, nullptr, 0));
        // Marks the segment for removal while it is mapped, so it goes with its last detach even
        // if the process dies. Linux still lets the server attach to it by id. Coming before the
        // check, this also removes the id when shmat failed.
        shmctl(shm->info.shmid, IPC_RMID, nullptr);
        if (shm->info.shmaddr == reinterpret_cast<char*>(-1)) {
            XDestroyImage(image);
            return false;
        }
        shm->info.readOnly = False;
        shm->size = bytes;
        ClearXError(display_);
        XShmAttach(display_, &shm->info);
        // XShmAttach reports nothing by itself; a refusal, as from a server on another machine,
        // shows only after this round trip.
        XSync(display_, False);
        if (XErrorSeen(display_)) {
            shmdt(shm->info.shmaddr);
            // This read fails, but later root reads take the XGetImage way.
            hasShm_ = false;
            XDestroyImage(image);
            return false;
        }
        shm_ = std::move(shm);
    }
    image->data = shm_->info.shmaddr;
    image->obdata = reinterpret_cast<char*>(&shm_->info);
    ClearXError(display_);
    const bool read = XShmGetImage(display_, drawable, image, static_cast<int>(x), static_cast<int>(y), AllPlanes) &&
                      !XErrorSeen(display_);
    if (read) CopyImage(image, width, height, out, stride);
    // The pixels belong to the segment kept in shm_, not to the image, so the image gives up the
    // pointer before it is destroyed.
    image->data = nullptr;
    XDestroyImage(image);
    return read;
}

bool XCapture::ReadImage(unsigned long drawable, long x, long y, int width, int height, uint32_t* out, int stride,
                         bool shm) {
    if (shm) return ShmImage(drawable, x, y, width, height, out, stride);
    ClearXError(display_);
    XImage* image = XGetImage(display_, drawable, static_cast<int>(x), static_cast<int>(y),
                              static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr || XErrorSeen(display_)) {
        if (image != nullptr) XDestroyImage(image);
        return false;
    }
    CopyImage(image, width, height, out, stride);
    XDestroyImage(image);
    return true;
}

bool XCapture::ReadRoot(long x, long y, int width, int height, uint32_t* out, int stride) {
    if (width <= 0 || height <= 0 || out == nullptr) return false;
    const long left = std::max(x, 0L);
    const long top = std::max(y, 0L);
    // The request is clipped because the server refuses a root read that reaches outside the
    // screen.
    const long right = std::min(x + width, screenWidth_);
    const long bottom = std::min(y + height, screenHeight_);
    if (right <= left || bottom <= top) return true;  // nothing of it is on the screen
    // Moves the target by the part cut off at the top and left: with x = -10, y = -5 and stride
    // 100, writing starts at 5 * 100 + 10 = 510.
    uint32_t* target = out + static_cast<size_t>(top - y) * stride + (left - x);
    std::lock_guard<std::mutex> lock(mutex_);
    return ReadImage(root_, left, top, static_cast<int>(right - left), static_cast<int>(bottom - top), target, stride,
                     hasShm_ && useShm_);
}

bool XCapture::ReadWindowContent(unsigned long window, int width, int height, uint32_t* out, int stride) {
    if (width <= 0 || height <= 0 || out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasComposite_) return false;
    ClearXError(display_);
    // The insert succeeds only for an id not yet in the set, so a window is redirected once, not
    // on every read. Automatic redirection leaves the server painting the window on the screen as
    // before.
    if (redirected_.insert(window).second) {
        XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
        XSync(display_, False);
        if (XErrorSeen(display_)) {
            redirected_.erase(window);
            return false;
        }
    }
    // Named anew for each read, because a window gets a new pixmap when it is resized and an older
    // name would keep showing the old one.
    Pixmap pixmap = XCompositeNameWindowPixmap(display_, window);
    XSync(display_, False);
    if (XErrorSeen(display_) || pixmap == None) {
        // The window vanished (or its id now names a new window): redirect again next time.
        redirected_.erase(window);
        return false;
    }
    Window root = 0;
    int px = 0;
    int py = 0;
    unsigned int pw = 0;
    unsigned int ph = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    bool read =
        XGetGeometry(display_, pixmap, &root, &px, &py, &pw, &ph, &border, &depth) != 0 && !XErrorSeen(display_);
    if (read) {
        // The window may have changed size since the caller measured it. Asked for 300x200 with a
        // pixmap of 280x220, this reads 280x200 and leaves the last 20 columns of `out` untouched.
        const int w = std::min(width, static_cast<int>(pw));
        const int h = std::min(height, static_cast<int>(ph));
        // No shared memory here: XGetImage follows the pixmap's own depth, which may differ from
        // the default one ShmImage uses.
        read = ReadImage(pixmap, 0, 0, w, h, out, stride, false);
    }
    // Each name holds a reference to the pixels on the server, so it is freed whether or not the
    // read worked.
    XFreePixmap(display_, pixmap);
    XSync(display_, False);
    return read;
}

bool XCapture::WindowArea(unsigned long window, Area* area, bool* viewable) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearXError(display_);
    // The size and the place come from two requests; with the server held between them, a move or resize by another
    // program cannot fall in between and give a place the window never had (its new corner with its old size).
    XGrabServer(display_);
    XWindowAttributes attributes;
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    const bool read = XGetWindowAttributes(display_, window, &attributes) != 0 && !XErrorSeen(display_) &&
                      XTranslateCoordinates(display_, window, root_, 0, 0, &rootX, &rootY, &child) &&
                      !XErrorSeen(display_);
    XUngrabServer(display_);
    // The ungrab would otherwise wait in Xlib's buffer, with other programs still held up by the
    // grab.
    XFlush(display_);
    if (!read) return false;
    // The translated point is the corner inside the border. With rootX 105, border 5 and width
    // 200, the outer rectangle starts at 100 and is 210 wide.
    area->x = rootX - attributes.border_width;
    area->y = rootY - attributes.border_width;
    area->width = attributes.width + 2L * attributes.border_width;
    area->height = attributes.height + 2L * attributes.border_width;
    *viewable = attributes.map_state == IsViewable;
    return true;
}

bool XCapture::Cursor(CursorPicture* picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasFixes_) return false;
    ClearXError(display_);
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (image == nullptr || XErrorSeen(display_)) return false;
    picture->x = image->x;
    picture->y = image->y;
    picture->xhot = image->xhot;
    picture->yhot = image->yhot;
    picture->width = image->width;
    picture->height = image->height;
    picture->serial = image->cursor_serial;
    const size_t count = static_cast<size_t>(image->width) * image->height;
    picture->argb.resize(count);
    // XFixes stores each 32-bit pixel in an unsigned long, which is 8 bytes on 64-bit Linux, so
    // the array is narrowed one by one and not copied as a block.
    for (size_t i = 0; i < count; ++i) picture->argb[i] = static_cast<uint32_t>(image->pixels[i]);
    XFree(image);
    return true;
}

}  // namespace x11capture
