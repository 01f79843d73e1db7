// File drag and drop onto a window: stands in for DragAcceptFiles, DragQueryFileW and DragFinish of the shell, and
// for ChangeWindowMessageFilter. A window that accepts files gets WM_DROPFILES posted with a drop handle in wParam;
// the handle lists the dropped paths until DragFinish releases it. Tests drop files through test::DropFiles (the
// toolkit's test driver wraps it); there is no drag source here.
//
// ChangeWindowMessageFilter has nothing to let through (there are no integrity levels): the call is recorded and
// answers success.
//
// Not provided: the drop point (DragQueryPoint), OLE drag and drop, IDropTarget.
//
// Threads: any thread; the accepting windows, the open handles and the records are locked.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "win/Message.h"

namespace win {

struct HDROP__;
using HDROP = HDROP__*;

constexpr UINT WM_COPYGLOBALDATA = 0x0049;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr DWORD MSGFLT_ADD = 1;
constexpr DWORD MSGFLT_REMOVE = 2;
// DragQueryFileW's index that asks for the number of files.
constexpr UINT kDragQueryCount = 0xFFFFFFFF;

// Lets `hwnd` take dropped files (accept true) or stops it.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index kDragQueryCount: the number of files. With a null buffer: the length of file `index` in characters
// (without the ending L'\0'). Otherwise copies at most cch - 1 characters of it and an ending L'\0' into `buffer`
// and answers the characters copied. 0 for an unknown handle or index.
UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT cch);
// Releases the handle; later queries answer 0.
void DragFinish(HDROP drop);
// Records the change and answers TRUE.
BOOL ChangeWindowMessageFilter(UINT message, DWORD flag);

namespace test {
// Whether `hwnd` accepts dropped files now.
bool AcceptsFiles(HWND hwnd);
// Drops `paths` onto `hwnd`: posts WM_DROPFILES with a new handle. False (nothing posted) when the window does not
// accept files.
bool DropFiles(HWND hwnd, const std::vector<std::wstring>& paths);
// Handles posted and not released yet.
size_t OpenDropCount();
// ChangeWindowMessageFilter's calls so far, (message, flag) in order.
std::vector<std::pair<UINT, DWORD>> MessageFilterCalls();
void ResetDragDrop();
}  // namespace test

}  // namespace win
