// Decisions.h - the Today item's decisions, apart from the calls that carry them out.
//
// Every function here takes plain values and returns plain values: no window, no drawing
// context, no file and no clock is touched, so the tests link this file alone (with the
// layer's string functions) and check each decision as a table. The window procedure asks
// a decision first and then makes the platform calls that the answer names.
//
// Sections: layout, refresh cycle, host protocol, taps and holds, editor, reminders.
#pragma once

#include <windows.h>

#include "core/MarkedDays.h"  // MaxMarkedDays
#include "core/MonthView.h"   // MonthOffsetLimit, DayKind, ViewOnlyDayKind

// ---- Layout -------------------------------------------------------------------------------

// The grid geometry in multiples of the scale unit s (screen width / 240).
struct LayoutMetrics {
    int s;
    int topMargin;
    int rightMargin;
    int cellWidth;
    int cellHeight;
    int columnGap;
    int rowAdjustment;
    int gridWidth;
};

int ScaleUnitOf(int screenWidth);
LayoutMetrics ComputeLayoutMetrics(int screenWidth);

// The part of the item that holds the grid and the side box: from (right - grid width -
// 35s) to the right edge, over the full height.
RECT CalendarAreaOf(RECT client, int gridWidth, int s);

// ---- Refresh cycle ------------------------------------------------------------------------

enum TickKind {
    TickReload = 0,  // read settings and marks again, repaint, no timer
    TickQuiet = 1,   // re-arm the timer at 1000 ms, nothing repainted
    TickChange = 2,  // take over hour and minute, repaint
};

struct TickInput {
    int hour;
    int minute;
    int second;
    int showSeconds;  // the Seconds setting
    int lastHour;
    int lastMinute;
    BOOL viewOnly;  // the view-only build never reloads and treats second 0 as a change
};

TickKind DecideTick(const TickInput& in);

// How a day of the grid is drawn, from its kind: the month view's DayKind in the full build,
// its ViewOnlyDayKind in the view-only build.
enum DayMark {
    DrawNoMark = 0,
    DrawRectangle = 1,      // the marker rectangle filled with the text brush
    DrawHollowEllipse = 2,  // the user-day pen, hollow brush
    DrawFilledEllipse = 3,  // the user-day pen, text brush
};

enum NumberColor {
    NumberColumnColor = 0,  // weekend colour in columns 5 and 6, foreground colour elsewhere
    NumberTodayColor = 1,
    NumberHolidayColor = 2,
};

struct DayStyle {
    DayMark mark;
    NumberColor color;
};

DayStyle DayStyleOf(int kind, BOOL viewOnly);

// ---- Host protocol ------------------------------------------------------------------------

struct NavigationResult {
    BOOL taken;  // 1 to the host when taken, 0 leaves the key to it
    LONG monthOffset;
};

NavigationResult NavigateMonths(LONG monthOffset, WPARAM key);

// The refresh query: the height is reported first, then each change of width once.
struct RefreshQuery {
    DWORD cyp;  // in and out: the host record's height
    LONG itemHeight;
    LONG itemWidth;          // the client width just taken
    LONG lastReportedWidth;  // in and out
};

BOOL AnswerRefreshQuery(RefreshQuery* query);

// ---- Taps and holds -----------------------------------------------------------------------

enum TapRegion {
    TapClock = 0,
    TapOptions = 1,
    TapElsewhere = 2,
};

// itemWidth is W, the item width last taken, gridWidth G, s the scale unit; every bound
// is strict.
TapRegion FindTapRegion(int x, int y, int itemWidth, int gridWidth, int s);

enum { MaxDayCells = 31 };

// origins[d - 1] is the recorded top-left corner of day d. Returns the first day in
// 1..monthLength whose hit rectangle holds the point, or 0 for none.
int FindHitDay(int x, int y, const LayoutMetrics& m, const POINT origins[MaxDayCells],
               int monthLength);

enum HoldOutcome {
    HoldNothing = 0,
    HoldCalendar = 1,
    HoldEditor = 2,
};

// second is the second recognition's result; it is asked only when the first one was
// non-zero and user days are on, and is ignored otherwise.
HoldOutcome DecideHold(DWORD first, int userDays, DWORD second);

// "calendar -d%04d%02d%02d" of the displayed year, month (0-11) + 1 and day.
void FormatCalendarCommandLine(WCHAR out[MAX_PATH], int displayedYear, int displayedMonth, int day);

// Joins the install folder and a tail ("\\Options.exe", "\\Digit3.bmp") into out, a buffer
// of MAX_PATH characters. FALSE, with out empty, when the result would not fit: such a path
// is not used.
BOOL JoinInstallPath(WCHAR out[MAX_PATH], LPCWSTR folder, LPCWSTR tail);

// ---- Editor -------------------------------------------------------------------------------

// TRUE when (year, month 0-11, day) is today or earlier, compared year, month, day.
BOOL IsDayRefused(int year, int month, int day, int todayYear, int todayMonth, int todayDay);

enum EditorCommand {
    CommandOk = 161,
    CommandCancel = 162,
    CommandDelete = 163,
};

enum MarkChange {
    ChangeNone = 0,
    ChangeSetText = 1,  // the matching mark's text becomes the edit box's text
    ChangeAppend = 2,   // a new dated mark of the selected date with the edit box's text
    ChangeClear = 3,    // the matching mark's date is cleared
};

enum { StatusTextCapacity = 320 };

struct CommandInput {
    UINT id;
    int matchIndex;   // first mark of the selected date, or -1
    int count;        // marks in the table
    int selectedDay;  // 1-31
    int displayedYear;
    LPCWSTR monthName;  // MonthNames of the language for the displayed month
    BOOL english;
};

struct CommandOutcome {
    MarkChange change;
    BOOL closes;  // destroy the controls, hide the input panel, write the marks
    BOOL notifies;
    DWORD notificationId;
    DWORD duration;  // seconds
    WCHAR text[StatusTextCapacity];
};

void DecideCommand(const CommandInput& in, CommandOutcome* out);
// The status text when the write after Ok or Delete failed: the change did not reach
// Days.txt, so the user is not told it was saved. Cancel changes nothing and keeps its text.
void NotSavedStatus(const CommandInput& in, CommandOutcome* out);

// The texts of the editor by language.
LPCWSTR RefusedText(BOOL english);
LPCWSTR OkButtonText(BOOL english);
LPCWSTR CancelButtonText(BOOL english);
LPCWSTR DeleteButtonText(BOOL english);

enum {
    RefusedNotificationId = 80,
    TableFullNotificationId = 60,
    StatusNotificationId = 40,
    RefusedDuration = 2,
    TableFullDuration = 2,
    StatusDuration = 1,
    ReminderDuration = 9999,
};

// ---- Reminders ----------------------------------------------------------------------------

struct ReminderClock {
    int year;
    int month;  // 0-11
    int day;
    int hour;
};

// A mark is due on its own date from 08:00 on; yearly marks (year 0) never are.
BOOL IsReminderDue(int markYear, int markMonth, int markDay, const ReminderClock& now);

// The reminder's HTML: the language's header, then the mark's text with & < > " written
// as entities, so that the text shows as the user wrote it and carries no markup.
enum { ReminderTextCapacity = 1700 };
void FormatReminderText(WCHAR out[ReminderTextCapacity], LPCWSTR markText, BOOL english);
