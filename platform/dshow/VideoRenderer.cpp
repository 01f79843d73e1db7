// The default video renderer and its video window.
#include "VideoRenderer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

// Takes uncompressed video on one input pin and keeps the latest frame and the window's properties
// in a record instead of drawing them. The renderer shares each record with a global list, so
// tests can still read it after the renderer is gone. Samples arrive on the streaming thread,
// update the record under its mutex and wake whoever waits for a frame count. The list and each
// window have their own mutex, and no code here holds both at once.
constexpr wchar_t kInputPin[] = L"Input";
// The style of a new video window: a top-level overlapped window with its caption and frame, clipping its children.
constexpr long kDefaultStyle = 0x00CF0000 | 0x02000000 | 0x04000000;
constexpr long kDefaultWidth = 240;
constexpr long kDefaultHeight = 180;

}  // namespace

// Owned jointly by its renderer and the global list. The mutex guards the record, and `framed` is
// signalled after each counted frame.
struct VideoRenderer::Window {
    std::mutex mutex;
    std::condition_variable framed;
    test::VideoWindowRecord record;
};

namespace {

// Windows stand in the order they were made; WaitForVideoFrames picks one by its index here.
struct WindowList {
    std::mutex mutex;
    std::vector<std::shared_ptr<VideoRenderer::Window>> windows;
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
WindowList& Windows() { return win::LibraryObject<WindowList>(); }

std::shared_ptr<VideoRenderer::Window> NewWindow() {
    auto window = std::make_shared<VideoRenderer::Window>();
    // No lock is needed for these writes, because no other thread can reach the window until it is
    // in the list.
    window->record.style = kDefaultStyle;
    window->record.width = kDefaultWidth;
    window->record.height = kDefaultHeight;
    WindowList& list = Windows();
    std::lock_guard lock(list.mutex);
    list.windows.push_back(window);
    return window;
}

}  // namespace

VideoRenderer::VideoRenderer() : FilterBase(CLSID_VideoRenderer, {}), window_(NewWindow()) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = &VideoRenderer::Accepts;
    input.connected = [this](const MediaType& type) { OnConnected(type); };
    input.receive = [this](IMediaSample* sample) { return OnSample(sample); };
    input_ = AddPin(std::make_unique<SinkPin>(this, std::move(input)));
}

VideoRenderer::~VideoRenderer() {
    std::lock_guard lock(window_->mutex);
    // The record outlives the renderer in the list, and this flag is how a reader can tell.
    window_->record.released = true;
}

// Each cast must name its interface: the two bases lie at different addresses in the object, and
// the void pointer no longer shows which was meant.
void* VideoRenderer::ExtraInterface(const IID& iid) {
    if (iid == IVideoWindow::Iid()) {
        return static_cast<IVideoWindow*>(this);
    }
    return iid == IBasicVideo::Iid() ? static_cast<IBasicVideo*>(this) : nullptr;
}

// A negative height passes, as it only means top-down rows; a size of zero does not. The format is
// tested before InfoOf reads it.
bool VideoRenderer::Accepts(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type);
    const std::optional<PixelFormat> format = PixelFormatOfSubtype(type.subtype);
    return type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo && header != nullptr &&
           header->biWidth > 0 && header->biHeight != 0 && format && !InfoOf(*format).encoded;
}

void VideoRenderer::OnConnected(const MediaType& type) {
    // Used without a null check, which relies on the type having passed Accepts.
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type.Get());
    std::lock_guard lock(window_->mutex);
    window_->record.videoWidth = header->biWidth;
    window_->record.videoHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
}

HRESULT VideoRenderer::OnSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length <= 0) {
        // An empty or unreadable sample is skipped without being counted, and success keeps the
        // stream going.
        return S_OK;
    }
    std::lock_guard lock(window_->mutex);
    ++window_->record.frames;
    // A copy is kept because the sample's memory belongs to the upstream side and may be reused
    // after this call.
    window_->record.lastFrame.assign(data, data + length);
    window_->framed.notify_all();
    return S_OK;
}

HRESULT VideoRenderer::put_Owner(OAHWND owner) {
    std::lock_guard lock(window_->mutex);
    window_->record.owner = owner;
    return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner) {
    if (owner == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(window_->mutex);
    *owner = window_->record.owner;
    return S_OK;
}

HRESULT VideoRenderer::put_WindowStyle(long style) {
    std::lock_guard lock(window_->mutex);
    window_->record.style = style;
    return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(long* style) {
    if (style == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(window_->mutex);
    *style = window_->record.style;
    return S_OK;
}

HRESULT VideoRenderer::put_Visible(long visible) {
    // Automation booleans are -1 and 0, so a plain 1 is refused.
    if (visible != OATRUE && visible != OAFALSE) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(window_->mutex);
    window_->record.visible = visible == OATRUE;
    return S_OK;
}

HRESULT VideoRenderer::get_Visible(long* visible) {
    if (visible == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(window_->mutex);
    *visible = window_->record.visible ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
    std::lock_guard lock(window_->mutex);
    window_->record.left = left;
    window_->record.top = top;
    window_->record.width = width;
    window_->record.height = height;
    return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(long* left, long* top, long* width, long* height) {
    // All four pointers are checked before the first write, so a failed call leaves the caller's
    // values untouched.
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(window_->mutex);
    *left = window_->record.left;
    *top = window_->record.top;
    *width = window_->record.width;
    *height = window_->record.height;
    return S_OK;
}

HRESULT VideoRenderer::GetVideoSize(long* width, long* height) {
    if (width == nullptr || height == nullptr) {
        return E_POINTER;
    }
    // The record keeps the last size after a disconnect, so the pin is asked whether the size
    // still applies.
    if (input_->Connected().Empty()) {
        return VFW_E_NOT_CONNECTED;
    }
    std::lock_guard lock(window_->mutex);
    *width = window_->record.videoWidth;
    *height = window_->record.videoHeight;
    return S_OK;
}

// Drops only the list's references. A living renderer keeps its window and goes on filling it, but
// tests no longer find it, and the next new window gets index 0.
void ForgetVideoWindows() {
    WindowList& list = Windows();
    std::lock_guard lock(list.mutex);
    list.windows.clear();
}

namespace test {
std::vector<VideoWindowRecord> VideoWindows() {
    // The pointers are copied under the list's lock and the records read after it is released, so
    // copying large frames does not hold up new renderers. Each record is consistent in itself,
    // but two records may come from different moments.
    std::vector<std::shared_ptr<VideoRenderer::Window>> windows;
    {
        WindowList& list = Windows();
        std::lock_guard lock(list.mutex);
        windows = list.windows;
    }
    std::vector<VideoWindowRecord> records;
    for (const auto& window : windows) {
        std::lock_guard lock(window->mutex);
        records.push_back(window->record);
    }
    return records;
}

// An unknown index fails at once. Otherwise this waits up to 5 seconds for the total since the
// window was made, so a count already reached returns true without waiting.
bool WaitForVideoFrames(size_t index, uint64_t frames) {
    std::shared_ptr<VideoRenderer::Window> window;
    {
        WindowList& list = Windows();
        std::lock_guard lock(list.mutex);
        if (index >= list.windows.size()) {
            return false;
        }
        window = list.windows[index];
    }
    std::unique_lock lock(window->mutex);
    return window->framed.wait_for(lock, std::chrono::seconds(5), [&] { return window->record.frames >= frames; });
}
}  // namespace test

}  // namespace dshow
