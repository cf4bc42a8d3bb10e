// ScrollView - the system's vertical scrolling of a program's main window that is taller
// than the room the screen has for it, between its top and the soft-key bar.
//
// A program's top-level window (made with a module instance, neither a child nor topmost)
// whose bottom lies below the top of the soft-key bar's place (the screen's bottom 26
// units) when it is made becomes a scrolled window: before WM_CREATE it is made narrower
// by the scroll bar's width, so that the program lays its controls out beside the bar, and
// once it is made the system shows a vertical scroll bar in that strip, from the window's
// top down to the soft-key bar.
//
// Scrolling moves the window up: its top never lies below where it was made, its bottom
// never above the soft-key bar's top; what goes up passes under the navigation bar. The
// bar's arrows move by a line (13 units), a tap on its track beside the thumb by the room
// less a line, and the thumb follows the stylus. Focus given to a control of a scrolled
// window (SetFocus) scrolls it so that the control is in view. When the program moves or
// resizes the window itself, the scrolling starts again from there.
#pragma once

#include "windows.h"

namespace ce::user {

// CreateWindowExW, for a top-level window before WM_CREATE: whether it is to scroll, and
// then its width is narrowed by the bar's width (in the window's units).
bool MakesScrolledWindow(HINSTANCE instance, DWORD style, DWORD exStyle, int unit, int y,
                         int height, int& width);
// CreateWindowExW, after WM_CREATE of a window MakesScrolledWindow chose: shows its bar.
void AttachScrollView(HWND window);
// DestroyWindow: the window's bar goes with it.
void DetachScrollView(HWND window);
// MoveWindow, after the window moved or changed its size.
void ScrolledWindowMoved(HWND window);
// SetFocus: scrolls the focused window's scrolled top-level window to show it.
void ScrollIntoView(HWND focused);
// The offset a scrolled window is scrolled by, in its units (0 for any other window).
int ScrollOffsetOf(HWND window);

}  // namespace ce::user
