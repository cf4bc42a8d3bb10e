// Item.h - the Today item's module-wide state and the pieces of its window procedure.
//
// The item exists at most once per loaded module. Its state lives in a few named records,
// each field written by one file:
// - ItemState (lives as long as the module): Item.cpp writes it, but for the editor's part
//   (Editor.cpp), what the paint learnt (PaintedView, Paint.cpp) and the reminders raised
//   (Marks.cpp);
// - ItemResources (made by the start function and the window creation, released when the
//   window is destroyed): Item.cpp;
// - the settings: Item.cpp;
// - the marks table: Marks.cpp, the only file that holds it (Marks.h).
// Everything runs on the Today host's user-interface thread; nothing is locked.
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
#include "Marks.h"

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

// What the last paint of the full view learnt, for the taps and the editor. Written by the
// paint alone; a paint of the editor's date line leaves it as it was.
struct PaintedView {
    int displayedYear;   // 0 before the first full view
    int displayedMonth;  // 0-11
    // The top-left corner of each day's cell; zero before the first paint, and the days
    // that the last painted month lacks keep an earlier paint's values.
    POINT dayOrigins[MaxDayCells];
};

// The inline editor's controls, children of the item window while the editor is open.
struct EditorControls {
    HWND edit;
    HWND ok;
    HWND cancel;
    HWND remove;  // the Delete button, only when the day has a mark
};

// The reminders raised since Days.txt last took a write, so that a mark that could not be
// saved away is not raised again when the file is read back. A successful write empties
// it: the file then holds none of them.
struct RaisedReminders {
    MarkedDay marks[MaxMarkedDays];  // date and text of each
    int count;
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
    BOOL editorOpen;         // Editor.cpp
    int selectedDayIndex;    // Editor.cpp: the day being edited, minus 1
    EditorControls editor;   // Editor.cpp
    PaintedView painted;     // Paint.cpp
    RaisedReminders raised;  // Marks.cpp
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
extern LayoutMetrics g_layout;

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
// Closes an open editor when its window goes; its controls go with the window.
void ForgetEditor();

// Notifications.cpp
void ShowItemNotification(LPCWSTR html, DWORD id, DWORD duration);
LRESULT HandleItemNotify(HWND window, WPARAM wParam, LPARAM lParam);
#endif
