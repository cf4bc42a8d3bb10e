// Item.cpp - the module entry, the start function and the window procedure of the item.
//
// The window procedure is a dispatch table: each message goes to one On<Message> function,
// everything else to DefWindowProcW. Decisions (which tick, which month, what the refresh
// query answers) come from Decisions.h; this file makes the platform calls.
#include "Item.h"

static const WCHAR kClassName[] = TEXT("Korbintal");

ItemState g_state;
ItemResources g_res;
ItemSettings g_settings;

// The module's static set-up: the screen width is read once, when the module is loaded,
// and the layout follows from it.
LayoutMetrics g_layout = ComputeLayoutMetrics(GetSystemMetrics(SM_CXSCREEN));

int CurrentScaleUnit() {
#ifdef KB_VIEW_ONLY
    return ScaleUnitOf(GetSystemMetrics(SM_CXSCREEN));
#else
    return g_layout.s;
#endif
}

BOOL UsesEnglish() {
    return g_settings.English != 0;
}

void InvalidateCalendarArea() {
    RECT client;
    GetClientRect(g_state.itemWindow, &client);
    RECT area = CalendarAreaOf(client, g_layout.gridWidth, CurrentScaleUnit());
    InvalidateRect(g_state.itemWindow, &area, FALSE);
}

// ---- Settings and the resources made from them ---------------------------------------------

// Colours and the user-day pen from the settings; the previous pen is released.
static void DeriveSettingsColors() {
    g_res.todayColor = PackColor(g_settings.ColorToday);
    g_res.weekendColor = PackColor(g_settings.ColorWend);
    g_res.holidayColor = PackColor(g_settings.ColorHol);
    HPEN pen = CreatePen(PS_SOLID, 1, PackColor(g_settings.ColorUser));
    if (g_res.userDayPen) DeleteObject(g_res.userDayPen);
    g_res.userDayPen = pen;
}

// The installed digit images are 20 x 33 pixels (40 x 66 on the 480-wide screen). A larger
// one is not used: every paint makes working images of a drawn image's full size, so one
// of 4096 x 4000 would cost over a second and hundreds of megabytes a paint. Its places
// stay empty, as for an image that cannot be read.
static const int MaxDigitImageSide = 256;

static HBITMAP LoadDigitBitmap(const WCHAR* path) {
    HBITMAP image = SHLoadDIBitmap(path);
    BITMAP bm;
    if (image && (GetObjectW(image, sizeof(BITMAP), &bm) != sizeof(BITMAP) ||
                  bm.bmWidth > MaxDigitImageSide || bm.bmHeight > MaxDigitImageSide)) {
        DeleteObject(image);
        image = NULL;
    }
    return image;
}

static void LoadDigitBitmaps() {
    for (int i = 0; i < DigitBitmapCount; ++i) {
        WCHAR tail[32];
        if (i < 10)
            wsprintfW(tail, TEXT("\\Digit%d.bmp"), i);
        else
            lstrcpyW(tail, TEXT("\\DigitDel.bmp"));
        WCHAR path[MAX_PATH];
        g_res.digits[i] =
            JoinInstallPath(path, g_settings.Installation, tail) ? LoadDigitBitmap(path) : NULL;
    }
}

// The work of window creation (the view-only build does it in the start function).
static void PrepareFromSettings() {
    ReadSettings(g_settings, true);
    ReloadMarks();
    DeriveSettingsColors();
    JoinInstallPath(g_state.optionsPath, g_settings.Installation, TEXT("\\Options.exe"));
    LoadDigitBitmaps();
}

static HFONT CreateScaledFont(int s, int width, int height) {
    LOGFONTW lf;
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(LOGFONTW), &lf);
    lf.lfWidth = width * s;
    lf.lfHeight = height * s;
    lf.lfWeight = FW_NORMAL;
    return CreateFontIndirectW(&lf);
}

static void MakeStartResources(int s) {
    g_res.icon = LoadIconW(g_state.moduleInstance, MAKEINTRESOURCEW(400));
    g_res.smallFont = CreateScaledFont(s, 4, 8);
    g_res.largeFont = CreateScaledFont(s, 5, 12);
    g_res.textColor =
        (COLORREF)SendMessageW(g_state.hostWindow, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0);
    g_res.highlightColor =
        (COLORREF)SendMessageW(g_state.hostWindow, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHT, 0);
    g_res.highlightedTextColor =
        (COLORREF)SendMessageW(g_state.hostWindow, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHTEDTEXT, 0);
    g_res.highlightBrush = CreateSolidBrush(g_res.highlightColor);
    g_res.textBrush = CreateSolidBrush(g_res.textColor);
    g_res.hollowBrush = (HBRUSH)GetStockObject(NULL_BRUSH);
}

static void Release(HGDIOBJ* object) {
    if (*object) DeleteObject(*object);
    *object = NULL;
}

// Everything that the start and the window creation made, but the stock brush and the icon.
static void ReleaseResources() {
    Release((HGDIOBJ*)&g_res.smallFont);
    Release((HGDIOBJ*)&g_res.largeFont);
    Release((HGDIOBJ*)&g_res.highlightBrush);
    Release((HGDIOBJ*)&g_res.textBrush);
    Release((HGDIOBJ*)&g_res.userDayPen);
    for (int i = 0; i < DigitBitmapCount; ++i) Release((HGDIOBJ*)&g_res.digits[i]);
}

// ---- Messages -----------------------------------------------------------------------------

static LRESULT OnCreate(HWND window) {
    g_state.itemWindow = window;
#ifndef KB_VIEW_ONLY
    PrepareFromSettings();
#endif
    return 0;
}

