// The clipboard and the global memory blocks that carry its data, with the
// Win32 names.
//
// One clipboard per process: OpenClipboard takes it for a window (or for
// the calling thread with a null window) until CloseClipboard; EmptyClipboard
// makes the opener its owner.  SetClipboardData hands the block over to the
// clipboard (the caller must not free it); GetClipboardData lends a block
// that stays the clipboard's.  The backend is told of every change (X11
// offers CF_UNICODETEXT as the selections UTF8_STRING and the registered
// "HTML Format" as text/html) and is asked for data the process does not
// hold itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/window_types.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
               GHND = 0x0042, GPTR = 0x0040;
constexpr UINT CF_TEXT = 1, CF_UNICODETEXT = 13;

// Blocks above this size are refused (ERROR_NOT_ENOUGH_MEMORY).
constexpr size_t kMaxGlobalBlock = size_t(64) << 20;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // null on success

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE mem);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
// Registered formats are numbered from 0xC000; the same name in any case
// gives the same number.
UINT RegisterClipboardFormatW(const char16_t* name);

namespace win32_clipboard {

// The bytes of every format now on the clipboard (what the backend offers).
struct content {
    std::vector<std::pair<UINT, std::vector<uint8_t>>> formats;
};
content snapshot();
// The backend took the clipboard for another program: the process's own
// content is dropped, so that reads go to the backend.
void lost_to_other_program();

}  // namespace win32_clipboard
