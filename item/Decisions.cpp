// Decisions.cpp - the item's decisions; see Decisions.h.
#include "Decisions.h"

// ---- Layout -------------------------------------------------------------------------------

int ScaleUnitOf(int screenWidth) {
    // Integer division drops the rest: 240 and 320 both give 1, 480 gives 2, and a width under 240
    // gives 0, which makes every metric 0.
    return screenWidth / 240;
}

LayoutMetrics ComputeLayoutMetrics(int screenWidth) {
    LayoutMetrics m;
    m.s = ScaleUnitOf(screenWidth);
    m.topMargin = 3 * m.s;
    m.rightMargin = 3 * m.s;
    m.cellWidth = 13 * m.s;
    m.cellHeight = 12 * m.s;
    m.columnGap = 2 * m.s;
    // Negative, so rows stand closer than the cell is high: 12 - 2 = 10 units from one row to the
    // next. FindHitDay uses the same step.
    m.rowAdjustment = -2 * m.s;
    // Seven cells, the six gaps between them and the right margin make 106 units: at s = 2, 182 +
    // 6 + 24 = 212 pixels.
    m.gridWidth = 7 * m.cellWidth + m.rightMargin + 6 * m.columnGap;
    return m;
}

// Moves only the left edge. With a right edge of 480, a grid of 212 and s = 2 it lands at 480 -
// 212 - 70 = 198. The result is not clamped to the client's own left edge.
RECT CalendarAreaOf(RECT client, int gridWidth, int s) {
    RECT area = client;
    area.left = client.right - gridWidth - 35 * s;
    return area;
}

// ---- Refresh cycle ------------------------------------------------------------------------

TickKind DecideTick(const TickInput& in) {
    // The hour counts too, so 10:05 followed by 11:05 is a change.
    BOOL sameMinute = in.hour == in.lastHour && in.minute == in.lastMinute;
    if (in.viewOnly) {
        if (in.second != 0 && in.showSeconds == 0 && sameMinute) return TickQuiet;
        return TickChange;
    }
    // Tested before the quiet case, so a reload comes even with seconds off and the minute
    // unchanged: second 20 reloads, second 21 is quiet. A tick that skips second 20 leaves the
    // reload to a later multiple of ten.
    if (in.second % 10 == 0) return TickReload;
    if (in.showSeconds == 0 && sameMinute) return TickQuiet;
    return TickChange;
}

// kind is a plain int read through one of two enums, so viewOnly must match the view that produced
// it. A value without a case is drawn as a plain day.
DayStyle DayStyleOf(int kind, BOOL viewOnly) {
    DayStyle plain = {DrawNoMark, NumberColumnColor};
    DayStyle today = {DrawRectangle, NumberTodayColor};
    DayStyle holiday = {DrawNoMark, NumberHolidayColor};
    // The rectangle still shows today while the number keeps the holiday colour; only the
    // view-only switch has this case.
    DayStyle todayHoliday = {DrawRectangle, NumberHolidayColor};
    DayStyle userDay = {DrawHollowEllipse, NumberColumnColor};
    DayStyle todayUserDay = {DrawFilledEllipse, NumberTodayColor};
    if (viewOnly) {
        switch (kind) {
            case ViewOnlyDayKind::Today: return today;
            case ViewOnlyDayKind::Holiday: return holiday;
            case ViewOnlyDayKind::TodayHoliday: return todayHoliday;
            case ViewOnlyDayKind::UserDay: return userDay;
            case ViewOnlyDayKind::TodayUserDay: return todayUserDay;
            default: return plain;
        }
    }
    switch (kind) {
        case DayKind::Today: return today;
        case DayKind::Holiday: return holiday;
        case DayKind::UserDay: return userDay;
        case DayKind::TodayUserDay: return todayUserDay;
        default: return plain;
    }
}

// ---- Host protocol ------------------------------------------------------------------------

NavigationResult NavigateMonths(LONG monthOffset, WPARAM key) {
    // Starts as not taken with the offset unchanged, so other keys, and an arrow pressed at its
    // limit, are left to the host, which then moves the selection.
    NavigationResult r = {FALSE, monthOffset};
    if (key == VK_LEFT && monthOffset > -MonthOffsetLimit) {
        r.taken = TRUE;
        r.monthOffset = monthOffset - 1;
    } else if (key == VK_RIGHT && monthOffset < MonthOffsetLimit) {
        r.taken = TRUE;
        r.monthOffset = monthOffset + 1;
    }
    return r;
}

