// SoftKeyBar - the Today screen's soft-key bar across the bottom of the screen: two keys,
// the calendar at the left and the contacts at the right, named in the device's language.
//
// The bar is a top-level window of the system, the screen's width and 26 pixels high at
// 96 dpi (52 at 192), drawn as a program's soft-key bar is (the same colours, each key half
// the width, its word centred). A key starts its program when the stylus is lifted on the
// key it went down on: the calendar `\Windows\poutlook.exe calendar`, the contacts
// `\Windows\poutlook.exe contacts` (CreateProcessW, so each start is logged as any start).
// The Today screen lies between the navigation bar and this bar.
#pragma once

#include "windows.h"

namespace host {

// Creates the bar (once per process); the keys' words come in the device's language.
HWND CreateSoftKeyBar(bool english);
void DestroySoftKeyBar();
// The bar's height on this device's screen.
int SoftKeyBarHeight();

}  // namespace host
