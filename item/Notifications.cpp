// Notifications.cpp - the full build's shell notifications: the one way the item tells the
// user something, the removal of a dismissed notification, and the reminders of marks
// dated today, raised from 08:00 on by the paint of the grid.
#include <string.h>

#include "Item.h"

#ifndef KB_VIEW_ONLY

// The item's notification class: one fixed identifier of its own, used for every
// notification it adds and removes.
static const CLSID kNotificationClass = {
    0x6b3f2a91, 0x52c4, 0x4e0d, {0x9a, 0x17, 0x3c, 0x88, 0x21, 0x5e, 0xb4, 0x60}};

void ShowItemNotification(LPCWSTR html, DWORD id, DWORD duration) {
    SHNOTIFICATIONDATA data;
    memset(&data, 0, sizeof(data));
    data.cbStruct = sizeof(data);
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.csDuration = duration;
    data.hicon = g_res.icon;
    data.grfFlags = 0;
    data.clsid = kNotificationClass;
    data.hwndSink = g_state.itemWindow;
    data.pszHTML = html;
    data.pszTitle = TEXT("Korbintal");
    data.lParam = 0;
    SHNotificationAdd(&data);
}

LRESULT HandleItemNotify(HWND window, WPARAM wParam, LPARAM lParam) {
    const NMHDR* header = (const NMHDR*)lParam;
    if (header && header->code == (UINT)SHNN_DISMISS) {
        SHNotificationRemove(&kNotificationClass, (DWORD)wParam);
        return 0;
    }
    return DefWindowProcW(window, WM_NOTIFY, wParam, lParam);
}

BOOL WriteMarks() {
    SYSTEMTIME today;
    GetLocalTime(&today);
    return WriteMarkedDays(g_marks, g_settings.Installation, today, InvalidateCalendarArea) ? TRUE
                                                                                            : FALSE;
}

void CheckReminders(const ClockReading& now) {
    ReminderClock clock = {now.Year, now.Month, now.Day, now.Hour};
    BOOL english = UsesEnglish();
    BOOL anyDue = FALSE;
    int count = MarkedDayCount(g_marks);
    for (int i = 0; i < count; ++i) {
        const MarkedDay& mark = Record(g_marks, i);
        if (!IsReminderDue(mark.year, mark.month, mark.day, clock)) continue;
        static WCHAR text[ReminderTextCapacity];
        FormatReminderText(text, mark.text, english);
        ShowItemNotification(text, (DWORD)i, ReminderDuration);
        ClearMarkDate(g_marks, i);
        anyDue = TRUE;
    }
    if (anyDue) WriteMarks();
}

#endif
