// handheld.h - what the handheld has and desktop Windows lacks, for the device compile
// check only.
//
// The check compiles the device sources with a desktop Win32 cross compiler against that
// compiler's own headers. Those headers have everything the sources use except the Today
// screen's records and messages and the handheld shell's calls; this header declares
// those, written from the platform's public documentation. Declarations only: the check
// never links. The thin headers beside it (windows.h, aygshell.h, todaycmn.h, ce_crt.h)
// carry the names under which the device sources include these declarations.
#pragma once

#include <windows.h>

// ---------------------------------------------------------------------------------------
// A program's entry. The handheld's WinMain takes the command line as wide text, which is
// the desktop's wWinMain; a device program's WinMain is compiled as that.

#define WinMain wWinMain

// ---------------------------------------------------------------------------------------
// The Today screen: the record the host hands to an item, and the messages between them.

typedef enum _TODAYLISTITEMTYPE {
    tlitOwnerInfo = 0,
    tlitAppointments,
    tlitMail,
    tlitTasks,
    tlitCustom,
    tlitNil
} TODAYLISTITEMTYPE;

typedef struct _TODAYLISTITEM {
    TCHAR szName[MAX_PATH];
    TODAYLISTITEMTYPE tlit;
    DWORD dwOrder;
    DWORD cyp;  // the item's height in pixels, set by the item
    BOOL fEnabled;
    BOOL fOptions;
    DWORD grfFlags;
    TCHAR szDLLPath[MAX_PATH];
    HINSTANCE hinstDLL;
    HWND hwndCustom;
    BOOL fSizeOnDraw;
    BYTE* prgbCachedData;
    DWORD cbCachedData;
} TODAYLISTITEM, *PTODAYLISTITEM;

// lParam of TODAYM_DRAWWATERMARK: where the host draws its background.
typedef struct _TODAYDRAWWATERMARKINFO {
    HDC hdc;
    RECT rc;
    HWND hwnd;
} TODAYDRAWWATERMARKINFO;

// Item to host.
#define TODAYM_GETCOLOR (WM_USER + 100)
#define TODAYM_DRAWWATERMARK (WM_USER + 101)
#define TODAYM_TOOKSELECTION (WM_USER + 102)

// Host to item.
#define WM_TODAYCUSTOM_CLEARCACHE (WM_USER + 242)
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE (WM_USER + 243)
#define WM_TODAYCUSTOM_RECEIVEDSELECTION (WM_USER + 244)
#define WM_TODAYCUSTOM_LOSTSELECTION (WM_USER + 245)
#define WM_TODAYCUSTOM_USERNAVIGATION (WM_USER + 246)
#define WM_TODAYCUSTOM_ACTION (WM_USER + 247)

// wParam of TODAYM_GETCOLOR.
#define TODAYCOLOR_TEXT 0x10000004
#define TODAYCOLOR_HIGHLIGHT 0x10000022
#define TODAYCOLOR_HIGHLIGHTEDTEXT 0x10000023

// The item module's exports, by ordinal.
#define ORDINAL_INITIALIZEITEM 240
#define ORDINAL_OPTIONSDIALOGPROC 241

// On the handheld every calling convention is the same one; the desktop's 32-bit compilers
// tell them apart, so the entry's type carries APIENTRY as the entry itself does.
typedef HWND(APIENTRY* PFNCUSTOMINITIALIZEITEM)(TODAYLISTITEM*, HWND);

// ---------------------------------------------------------------------------------------
// The handheld shell.

#ifdef __cplusplus
extern "C" {
#endif

// A BMP file, by path, as a bitmap; null when it cannot be read.
HBITMAP WINAPI SHLoadDIBitmap(LPCTSTR szFileName);

// The handheld's one-step replacement of an existing file (coredll).
BOOL WINAPI DeleteAndRenameFile(LPCWSTR lpszDestFile, LPCWSTR lpszSourceFile);

// Tap-and-hold.
typedef struct tagSHRGI {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
} SHRGINFO, *PSHRGINFO;

#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010
#define GN_CONTEXTMENU 1000

DWORD WINAPI SHRecognizeGesture(SHRGINFO* shrg);

// Notification bubbles.
typedef enum _SHNP { SHNP_INFORM = 0x1B1, SHNP_ICONIC } SHNP;

typedef struct _SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;
    SHNP npPriority;
    DWORD csDuration;  // seconds the bubble stays up
    HICON hicon;
    DWORD grfFlags;
    CLSID clsid;
    HWND hwndSink;  // gets WM_NOTIFY with an NMSHN
    LPCTSTR pszHTML;
    LPCTSTR pszTitle;
    LPARAM lParam;
} SHNOTIFICATIONDATA, *PSHNOTIFICATIONDATA;

typedef struct _NMSHN {
    NMHDR hdr;
    LPARAM lParam;
    DWORD dwReturn;
    union {
        LPCTSTR pszLink;
        BOOL fTimeout;
        POINT pt;
    };
} NMSHN, *PNMSHN;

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

// The input panel.
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004

BOOL WINAPI SipShowIM(DWORD dwFlag);

// The soft-key menu bar.
typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;  // with SHCMBF_HMENU: a menu resource id
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // filled by the call
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

#ifdef __cplusplus
}
#endif
