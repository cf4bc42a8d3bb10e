// Input - the input queue, its routing to windows, the focus, the capture and the key window.
//
// Stylus events, keys and characters wait in the input queue and are routed to a window
// only when the message loop takes them, so capture and focus set by earlier messages
// count: stylus events go to the capture window or else to the topmost visible enabled
// window under the point, keys and characters to the focus, else the key window, else the
// bottom top-level window.
#pragma once

#include <deque>

#include "windows.h"

namespace ce::user {

struct InputEvent {
    enum class Kind { StylusDown, StylusMove, StylusUp, KeyDown, KeyUp, Char };
    Kind kind = Kind::StylusDown;
    POINT screen{};  // stylus events
    UINT code = 0;   // virtual key or character
};

void PostInput(const InputEvent& event);
std::deque<InputEvent>& PendingInput();
bool StylusIsDown();

// The window that keys and characters go to when no window has the focus.
void SetKeyWindow(HWND window);
HWND KeyWindow();

// For the message loop: the first input event as a message, when it matches the filter
// (taken off the queue when remove is set). Events no window takes are dropped.
bool TakeInput(MSG& out, HWND filter, UINT min, UINT max, bool remove);

// Called when a window goes away, so that focus, capture and the key window forget it.
void ForgetWindowInput(HWND handle);

}  // namespace ce::user
