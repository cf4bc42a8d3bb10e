// Taps.cpp - a tap on the item: the clock program, the options program or the selection,
// then, in the full build, a hold on a day that opens the calendar program or the editor.
//
// The gesture recognition blocks inside SHRecognizeGesture until the platform has decided,
// so the handler returns only when the whole gesture is over.
#include "Item.h"

static void StartProgram(LPCWSTR path, LPWSTR commandLine) {
    CreateProcessW(path, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, NULL, NULL);
}

#ifndef KB_VIEW_ONLY
// What a tap on a day cell leads to. FALSE when the editor refused the day: the tap then
// ends without its repaint.
static BOOL HandleDayHold(int x, int y) {
    const PaintedView& painted = g_state.painted;
    int monthLength = DaysInMonth(painted.displayedYear, painted.displayedMonth);
    int day = FindHitDay(x, y, g_layout, painted.dayOrigins, monthLength);
    if (day == 0) return TRUE;

    SHRGINFO gesture;
    gesture.cbSize = sizeof(SHRGINFO);
    gesture.hwndClient = g_state.itemWindow;
    gesture.ptDown.x = x;
    gesture.ptDown.y = y;
    gesture.dwFlags = SHRG_RETURNCMD;

    DWORD first = SHRecognizeGesture(&gesture);
    DWORD second = 0;
    if (first != 0 && g_settings.UserDays != 0) second = SHRecognizeGesture(&gesture);

    switch (DecideHold(first, g_settings.UserDays, second)) {
        case HoldEditor:
            if (OpenEditor(day)) return FALSE;
            break;
        case HoldCalendar: {
            WCHAR commandLine[MAX_PATH];
            FormatCalendarCommandLine(commandLine, painted.displayedYear, painted.displayedMonth,
                                      day);
            StartProgram(TEXT("\\Windows\\poutlook.exe"), commandLine);
            break;
        }
        case HoldNothing: break;
    }
    return TRUE;
}
#endif

void OnTap(LPARAM lParam) {
    if (g_state.editorOpen) return;
    int x = LOWORD(lParam);
    int y = HIWORD(lParam);

    switch (FindTapRegion(x, y, g_state.itemWidth, g_layout.gridWidth, CurrentScaleUnit())) {
        case TapClock: StartProgram(g_settings.Clock, NULL); break;
        case TapOptions:
            // An empty path is one that did not fit its buffer: it is not started.
            if (g_state.optionsPath[0] != 0) StartProgram(g_state.optionsPath, NULL);
            break;
        case TapElsewhere:
            PostMessageW(g_state.hostWindow, TODAYM_TOOKSELECTION, (WPARAM)g_state.itemWindow, 0);
            break;
    }

#ifndef KB_VIEW_ONLY
    if (!HandleDayHold(x, y)) return;
#endif
    InvalidateRect(g_state.itemWindow, NULL, FALSE);
}
