// A device-style source of the self-test: the Today item records and the shell calls, in
// both builds. With KB_SELFTEST_FAULTS its view-only build carries a Linux-only habit.
#include <windows.h>
#include <aygshell.h>
#include <todaycmn.h>

// Uses the Today item's entry, tap-and-hold and background or notification calls, so their
// declarations are compiled against real callers. Without KB_VIEW_ONLY, Notify and IsDismissal are
// built; with it, Background takes their place. The bubble is identified by kNotificationId plus
// the number 40, which must match in both functions.
static const GUID kNotificationId = {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 7}};

extern "C" HWND APIENTRY InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
    item->cyp = 78;
    COLORREF text = (COLORREF)SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0);
    return text == 0 ? parent : NULL;
}

// Compiles only while the entry's signature, calling convention included, matches
// PFNCUSTOMINITIALIZEITEM.
PFNCUSTOMINITIALIZEITEM EntryPoint() {
    return InitializeCustomItem;
}

BOOL OnHold(HWND window, POINT at) {
    SHRGINFO gesture = {sizeof(gesture), window, at, SHRG_RETURNCMD};
    return SHRecognizeGesture(&gesture) == GN_CONTEXTMENU;
}

#ifndef KB_VIEW_ONLY
void Notify(HWND sink, LPCWSTR html) {
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof(data);
    data.dwID = 40;
    data.npPriority = SHNP_INFORM;
    data.csDuration = 1;
    data.clsid = kNotificationId;
    data.hwndSink = sink;
    data.pszHTML = html;
    data.pszTitle = TEXT("Korbintal");
    SHNotificationAdd(&data);
    SipShowIM(SIPF_ON);
}

BOOL IsDismissal(LPARAM lParam) {
    const NMSHN* note = (const NMSHN*)lParam;
    // SHNN_DISMISS wraps below zero as unsigned, 0 - 1000 - 1 giving 4294966295, and hdr.code is
    // unsigned too.
    if (note->hdr.code == SHNN_DISMISS) return SHNotificationRemove(&kNotificationId, 40) != 0;
    return FALSE;
}
#else
void Background(HWND host, HDC dc, RECT area) {
    TODAYDRAWWATERMARKINFO watermark = {dc, area, host};
    SendMessageW(host, TODAYM_DRAWWATERMARK, 0, (LPARAM)&watermark);
#ifdef KB_SELFTEST_FAULTS
    LPCWSTR name = u"Korbintal";
    SetWindowTextW(host, name);
#endif
}
#endif
