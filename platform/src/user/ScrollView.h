// ScrollView - the system's vertical scrolling of a program's main window that is taller
// than the room the screen has for it: down to the screen's bottom, or to the top of the
// window's soft-key bar.
//
// A program's top-level window (made with a module instance, neither a child nor topmost)
// becomes a scrolled window when it reaches below the screen as it is made, or below the
// top of the soft-key bar that SHCreateMenuBar makes for it. It is then made narrower by
// the scroll bar's width (before WM_CREATE, or when its soft-key bar is made: a program
// lays out its controls after it made its bar, so they come beside the scroll bar), and the
// system shows a vertical scroll bar in that strip, from the window's top down to the end
// of its room.
//
// Scrolling moves the window up: its top never lies below where it was made, its bottom
// never above the end of its room; what goes up passes under the navigation bar. The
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
// CreateWindowExW, before WM_CREATE of a window MakesScrolledWindow chose: it scrolls.
void BeginScrolledWindow(HWND window);
// CreateWindowExW, after WM_CREATE of such a window: shows its bar.
void AttachScrollView(HWND window);
// SHCreateMenuBar, once the soft-key bar of `owner` is made with its top at barTop (screen
// pixels): a program's window reaching below it scrolls within the room above it.
void KeepAboveSoftKeys(HWND owner, int barTop);
// DestroyWindow: the window's bar goes with it.
void DetachScrollView(HWND window);
// MoveWindow, after the window moved or changed its size.
void ScrolledWindowMoved(HWND window);
// SetFocus: scrolls the focused window's scrolled top-level window to show it.
void ScrollIntoView(HWND focused);
// The offset a scrolled window is scrolled by, in its units (0 for any other window).
int ScrollOffsetOf(HWND window);

}  // namespace ce::user