static LRESULT OnDestroy(HWND) {
#ifndef KB_VIEW_ONLY
    // A new start must not find the editor open.
    ForgetEditor();
#endif
    ReleaseResources();
    return 0;
}

static LRESULT OnPaint(HWND window) {
    SetTimer(window, RefreshTimerId, PaintTimerInterval, NULL);
    RECT client;
    GetClientRect(window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    DrawItem(dc, client);
    EndPaint(window, &ps);
    return 0;
}

static void ReloadTick(HWND window) {
    ReadSettings(g_settings, true);
    ReloadMarks();
    DeriveSettingsColors();
    InvalidateRect(window, NULL, FALSE);
}

static LRESULT OnTimer(HWND window) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    KillTimer(window, RefreshTimerId);
    TickInput in;
    in.hour = now.wHour;
    in.minute = now.wMinute;
    in.second = now.wSecond;
    in.showSeconds = g_settings.Seconds;
    in.lastHour = g_state.lastHour;
    in.lastMinute = g_state.lastMinute;
#ifdef KB_VIEW_ONLY
    in.viewOnly = TRUE;
#else
    in.viewOnly = FALSE;
#endif
    switch (DecideTick(in)) {
        case TickReload: ReloadTick(window); break;
        case TickQuiet: SetTimer(window, RefreshTimerId, QuietTimerInterval, NULL); break;
        case TickChange:
            g_state.lastHour = now.wHour;
            g_state.lastMinute = now.wMinute;
            InvalidateRect(window, NULL, FALSE);
            break;
    }
    return 0;
}

static LRESULT OnRefreshQuery(HWND window, WPARAM wParam) {
    RECT client;
    GetClientRect(window, &client);
    g_state.itemWidth = client.right;
    TODAYLISTITEM* item = (TODAYLISTITEM*)wParam;
    if (!item) return FALSE;
    RefreshQuery q;
    q.cyp = item->cyp;
    q.itemHeight = g_state.itemHeight;
    q.itemWidth = g_state.itemWidth;
    q.lastReportedWidth = g_state.lastReportedWidth;
    BOOL changed = AnswerRefreshQuery(&q);
    item->cyp = q.cyp;
    g_state.lastReportedWidth = q.lastReportedWidth;
    return changed;
}

// The whole item changes its background and text colours with the selection, so all of it
// is repainted at once rather than at the next clock change.
static LRESULT OnSelection(HWND window, BOOL selected) {
    g_state.selected = selected;
    InvalidateRect(window, NULL, FALSE);
    return 1;
}

static LRESULT OnNavigation(WPARAM key) {
    NavigationResult r = NavigateMonths(g_state.monthOffset, key);
    if (!r.taken) return 0;
    g_state.monthOffset = r.monthOffset;
    InvalidateCalendarArea();
    return 1;
}

static LRESULT OnAction() {
    g_state.monthOffset = 0;
    InvalidateCalendarArea();
    return 1;
}

static LRESULT OnCommand(WPARAM wParam) {
#ifdef KB_VIEW_ONLY
    (void)wParam;
    return 1;
#else
    return HandleEditorCommand(wParam);
#endif
}

static LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
#ifdef KB_VIEW_ONLY
    return DefWindowProcW(window, message, wParam, lParam);
#else
    (void)message;
    return HandleItemNotify(window, wParam, lParam);
#endif
}

static LRESULT CALLBACK ItemWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return OnCreate(window);
        case WM_DESTROY: return OnDestroy(window);
        case WM_PAINT: return OnPaint(window);
        case WM_ERASEBKGND: return 1;
        case WM_NOTIFY: return OnNotify(window, message, wParam, lParam);
        case WM_COMMAND: return OnCommand(wParam);
        case WM_TIMER: return OnTimer(window);
        case WM_LBUTTONDOWN: OnTap(lParam); return 0;
        case WM_TODAYCUSTOM_QUERYREFRESHCACHE: return OnRefreshQuery(window, wParam);
        case WM_TODAYCUSTOM_RECEIVEDSELECTION: return OnSelection(window, TRUE);
        case WM_TODAYCUSTOM_LOSTSELECTION: return OnSelection(window, FALSE);
        case WM_TODAYCUSTOM_USERNAVIGATION: return OnNavigation(wParam);
        case WM_TODAYCUSTOM_ACTION: return OnAction();
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- Module entry and start function ------------------------------------------------------

BOOL WINAPI DllMain(HANDLE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        WNDCLASSW wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ItemWindowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = (HINSTANCE)module;
        wc.hIcon = NULL;
        wc.hCursor = NULL;
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = NULL;
        wc.lpszClassName = kClassName;
        RegisterClassW(&wc);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassW(kClassName, (HINSTANCE)module);
        ReleaseMarks();
    }
    return TRUE;
}

extern "C" HWND APIENTRY InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
    if (item->fEnabled == 0) return NULL;
    g_state.moduleInstance = item->hinstDLL;
    g_state.hostWindow = parent;
    RECT host;
    GetWindowRect(parent, &host);
    g_state.itemWidth = host.right;
    int s = CurrentScaleUnit();
    g_state.itemHeight = 78 * s;
    MakeStartResources(s);
#ifdef KB_VIEW_ONLY
    PrepareFromSettings();
#endif
    HWND window =
        CreateWindowExW(0, kClassName, kClassName, WS_CHILD | WS_VISIBLE, 0, 0, g_state.itemWidth,
                        g_state.itemHeight, parent, NULL, g_state.moduleInstance, NULL);
    if (!window) {
        ReleaseResources();
        return NULL;
    }
    g_state.itemWindow = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}
