// Marks.cpp - the owner of the item's MarkedDayTable: reading Days.txt, the editor's
// changes, the due reminders and the write that saves them.
#include "Marks.h"

#include "Item.h"

static MarkedDayTable s_marks;

void ReloadMarks() {
    // The store builds the marks file's path bounded: a folder too long for it is not used.
    ReadMarkedDays(s_marks, g_settings.Installation);
}

void ReleaseMarks() {
    FreeMarkedDayRest(s_marks);
}

MarkMatch LookupItemMark(int year, int month, int day) {
    return LookupMarkedDay(s_marks, year, month, day);
}

#ifndef KB_VIEW_ONLY

int FindItemMark(int year, int month, int day, MarkSearch which) {
    return FindDatedMark(s_marks, year, month, day, which);
}

LPCWSTR ItemMarkText(int index) {
    return Record(s_marks, index).text;
}

int ItemMarkCount() {
    return MarkedDayCount(s_marks);
}

// The editor's change until the write that saves it: the write applies it again to the file
// as it is then, by the mark's date (the first mark of that exact date, as the editor found
// it), so that marks another writer added meanwhile are kept.
struct PendingChange {
    MarkChange change;
    int year, month, day;
    WCHAR text[MarkTextCapacity];
};

static PendingChange s_pending;

// Carries out change on table: true when it could be made.
static bool ApplyChange(MarkedDayTable& table, const PendingChange& c) {
    int index = FindDatedMark(table, c.year, c.month, c.day, FindFirst);
    switch (c.change) {
        case ChangeSetText:
            // Gone from the file meanwhile: the text still belongs to the day.
            if (index >= 0) {
                SetMarkText(table, index, c.text);
                return true;
            }
            return AppendMark(table, c.year, c.month, c.day, c.text) >= 0;
        case ChangeAppend: return AppendMark(table, c.year, c.month, c.day, c.text) >= 0;
        case ChangeClear:
            if (index >= 0) ClearMarkDate(table, index);
            return true;
        case ChangeNone: return true;
    }
    return true;
}

void ApplyMarkChange(MarkChange change, int index, int year, int month, int day, LPCWSTR text) {
    s_pending.change = change;
    s_pending.year = year;
    s_pending.month = month;
    s_pending.day = day;
    lstrcpynW(s_pending.text, text ? text : TEXT(""), MarkTextCapacity);
    // The table shows the change at once; the index is the editor's first mark of the date.
    switch (change) {
        case ChangeSetText: SetMarkText(s_marks, index, s_pending.text); break;
        case ChangeAppend: AppendMark(s_marks, year, month, day, s_pending.text); break;
        case ChangeClear: ClearMarkDate(s_marks, index); break;
        case ChangeNone: break;
    }
}

static bool SameMark(const MarkedDay& a, const MarkedDay& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day &&
           lstrcmpW(a.text, b.text) == 0;
}

// The reminders raised since the last write that succeeded lose their dates in the file as
// it is now: for each, the first mark of the same date and text that still has its date.
static void DropRaised(MarkedDayTable& table) {
    const RaisedReminders& raised = g_state.raised;
    for (int r = 0; r < raised.count; ++r) {
        for (int i = 0; i < MarkedDayCount(table); ++i) {
            if (!SameMark(Record(table, i), raised.marks[r])) continue;
            ClearMarkDate(table, i);
            break;
        }
    }
}

static bool ApplyItemChanges(MarkedDayTable& table, void* /*context*/) {
    DropRaised(table);
    return ApplyChange(table, s_pending);
}

BOOL WriteMarks() {
    SYSTEMTIME today;
    GetLocalTime(&today);
    bool written = ChangeMarkedDays(s_marks, g_settings.Installation, today, ApplyItemChanges, NULL,
                                    InvalidateCalendarArea);
    s_pending.change = ChangeNone;
    if (!written) return FALSE;
    g_state.raised.count = 0;
    return TRUE;
}

// Finds a raised reminder of the mark that this check has not matched yet, and takes it:
// two equal marks were raised twice and are each matched once.
static BOOL TakeRaised(const MarkedDay& mark, bool taken[MaxMarkedDays]) {
    const RaisedReminders& raised = g_state.raised;
    for (int i = 0; i < raised.count; ++i) {
        if (taken[i] || !SameMark(raised.marks[i], mark)) continue;
        taken[i] = true;
        return TRUE;
    }
    return FALSE;
}

// Only marks of today's date can be due, so when the record is full the reminders of
// other days make room.
static void RememberRaised(const MarkedDay& mark, bool taken[MaxMarkedDays]) {
    RaisedReminders& raised = g_state.raised;
    if (raised.count == MaxMarkedDays) {
        int kept = 0;
        for (int i = 0; i < raised.count; ++i) {
            const MarkedDay& r = raised.marks[i];
            if (r.year != mark.year || r.month != mark.month || r.day != mark.day) continue;
            taken[kept] = taken[i];
            raised.marks[kept++] = r;
        }
        raised.count = kept;
    }
    if (raised.count == MaxMarkedDays) return;
    taken[raised.count] = true;
    raised.marks[raised.count++] = mark;
}

// A due mark is raised once and then loses its date, so that the write drops its line. When
// the file cannot take the write, the line comes back with the next reload: the mark is then
// known as raised and only loses its date again.
void CheckReminders(const ClockReading& now) {
    ReminderClock clock = {now.Year, now.Month, now.Day, now.Hour};
    BOOL english = UsesEnglish();
    BOOL anyDue = FALSE;
    bool taken[MaxMarkedDays] = {};
    int count = MarkedDayCount(s_marks);
    for (int i = 0; i < count; ++i) {
        const MarkedDay& mark = Record(s_marks, i);
        if (!IsReminderDue(mark.year, mark.month, mark.day, clock)) continue;
        if (!TakeRaised(mark, taken)) {
            static WCHAR text[ReminderTextCapacity];
            FormatReminderText(text, mark.text, english);
            ShowItemNotification(text, (DWORD)i, ReminderDuration);
            RememberRaised(mark, taken);
        }
        ClearMarkDate(s_marks, i);
        anyDue = TRUE;
    }
    if (anyDue) WriteMarks();
}

#endif
