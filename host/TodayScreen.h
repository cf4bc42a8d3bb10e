// TodayScreen - the Today screen of `todayhost run`: the host window, its own date and
// owner line, and the custom items registered under HKLM\Software\Microsoft\Today\Items.
//
// The host plays the platform's side of the item protocol (TodayProtocol.h, the same
// source as the Win32 Today host's); its own part is the first line's texts and fonts, the
// navigation bar above, the script's `restart` and the refresh's timer tolerance:
// - each enabled item's module is loaded, ordinal 240 is called with a TODAYLISTITEM
//   (fEnabled, hinstDLL, cyp 0 at first) and the host window;
// - WM_TODAYCUSTOM_QUERYREFRESHCACHE at start and every two seconds; the items are laid
//   out from the top in order, each as high as its cyp;
// - TODAYM_GETCOLOR answers the theme (text 000000, highlight 316AC5, highlighted text
//   FFFFFF), TODAYM_DRAWWATERMARK paints the light background;
// - TODAYM_TOOKSELECTION moves the selection to the item (`host took-selection`);
//   every move prints `host selection item=NAME` and sends LOSTSELECTION to the item
//   that had it and RECEIVEDSELECTION to the item that gets it;
// - keys: the selected custom item gets WM_TODAYCUSTOM_USERNAVIGATION first; when it
//   answers 0 the host moves the selection. The action key is WM_TODAYCUSTOM_ACTION;
// - the script command `restart` destroys each item window and calls ordinal 240 again.
#pragma once

#include <string>

#include "TodayProtocol.h"
#include "windows.h"

namespace host {

// Runs the Today screen until the script ends or the window is closed; the process's exit
// code. The device, clock and screen are set up by the caller.
int RunTodayScreen(std::string& error);

// The device's language for the system's own texts: English when the installed settings say
// so (`todayhost install --english`), else Russian.
bool DeviceInEnglish();

// The fonts and the least gap of the first line (the date bold, the owner plain).
HFONT MakeFirstLineFont(bool bold);
int FirstLineGap();

}  // namespace host
