// Messages and the message queue of each thread.
//
// Every thread that touches the window system has one queue.  GetMessage
// and PeekMessage look, in this order, at: messages sent from other threads
// (handled inside the call, never returned), posted messages, the quit
// request, input, WM_PAINT for a window of the thread with an update
// region, and WM_TIMER for a due timer.  A sender to another thread's
// window waits for the reply while it keeps handling messages sent to its
// own thread, so two threads that send to each other do not deadlock.
// Timers run on the clock of the window system (clock.h): virtual on the
// headless backend.
#pragma once

#include "platform/win32/window_constants.h"
#include "platform/win32/window_types.h"

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Gives up after `timeout` ms (0 and ERROR_TIMEOUT), or at once when the
// window is gone; the result goes to *result.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
// As SendMessage on the window's own thread; to another thread it is queued
// as a sent message and the caller does not wait.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// hwnd null posts a thread message to the calling thread.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

// 0 on WM_QUIT, -1 for a window filter that names no window of this thread.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
LRESULT DispatchMessageW(const MSG* msg);
// Posts WM_CHAR (WM_SYSCHAR with Alt) for each UTF-16 unit typed with a key.
BOOL TranslateMessage(const MSG* msg);
BOOL WaitMessage();
// QS_* flags of what is waiting: the high word all of it, the low word what
// came since the last call and still waits.
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
LONG GetMessagePos();

// A window timer (hwnd set) or a thread timer (hwnd null: a new id is made).
// Elapse times are clamped to 10 ms .. 0x7FFFFFFF ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Registers a message number for a name (0xC000..0xFFFF), the same for
// the same name in any case.
UINT RegisterWindowMessageW(const char16_t* name);
