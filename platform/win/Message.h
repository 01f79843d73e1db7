// Per-thread message queues: stands in for the Win32 queue calls (post, send, get, peek, dispatch, quit) and the
// thread timers. One queue per thread, made on the thread's first call here; window handles (Window.h) belong to
// the thread that created them, and posting to a window queues on that thread.
//
// Guarantees: posted messages of one queue are taken in posting order; sent messages are run before posted ones,
// whenever the target thread takes messages or waits in its own SendMessage; WM_QUIT (PostQuitMessage) comes after
// every posted message; WM_TIMER is produced only when no posted message waits, at most once per timer however late
// the thread is, and its due times are on the clock layer (win/Clock.h), so a manual clock drives timers.
//
// Not provided: input, paint and hook messages, character translation (TranslateMessage answers FALSE and posts
// nothing), message filters beyond window and range, MsgWaitForMultipleObjects, per-message time-outs.
//
// Threads: every function is safe from any thread; those that take messages work on the calling thread's queue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

struct HWND__;
using HWND = HWND__*;  // pointer-sized opaque handle; never reused within a process
using UINT = uint32_t;
using DWORD = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
// BOOL results are 1 and 0 (no TRUE/FALSE names here: other libraries' headers define them as macros).

struct POINT {
    long x = 0;
    long y = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // low 32 bits of the clock layer's NowMs when queued
    POINT pt;
};

// Messages this layer and its users rely on (Win32 values).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCDESTROY = 0x0082;  // the final message a window gets
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Thread-timer interval limits: SetTimer clamps into this range.
constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// The kernel thread id of the calling thread.
DWORD GetCurrentThreadId();

// Queues a message for `hwnd`'s thread. nullptr posts a thread message to the calling thread. FALSE when the
// window does not exist (any more).
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a thread message (hwnd nullptr) for thread `threadId`. FALSE when that thread has no queue (it never called
// a queue function, or it has ended).
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs `hwnd`'s procedure with the message and answers its result. On the window's own thread it runs at once;
// from another thread the caller blocks until the owner has run it, and meanwhile runs messages other threads send
// to the caller. Answers 0 at once for a missing window, and releases a waiting caller with 0 when the window is
// destroyed or its thread ends before running the message.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Takes the next message of the calling thread, waiting for one. Runs incoming sent messages while it waits.
// `hwnd` nullptr takes any message, (HWND)-1 only thread messages, a window only that window's; min/max 0/0 take
// every message number. Answers 0 for WM_QUIT, -1 for a bad call (null msg, or `hwnd` not a window), else 1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
// As GetMessage without waiting: TRUE when a message was found (and removed with PM_REMOVE).
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
// No keyboard input in this layer: answers FALSE and posts nothing.
BOOL TranslateMessage(const MSG* msg);
// Runs the window procedure of msg->hwnd (on its own thread only), or for WM_TIMER with a procedure in lParam that
// timer procedure when the timer is still set on this thread. Answers the procedure's result, else 0.
LRESULT DispatchMessage(const MSG* msg);
// Makes the calling thread's GetMessage answer WM_QUIT (wParam = exitCode) once its posted messages are taken.
void PostQuitMessage(int exitCode);

// Thread timers. hwnd nullptr: a thread timer whose id this call chooses (or `idEvent` when it names a timer of this
// thread, which is then reset); the answer is the id, 0 on failure. With a window of this thread: the timer
// (hwnd, idEvent), answer nonzero. The interval is clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. WM_TIMER
// messages of a timer reach only the thread that set it. KillTimer works only on the calling thread's timers.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

namespace test {
// Queues that exist now (threads that called a queue function and have not ended).
size_t QueueCount();
// Messages waiting in thread `threadId`'s queue (posted, plus sent ones not yet run).
size_t PendingMessageCount(DWORD threadId);
// Timers set on thread `threadId`.
size_t TimerCount(DWORD threadId);
// Whether thread `threadId` is asleep in GetMessage's wait for a message now.
bool IsWaitingForMessages(DWORD threadId);
// Times thread `threadId` has come back from GetMessage's wait, whatever woke it (a message, a sent message, its
// second source, a timer's due time): the iterations of its waiting loop.
uint64_t WakeCount(DWORD threadId);
}  // namespace test

}  // namespace win
