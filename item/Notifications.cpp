// Notifications.cpp - the full build's shell notifications: the one way the item tells the
// user something (the editor's outcome, a refused day, a due reminder from Marks.cpp) and
// the removal of a dismissed notification.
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

#endif
