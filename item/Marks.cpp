// Marks.cpp - the owner of the item's MarkedDayTable: reading Days.txt, the editor's
// changes, the due reminders and the write that saves them.
#include "Marks.h"

#include "Item.h"

static MarkedDayTable s_marks;

void ReloadMarks() {
    // The store builds the marks file's path bounded: a folder too long for it is not used.
    ReadMarkedDays(s_marks, g_settings.Installation);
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

void ApplyMarkChange(MarkChange change, int index, int year, int month, int day, LPCWSTR text) {
    switch (change) {
        case ChangeSetText: SetMarkText(s_marks, index, text); break;
        case ChangeAppend: AppendMark(s_marks, year, month, day, text); break;
        case ChangeClear: ClearMarkDate(s_marks, index); break;
        case ChangeNone: break;
    }
}

BOOL WriteMarks() {
    SYSTEMTIME today;
    GetLocalTime(&today);
    return WriteMarkedDays(s_marks, g_settings.Installation, today, InvalidateCalendarArea) ? TRUE
                                                                                            : FALSE;
}

void CheckReminders(const ClockReading& now) {
    ReminderClock clock = {now.Year, now.Month, now.Day, now.Hour};
    BOOL english = UsesEnglish();
    BOOL anyDue = FALSE;
    int count = MarkedDayCount(s_marks);
    for (int i = 0; i < count; ++i) {
        const MarkedDay& mark = Record(s_marks, i);
        if (!IsReminderDue(mark.year, mark.month, mark.day, clock)) continue;
        static WCHAR text[ReminderTextCapacity];
        FormatReminderText(text, mark.text, english);
        ShowItemNotification(text, (DWORD)i, ReminderDuration);
        ClearMarkDate(s_marks, i);
        anyDue = TRUE;
    }
    if (anyDue) WriteMarks();
}

#endif
