// Editor.cpp - the inline event editor of the full build: an edit box and two or three
// buttons on the item, opened by a hold on a future day and closed by Ok, Cancel or Delete.
//
// The decisions (refusal, what a command does to the table) are in Decisions.h; here the
// controls are made and destroyed, and the change goes to the marks (Marks.h). The editor's
// state is the editor part of ItemState, written here alone.
#include "Item.h"

#ifndef KB_VIEW_ONLY

enum { EditControlId = 0 };

static HWND CreateControl(LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int w, int h,
                          UINT id) {
    return CreateWindowExW(0, className, text, style, x, y, w, h, g_state.itemWindow,
                           (HMENU)(UINT_PTR)id, g_state.moduleInstance, NULL);
}

BOOL OpenEditor(int day) {
    SYSTEMTIME today;
    GetLocalTime(&today);
    int year = g_state.painted.displayedYear;
    int month = g_state.painted.displayedMonth;
    BOOL english = UsesEnglish();
    if (IsDayRefused(year, month, day, today.wYear, today.wMonth - 1, today.wDay)) {
        ShowItemNotification(RefusedText(english), RefusedNotificationId, RefusedDuration);
        return TRUE;
    }

    g_state.editorOpen = TRUE;
    g_state.selectedDayIndex = day - 1;
    int mark = FindItemMark(year, month, day, FindLast);

    const int s = CurrentScaleUnit();
    const int W = g_state.itemWidth;
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE;
    EditorControls& c = g_state.editor;
    LPCWSTR text = mark >= 0 ? ItemMarkText(mark) : TEXT("");
    c.edit = CreateControl(TEXT("edit"), text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                           3 * s, 25 * s, W - 10 * s, 20 * s, EditControlId);
    c.ok = CreateControl(TEXT("button"), OkButtonText(english), buttonStyle, 3 * s, 50 * s, 60 * s,
                         20 * s, CommandOk);
    c.cancel = CreateControl(TEXT("button"), CancelButtonText(english), buttonStyle, 75 * s, 50 * s,
                             60 * s, 20 * s, CommandCancel);
    c.remove = NULL;
    if (mark >= 0)
        c.remove = CreateControl(TEXT("button"), DeleteButtonText(english), buttonStyle, 145 * s,
                                 50 * s, 60 * s, 20 * s, CommandDelete);

    SetFocus(c.edit);
    InvalidateRect(g_state.itemWindow, NULL, FALSE);
    SipShowIM(SIPF_ON);
    return FALSE;
}

static void CloseEditor() {
    g_state.editorOpen = FALSE;
    EditorControls& c = g_state.editor;
    HWND* controls[4] = {&c.edit, &c.ok, &c.cancel, &c.remove};
    for (HWND* control : controls) {
        if (*control) DestroyWindow(*control);
        *control = NULL;
    }
    SipShowIM(SIPF_OFF);
    // The editor's date line and controls covered the clock and the weekday as well as the
    // calendar: the whole item is drawn again, not only the calendar area.
    InvalidateRect(g_state.itemWindow, NULL, FALSE);
}

void ForgetEditor() {
    if (!g_state.editorOpen) return;
    g_state.editorOpen = FALSE;
    g_state.editor = EditorControls();
    SipShowIM(SIPF_OFF);
}

LRESULT HandleEditorCommand(WPARAM wParam) {
    UINT id = (UINT)wParam;
    int year = g_state.painted.displayedYear;
    int month = g_state.painted.displayedMonth;
    int day = g_state.selectedDayIndex + 1;
    int mark = FindItemMark(year, month, day, FindFirst);

    // Commands come only from the editor's own buttons; a stray one while it is closed
    // changes nothing.
    if (!g_state.editorOpen) return 0;

    CommandInput in;
    in.id = id;
    in.matchIndex = mark;
    in.count = ItemMarkCount();
    in.selectedDay = day;
    in.displayedYear = year;
    in.monthName = MonthName(LanguageFromSetting(g_settings.English), month);
    in.english = UsesEnglish();
    CommandOutcome out;
    DecideCommand(in, &out);

    WCHAR text[MAX_PATH];
    text[0] = 0;
    if (out.change == ChangeSetText || out.change == ChangeAppend)
        GetWindowTextW(g_state.editor.edit, text, MAX_PATH);
    ApplyMarkChange(out.change, mark, year, month, day, text);

    if (out.closes) {
        CloseEditor();
        if (!WriteMarks()) NotSavedStatus(in, &out);
    }
    if (out.notifies) ShowItemNotification(out.text, out.notificationId, out.duration);
    return 0;
}

#endif
