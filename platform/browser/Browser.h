// One browser of the engine: its identifier, main frame and client, and the host operations (closing, resizing,
// painting, input, developer tools). A windowless browser paints into buffers handed to its render handler; a
// windowed one lives in a platform/win child window.
//
// Threads: GetIdentifier, GetMainFrame, SendProcessMessage and the state getters are safe from any thread. The
// host operations are called on the pump thread; what they cause (callbacks, painting, input reaching the page)
// happens in a later DoMessageLoopWork, in call order.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/BrowserTypes.h"
#include "browser/InputRecord.h"
#include "browser/ProcessMessage.h"
#include "browser/ScriptContext.h"

namespace browser {

class Client;
class Frame;

class Browser : public std::enable_shared_from_this<Browser> {
public:
    // Layer: made by the engine only.
    static std::shared_ptr<Browser> Create(int id, const WindowInfo& info, std::shared_ptr<Client> client);
    Browser(int id, const WindowInfo& info, std::shared_ptr<Client> client);
    ~Browser();

    int GetIdentifier() const { return id_; }
    bool IsSame(const std::shared_ptr<Browser>& other) const { return other.get() == this; }
    std::shared_ptr<Frame> GetMainFrame() const { return frame_; }
    // The host operations live on the browser itself.
    Browser* GetHost() { return this; }
    std::shared_ptr<Client> GetClient() const;
    bool IsWindowless() const { return windowless_; }
    // The child window of a windowed browser (null for windowless ones).
    win::HWND GetWindowHandle() const { return hwnd_; }
    win::HWND GetParentWindowHandle() const { return parent_; }
    bool IsLoading() const;
    void Reload();
    // Sends to the browser side (delivered to the client on the pump thread) or to the renderer (delivered to the
    // application's render-process handler on the renderer thread). Messages of one direction arrive in order.
    bool SendProcessMessage(ProcessId target, ProcessMessagePtr message);

    // ---- Host operations (pump thread) ----
    // Closes the browser: DoClose, the page's context is released, OnBeforeClose; `force` skips nothing here.
    void CloseBrowser(bool force);
    // The view changed size: asks GetViewRect again and paints.
    void WasResized();
    void Invalidate(PaintElementType type);
    void SendMouseMoveEvent(const MouseEvent& event, bool mouseLeave);
    void SendMouseClickEvent(const MouseEvent& event, MouseButtonType type, bool mouseUp, int clickCount);
    void SendMouseWheelEvent(const MouseEvent& event, int deltaX, int deltaY);
    void SendKeyEvent(const KeyEvent& event);
    void SendFocusEvent(bool setFocus);
    void SendCaptureLostEvent();
    // Opens the developer tools in a pop-up the layer records (title from `info.window_name`).
    void ShowDevTools(const WindowInfo& info, std::shared_ptr<Client> client, const BrowserSettings& settings);

    // ---- Layer internals (the engine's) ----
    // Starts navigation number *seq; a running load is cancelled and its address given in *abortedUrl (empty
    // when none ran). False once the browser is closed.
    bool BeginLoad(const std::string& url, std::shared_ptr<std::atomic<bool>> cancel, uint64_t* seq,
                   std::string* abortedUrl);
    bool IsCurrentLoad(uint64_t seq) const;
    // True once any load has been started.
    bool HasNavigated() const;
    // Ends navigation `seq`; false when it is no longer the current one.
    bool EndLoad(uint64_t seq);
    void CancelLoad();
    std::string GetLoadingUrl() const;
    std::string GetCommittedUrl() const;
    std::string GetDocument() const;
    void Commit(const std::string& url, const std::string& document, uint32_t color);
    uint32_t GetPaintColor() const;
    void SetPaintColor(uint32_t bgra);
    void SetPaintSizeOverride(int width, int height);
    bool GetPaintSizeOverride(int* width, int* height) const;
    void AddInput(const InputRecord& record);
    std::vector<InputRecord> Inputs() const;
    bool IsClosed() const;
    void MarkClosed();
    void DropClient();
    void SetWindowHandle(win::HWND hwnd) { hwnd_ = hwnd; }
    // Renderer thread only: the page's context and input listener.
    ScriptContextPtr rendererContext;
    std::function<void(const InputRecord&)> rendererInputListener;

private:
    const int id_;
    const bool windowless_;
    const win::HWND parent_;
    win::HWND hwnd_ = nullptr;
    std::shared_ptr<Frame> frame_;

    mutable std::mutex mutex_;
    std::shared_ptr<Client> client_;
    uint64_t seq_ = 0;
    uint64_t activeSeq_ = 0;
    std::string loadingUrl_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::string url_;
    std::string document_;
    uint32_t color_ = 0xFFFFFFFF;
    int overrideWidth_ = 0;
    int overrideHeight_ = 0;
    std::vector<InputRecord> inputs_;
    bool closed_ = false;
};

using BrowserPtr = std::shared_ptr<Browser>;

}  // namespace browser