// Reports one change per call. With cyp 0, height 100, width 240 and last width 0, the first call
// sets cyp and answers TRUE, the second records the width and answers TRUE, the third answers
// FALSE. The early return leaves lastReportedWidth alone, so a width change waits for the next
// query.
BOOL AnswerRefreshQuery(RefreshQuery* q) {
    if (q->cyp != (DWORD)q->itemHeight) {
        q->cyp = (DWORD)q->itemHeight;
        return TRUE;
    }
    if (q->itemWidth == q->lastReportedWidth) return FALSE;
    q->lastReportedWidth = q->itemWidth;
    return TRUE;
}

// ---- Taps and holds -----------------------------------------------------------------------

TapRegion FindTapRegion(int x, int y, int itemWidth, int gridWidth, int s) {
    // The clock is tested first and wins where the regions overlap. At s = 2 it covers x 7 to 199
    // and y 59 to 119; with W = 480 and G = 212 the options box covers x 207 to 261 and y 7 to 59.
    if (3 * s < x && x < 100 * s && 29 * s < y && y < 60 * s) return TapClock;
    int boxRight = itemWidth - gridWidth;
    if (boxRight - 31 * s < x && x < boxRight - 3 * s && 3 * s < y && y < 30 * s) return TapOptions;
    return TapElsewhere;
}

int FindHitDay(int x, int y, const LayoutMetrics& m, const POINT origins[MaxDayCells],
               int monthLength) {
    int rowStep = m.cellHeight + m.rowAdjustment;
    // Keeps the index inside origins. A length of zero or less skips the loop and gives 0.
    if (monthLength > MaxDayCells) monthLength = MaxDayCells;
    for (int d = 1; d <= monthLength; ++d) {
        const POINT& o = origins[d - 1];
        // The left and top edges belong to the cell, the right and bottom ones do not. With the
        // row step as height, a point on the border of two rows goes to the lower one only.
        if (o.x <= x && x < o.x + m.cellWidth && o.y <= y && y < o.y + rowStep) return d;
    }
    return 0;
}

// With user days on, a first result of 1 and a second of 0 opens the calendar, not the editor.
HoldOutcome DecideHold(DWORD first, int userDays, DWORD second) {
    if (first == 0) return HoldNothing;
    if (userDays != 0 && second != 0) return HoldEditor;
    return HoldCalendar;
}

void FormatCalendarCommandLine(WCHAR out[MAX_PATH], int displayedYear, int displayedMonth,
                               int day) {
    // The month comes in from 0, so 2024, 0, 5 gives "calendar -d20240105".
    wsprintfW(out, TEXT("calendar -d%04d%02d%02d"), displayedYear, displayedMonth + 1, day);
}

BOOL JoinInstallPath(WCHAR out[MAX_PATH], LPCWSTR folder, LPCWSTR tail) {
    // Emptied before the lengths are taken, so a refusal leaves an empty string; folder and tail
    // must therefore not point into out.
    out[0] = 0;
    int folderLength = lstrlenW(folder);
    int tailLength = lstrlenW(tail);
    // Equality is refused because the closing zero needs a place: with MAX_PATH at 260, 259
    // characters fit and 260 do not.
    if (folderLength + tailLength >= MAX_PATH) return FALSE;
    lstrcpyW(out, folder);
    lstrcatW(out, tail);
    return TRUE;
}

// ---- Editor -------------------------------------------------------------------------------

BOOL IsDayRefused(int year, int month, int day, int todayYear, int todayMonth, int todayDay) {
    // A larger unit decides alone once it differs: January 2025 is accepted in December 2024
    // although its month number is smaller. Both months must count from the same base.
    if (year != todayYear) return year < todayYear;
    if (month != todayMonth) return month < todayMonth;
    return day <= todayDay;
}

LPCWSTR RefusedText(BOOL english) {
    return english ? TEXT("You can't mark now day or before")
                   : TEXT("Сегодняшний день и ранее отмечать нельзя");
}

static LPCWSTR TableFullText(BOOL english) {
    return english ? TEXT("You can create only 80 dates") : TEXT("Можно создавать не более 80 дат");
}

static LPCWSTR OutcomeText(UINT id, BOOL english) {
    switch (id) {
        case CommandOk: return english ? TEXT("Event saved") : TEXT("Событие сохранено");
        case CommandCancel:
            // Nothing is saved on Cancel, so the English text says so as the Russian one does.
            return english ? TEXT("Changes cancelled") : TEXT("Изменения отменены");
        default: return english ? TEXT("Event deleted") : TEXT("Событие удалено");
    }
}

