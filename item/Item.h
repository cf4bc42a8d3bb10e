// Item.h - the Today item's module-wide state and the pieces of its window procedure.
//
// The item exists at most once per loaded module. Its state lives in a few named records:
// ItemState (lives as long as the module), ItemResources (made by the start function and
// the window creation, released when the window is destroyed), the settings and the marks
// table. Everything runs on the Today host's user-interface thread; nothing is locked.
//
// One set of sources makes both builds; KB_VIEW_ONLY selects the view-only build, which has
// no editor, no gestures on days, no notifications, no reminders and no periodic reload.
#pragma once

#include <windows.h>
#include <aygshell.h>
#include <todaycmn.h>

#include "core/CalendarNames.h"
#include "core/MarkedDays.h"
#include "core/MonthView.h"
#include "core/Settings.h"

#include "Decisions.h"
#include "MaskedBlit.h"

enum {
    RefreshTimerId = 150,
#ifdef KB_VIEW_ONLY
    PaintTimerInterval = 500,
#else
    PaintTimerInterval = 250,
#endif
    QuietTimerInterval = 1000,
    DigitBitmapCount = 11,
    SeparatorGlyph = 10,
};

struct ItemState {
    HINSTANCE moduleInstance;
    HWND hostWindow;
    HWND itemWindow;
    LONG itemWidth;
    LONG itemHeight;
    LONG lastReportedWidth;
    BOOL selected;
    LONG monthOffset;
    int lastHour;
    int lastMinute;
    WCHAR optionsPath[MAX_PATH];
    BOOL editorOpen;
    int selectedDayIndex;
};

struct ItemResources {
    HFONT smallFont;
    HFONT largeFont;
    COLORREF textColor;
    COLORREF highlightColor;
    COLORREF highlightedTextColor;
    HBRUSH highlightBrush;
    HBRUSH textBrush;
    HBRUSH hollowBrush;
    HICON icon;
    COLORREF todayColor;
    COLORREF weekendColor;
    COLORREF holidayColor;
    HPEN userDayPen;
    HBITMAP digits[DigitBitmapCount];
};

extern ItemState g_state;
extern ItemResources g_res;
extern ItemSettings g_settings;
extern MarkedDayTable g_marks;
extern LayoutMetrics g_layout;
extern POINT g_dayOrigins[MaxDayCells];

// The scale unit for positions: the full build keeps the one computed at load, the
// view-only build reads the screen width afresh.
int CurrentScaleUnit();

BOOL UsesEnglish();

// Requests a repaint, without erase, of the grid and the side box.
void InvalidateCalendarArea();

// Paint.cpp
void DrawItem(HDC target, const RECT& client);

// Taps.cpp
void OnTap(LPARAM lParam);

#ifndef KB_VIEW_ONLY
// Editor.cpp: TRUE when the day was refused.
BOOL OpenEditor(int day);
LRESULT HandleEditorCommand(WPARAM id);

// Notifications.cpp
void ShowItemNotification(LPCWSTR html, DWORD id, DWORD duration);
LRESULT HandleItemNotify(HWND window, WPARAM wParam, LPARAM lParam);
void CheckReminders(const ClockReading& now);
BOOL WriteMarks();  // whether Days.txt now holds the table
#endif
