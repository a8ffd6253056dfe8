// Threads, events and waits with the Win32 names.
//
// Handles are numbers in a handle table (as window handles are): a handle
// that was closed is invalid, never a dangling pointer.  A thread handle is
// signalled when the thread ends; events are manual-reset or auto-reset.
// Wait timeouts run on the system clock.
#pragma once

#include <cstddef>

#include "platform/win32/window_constants.h"
#include "platform/win32/window_types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void*);

HANDLE CreateThread(void* security, size_t stack, LPTHREAD_START_ROUTINE start, void* param,
                    DWORD flags, DWORD* thread_id);
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);  // STILL_ACTIVE while running
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout);
// Also returns WAIT_OBJECT_0 + count when input of the kinds in `wake_mask`
// (QS_*) is waiting in the calling thread's queue.  Messages sent to the
// thread are handled while it waits.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout,
                                DWORD wake_mask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeout,
                                  DWORD wake_mask, DWORD flags);
void Sleep(DWORD ms);

// Waits for `handle` while dispatching the calling thread's messages, as
// the main thread waits for its splash threads.  WAIT_OBJECT_0 when the
// handle was signalled, WAIT_TIMEOUT or WAIT_FAILED.  A WM_QUIT seen on the
// way is posted again for the outer loop.
DWORD wait_dispatching(HANDLE handle, DWORD timeout = INFINITE);
