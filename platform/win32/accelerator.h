// Accelerator tables: keyboard shortcuts that become WM_COMMAND.
//
// An entry with FVIRTKEY matches WM_KEYDOWN (WM_SYSKEYDOWN with Alt) of its
// virtual key when Shift, Ctrl and Alt are down exactly as its flags say;
// an entry without it matches WM_CHAR (WM_SYSCHAR with FALT) of its
// character.  The first matching entry wins.  A hit sends WM_COMMAND
// (low word the command, high word 1) to the window, as Windows does.
#pragma once

#include "platform/win32/window_types.h"

struct HACCEL__;
using HACCEL = HACCEL__*;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries into `out`; with a null `out`, the number of entries.
int CopyAcceleratorTableW(HACCEL table, ACCEL* out, int count);
int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg);
