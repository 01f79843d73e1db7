// The system open-file dialog: stands in for GetOpenFileNameW. The caller's filter pairs, filter index, buffer size
// and flags are read as Win32 reads them; the chosen path is written into the caller's buffer. The chooser itself is
// whatever the program registered (the toolkit layer registers its own modal chooser); without one the dialog
// answers as cancelled. Tests script the answer instead and read the recorded calls.
//
// Not provided: multiple selection, hooks and templates, the save dialog, CommDlgExtendedError beyond the buffer
// size; OFN_NOCHANGEDIR is always honoured (the process's current folder is never changed).
//
// Threads: the thread that owns `hwndOwner` (the UI thread); the scripted answers and the records are locked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win/Message.h"

namespace win {

constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    const wchar_t* lpstrFilter = nullptr;  // pairs of (label, patterns), each ending with L'\0', then one more L'\0'
    DWORD nFilterIndex = 0;                // 1-based; 0 selects the first pair
    wchar_t* lpstrFile = nullptr;          // in: the initial name; out: the chosen path
    DWORD nMaxFile = 0;                    // the size of lpstrFile in characters, the ending L'\0' included
    const wchar_t* lpstrTitle = nullptr;
    DWORD Flags = 0;
};

// One shown dialog as the chooser (and the recorded call) sees it.
struct OpenFileRequest {
    HWND owner = nullptr;
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    DWORD filterIndex = 0;
    DWORD maxFile = 0;
    DWORD flags = 0;
    std::wstring title;
};

// Shows the dialog: 1 with the path in lpstrFile when the user chose a file, 0 when cancelled or when the path does
// not fit the buffer (CommDlgExtendedError then answers FNERR_BUFFERTOOSMALL). With OFN_FILEMUSTEXIST a path that
// names no existing file counts as cancelled.
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();

// The chooser of a run: answers the chosen path, or nothing when the user cancelled.
using OpenFileChooser = std::function<std::optional<std::wstring>(const OpenFileRequest&)>;
void SetOpenFileChooser(OpenFileChooser chooser);

namespace test {
// The next dialogs answer these, in order (nothing: cancelled), before any registered chooser.
void ScriptOpenFile(std::optional<std::wstring> path);
std::vector<OpenFileRequest> OpenFileCalls();
void ResetOpenFile();
}  // namespace test

}  // namespace win
