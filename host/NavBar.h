// NavBar - the navigation bar across the top of the screen: the Start button at the left,
// the title of the foreground window, and the emulated clock (hours and minutes) at the
// right, drawn by the system at the screen's real resolution.
//
// The bar is a topmost top-level window, the screen's width and 26 pixels high at 96 dpi
// (52 at 192). The foreground window is the topmost visible top-level window that is not
// one of the system's own topmost windows (the bar, the input panel, the bubbles) and has a
// title: the Today screen, a started program's main window, or a dialog it opened. The bar
// follows that title at each idle step of the message loop (a new window, a window gone,
// SetWindowTextW) and repaints only when what it shows changes; a timer wakes it when the
// minute changes. A title too long for its place is cut after a whole character and ends in
// "..." (DT_END_ELLIPSIS). A tap on the bar does nothing.
#pragma once

#include <string>

#include "windows.h"

namespace host {

// Creates the bar (once per process) and starts following the foreground window. The
// texts of the Start button come in the device's language, and so do those of the
// system's other parts from then on (ce::Device().english).
HWND CreateNavBar(bool english);
void DestroyNavBar();
// The bar's height on this device's screen.
int NavBarHeight();
// The title the bar shows now.
std::u16string NavBarTitle();

}  // namespace host
