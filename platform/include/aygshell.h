// aygshell.h - the handheld shell: bitmaps from files, the tap-and-hold gesture,
// notification bubbles, the input panel and the soft-key menu bar.
#pragma once

#include "windows.h"

// SHLoadDIBitmap: a BMP file (device path) as a colour bitmap, or null.
HBITMAP WINAPI SHLoadDIBitmap(LPCWSTR szFileName);

// Gestures.
typedef struct tagSHRGI {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
} SHRGINFO, *PSHRGINFO;
#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define GN_CONTEXTMENU 1000
// Non-zero once the stylus has stayed down without moving for the hold time; 0 when it is
// lifted or moved first. Blocks until it has decided.
DWORD WINAPI SHRecognizeGesture(SHRGINFO* shrg);

// Notifications.
typedef enum _SHNP {
    SHNP_INFORM = 0x1B1,
    SHNP_ICONIC,
} SHNP;

typedef struct _SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;
    SHNP npPriority;
    DWORD csDuration;
    HICON hicon;
    DWORD grfFlags;
    CLSID clsid;
    HWND hwndSink;
    LPCTSTR pszHTML;
    LPCTSTR pszTitle;
    LPARAM lParam;
} SHNOTIFICATIONDATA;

typedef struct _NMSHN {
    NMHDR hdr;
    LPARAM lParam;
    DWORD dwReturn;
    union {
        LPCTSTR pszLink;
        BOOL fTimeout;
        POINT pt;
    };
} NMSHN;

#define SHNF_CRITICAL 0x00000001
#define SHNF_FORCEMESSAGE 0x00000008
#define SHNF_DISPLAYON 0x00000010
#define SHNF_SILENT 0x00000020
#define SHNN_FIRST (0U - 1000U)
#define SHNN_LINKSEL (SHNN_FIRST - 0)
#define SHNN_DISMISS (SHNN_FIRST - 1)
#define SHNN_SHOW (SHNN_FIRST - 2)

LRESULT WINAPI SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd);
LRESULT WINAPI SHNotificationRemove(const CLSID* pclsid, DWORD dwID);

// Input panel.
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
BOOL WINAPI SipShowIM(DWORD dwFlag);

// Soft-key menu bar.
typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);