LPCWSTR OkButtonText(BOOL english) {
    return english ? TEXT("Ok") : TEXT("Готово");
}

LPCWSTR CancelButtonText(BOOL english) {
    return english ? TEXT("Cancel") : TEXT("Отмена");
}

LPCWSTR DeleteButtonText(BOOL english) {
    return english ? TEXT("Delete") : TEXT("Удалить");
}

// "<b>day month year</b><br/>" followed by the outcome.
static void FormatStatus(const CommandInput& in, LPCWSTR outcome, CommandOutcome* out) {
    // A null month name is written as nothing rather than handed to the format.
    LPCWSTR month = in.monthName ? in.monthName : TEXT("");
    // The month name is one of the fixed tables, so the header always fits.
    wsprintfW(out->text, TEXT("<b>%d %s %d</b><br/>"), in.selectedDay, month, in.displayedYear);
    lstrcatW(out->text, outcome);
}

// Fills every field before deciding, so out may come in uninitialised and an early return still
// leaves a complete answer.
void DecideCommand(const CommandInput& in, CommandOutcome* out) {
    out->change = ChangeNone;
    out->closes = FALSE;
    out->notifies = FALSE;
    out->notificationId = 0;
    out->duration = 0;
    out->text[0] = 0;

    switch (in.id) {
        case CommandOk:
            // The limit stops new marks only; a date that already has one can still be edited in a
            // full table. closes stays FALSE here, so the editor remains open.
            if (in.matchIndex < 0 && in.count >= MaxMarkedDays) {
                out->notifies = TRUE;
                out->notificationId = TableFullNotificationId;
                out->duration = TableFullDuration;
                lstrcpynW(out->text, TableFullText(in.english), StatusTextCapacity);
                return;
            }
            out->change = in.matchIndex >= 0 ? ChangeSetText : ChangeAppend;
            break;
        case CommandDelete:
            // With no mark on the date there is nothing to clear: the command changes nothing,
            // shows nothing and leaves the editor open.
            if (in.matchIndex < 0) return;
            out->change = ChangeClear;
            break;
        // Changes no mark but goes on to the shared end, so it closes the editor and shows its
        // status.
        case CommandCancel: break;
        default: return;
    }

    out->closes = TRUE;
    out->notifies = TRUE;
    out->notificationId = StatusNotificationId;
    out->duration = StatusDuration;
    FormatStatus(in, OutcomeText(in.id, in.english), out);
}

// Expects out as DecideCommand filled it and replaces the text alone; the notification's id and
// duration stay. It has to run before the notification is shown.
void NotSavedStatus(const CommandInput& in, CommandOutcome* out) {
    if (in.id != CommandOk && in.id != CommandDelete) return;
    FormatStatus(in, in.english ? TEXT("Changes not saved") : TEXT("Изменения не сохранены"), out);
}

// ---- Reminders ----------------------------------------------------------------------------

BOOL IsReminderDue(int markYear, int markMonth, int markDay, const ReminderClock& now) {
    // Year 0 is ruled out first. The answer stays TRUE from 08:00 to midnight, as nothing here
    // remembers a reminder already given; the next day the date no longer matches.
    return markYear != 0 && markYear == now.year && markMonth == now.month && markDay == now.day &&
           now.hour > 7;
}

void FormatReminderText(WCHAR out[ReminderTextCapacity], LPCWSTR markText, BOOL english) {
    lstrcpyW(out, english ? TEXT("<b>Reminder</b>:<br/>") : TEXT("<b>Напоминание</b>:<br/>"));
    int n = lstrlenW(out);
    // The longest entity is six characters; stop before one would not fit.
    for (const WCHAR* p = markText; *p != 0 && n + 7 < ReminderTextCapacity; ++p) {
        LPCWSTR entity = NULL;
        switch (*p) {
            case '&': entity = TEXT("&amp;"); break;
            case '<': entity = TEXT("&lt;"); break;
            case '>': entity = TEXT("&gt;"); break;
            case '"': entity = TEXT("&quot;"); break;
            default: break;
        }
        if (entity) {
            for (const WCHAR* e = entity; *e != 0; ++e) out[n++] = *e;
        } else {
            out[n++] = *p;
        }
    }
    // The first character copied overwrote the header's closing zero, so the string has to be
    // ended again.
    out[n] = 0;
}
