// The modal loop of the tools' drags (pans, rubber bands, frame resizes):
// while it runs, the map window holds the mouse capture and the loop takes
// every message of the thread's queue itself, handing each to the drag
// first; what the drag leaves is dispatched, so that other windows stay
// alive meanwhile.
//
// A dispatched message may close the map window or detach the view from it
// (the view then stays alive until the message that started the drag
// returns, and so does the tool).  The loop sees that and ends with `gone`;
// the drag must then touch neither the window nor the map any more.
#pragma once

#include <functional>

#include "platform/win32/window_types.h"

class IVLMapView;

// What the drag makes of one message.
enum class modal_step {
    dispatch,  // not the drag's: translate and dispatch it
    next,      // taken: go on
    end,       // the drag is over
    cancel,    // the drag is cancelled
};

enum class modal_result { ended, cancelled, gone };

// Takes the capture for hwnd and runs until the drag ends or cancels, the
// capture goes elsewhere (cancelled), the thread is asked to quit (the quit
// request is posted again; cancelled) or the window goes (gone).  The
// capture is released at the end when the window still holds it.
modal_result run_modal_loop(IVLMapView* view, HWND hwnd,
                            const std::function<modal_step(const MSG&)>& step);

// The window has been destroyed or the view no longer draws into it.
bool window_gone(IVLMapView* view, HWND hwnd);

// Escape pressed on any window of the thread (keys go to the focus window).
bool is_escape(const MSG& m);

// The end of a band or a frame's drag by the buttons: the left button's
// release ends it; the right one's too, except that a right click (released
// at the press point, when right_click is set) is handed to the window (its
// context menu) and cancels; another press or Escape cancels.  Other
// messages are dispatched.
modal_step button_drag_step(const MSG& m, HWND hwnd, POINT press, bool right_click);
