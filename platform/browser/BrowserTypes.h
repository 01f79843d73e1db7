// Value types of the embedded browser layer: process ids, error numbers, event flags, input events, rectangles,
// window information and the engine and browser settings.
// Value types only; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/Message.h"

namespace browser {

// Where a process message goes.
enum ProcessId { PID_BROWSER = 0, PID_RENDERER = 1 };

// Network error numbers the engine reports to OnLoadError.
enum ErrorCode : int {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_TIMED_OUT = -7,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_SSL_PROTOCOL_ERROR = -107,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_CONNECTION_TIMED_OUT = -118,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_TOO_MANY_REDIRECTS = -310,
    ERR_EMPTY_RESPONSE = -324,
    ERR_HTTP_RESPONSE_CODE_FAILURE = -379,
    ERR_INSECURE_RESPONSE = -501,
};

// The engine's text for an error number ("net::ERR_CONNECTION_REFUSED"); "net::ERR_FAILED" for unknown numbers.
std::string ErrorText(int code);

// Modifier bits of input events.
enum EventFlags : uint32_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
};

enum MouseButtonType { MBT_LEFT = 0, MBT_MIDDLE = 1, MBT_RIGHT = 2 };

enum KeyEventType { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN = 1, KEYEVENT_KEYUP = 2, KEYEVENT_CHAR = 3 };

enum PaintElementType { PET_VIEW = 0, PET_POPUP = 1 };

struct MouseEvent {
    int x = 0;
    int y = 0;
    uint32_t modifiers = 0;
};

struct KeyEvent {
    KeyEventType type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    bool is_system_key = false;
    char16_t character = 0;
    char16_t unmodified_character = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// How a browser is shown: windowless (pixels to the render handler), a child window of a rectangle, or a pop-up.
struct WindowInfo {
    win::HWND parent_window = nullptr;
    bool windowless_rendering_enabled = false;
    bool popup = false;
    win::DWORD style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string window_name;

    void SetAsWindowless(win::HWND parent) {
        parent_window = parent;
        windowless_rendering_enabled = true;
    }
    void SetAsChild(win::HWND parent, const Rect& rc) {
        parent_window = parent;
        x = rc.x;
        y = rc.y;
        width = rc.width;
        height = rc.height;
    }
    void SetAsPopup(win::HWND parent, const std::string& title) {
        parent_window = parent;
        popup = true;
        window_name = title;
    }
};

// Per-browser settings: a windowless browser paints at most `windowless_frame_rate` times a second.
struct BrowserSettings {
    int windowless_frame_rate = 30;
    uint32_t background_color = 0;
};

// Engine settings given to Initialize. The last group is the layer's own.
struct Settings {
    bool single_process = false;
    bool no_sandbox = false;
    bool external_message_pump = false;
    bool multi_threaded_message_loop = false;
    std::string product_version;
    std::string log_file;
    std::string resources_dir_path;
    std::string locales_dir_path;
    // 0: no remote inspector; otherwise the inspector listens on 127.0.0.1 at this port.
    int remote_debugging_port = 0;
    // Layer: an extra CA file trusted beside the system's for the hosts its certificates sign (TLS is always
    // verified).
    std::string extra_ca_file;
    // Layer: a main-frame load that has not ended after this many milliseconds of the clock layer fails with
    // ERR_TIMED_OUT.
    uint64_t load_timeout_ms = 60'000;
    // Layer: the folder of the web-process module; empty: "<program>-webext" beside the program file.
    std::string web_extensions_dir;
};

// The process's arguments (program first) and instance handle.
struct MainArgs {
    void* instance = nullptr;
    std::vector<std::string> argv;
};

}  // namespace browser
