// Options.cpp - the options program: one window that edits the settings key.
//
// The window shows the clock program's path, two switches and the four colours with a
// swatch each; its soft-key bar has Cancel and Save. Save writes the key's seven values as
// one save of the registry (all or none of them are stored), tells a top-level item window
// (if one exists) that the settings changed, and ends the program. When the registry fails
// (the settings could not be read at start, or the save could not store them) a status band
// over the title line says so, nothing is written over the user's settings, and the window
// stays open.
//
// Sections: state, painting, messages, entry.
#include <windows.h>
#include <aygshell.h>
#include <commdlg.h>
#include <regsave.h>

#include "OptionsDecisions.h"
#include "Settings.h"

// ---- State --------------------------------------------------------------------------------

struct OptionsState {
    ItemSettings settings;
    COLORREF colors[4];         // today, weekend, holiday, user days
    COLORREF customColors[16];  // the colour dialog's, kept for the run, never saved
    BOOL titleToggle;
    HINSTANCE instance;
    HWND window;
    HWND menuBar;
    HWND pathBox;
    HWND secondsBox;
    HWND userDaysBox;
    HBRUSH backgroundBrush;
    HBRUSH buttonBrush;
    SettingsResult read;  // what ReadSettings did at start
    LPCWSTR status;       // the status line's text, or NULL when all is well
};

static OptionsState g_state;

static const WCHAR kClassName[] = TEXT("KBOptions");
static const COLORREF kBackgroundColor = RGB(221, 221, 221);
static const COLORREF kButtonColor = RGB(145, 180, 255);
static const COLORREF kTitleColor = RGB(153, 153, 153);
static const COLORREF kLabelColor = RGB(0, 0, 0);

static const OptionsTexts& Texts() {
    return TextsForLanguage(g_state.settings.English);
}

static ColorTriple* TripleOf(int index) {
    switch (index) {
        case 0: return &g_state.settings.ColorToday;
        case 1: return &g_state.settings.ColorWend;
        case 2: return &g_state.settings.ColorHol;
        default: return &g_state.settings.ColorUser;
    }
}

// ---- Painting -----------------------------------------------------------------------------

static void DrawLabel(HDC dc, LPCWSTR text, int x, int y, const RECT& client, COLORREF color) {
    RECT rect = {x, y, client.right, client.bottom};
    SetTextColor(dc, color);
    DrawTextW(dc, text, -1, &rect, DT_SINGLELINE);
}

// Everything the window shows, drawn into dc over the whole client rectangle.
static void DrawContent(HDC dc, const RECT& client) {
    const LONG w = client.right;
    FillRect(dc, &client, g_state.backgroundBrush);
    SetBkMode(dc, TRANSPARENT);

    if (g_state.status) {
        RECT band = {0, 0, w, STATUS_BAND_HEIGHT};
        HBRUSH brush = CreateSolidBrush(STATUS_BAND_COLOUR);
        FillRect(dc, &band, brush);
        DeleteObject(brush);
        DrawLabel(dc, g_state.status, 5, 10, client, kLabelColor);
    } else {
        RECT titleLine = {5, 10, w - 5, client.bottom};
        SetTextColor(dc, kTitleColor);
        DrawTextW(dc, TitleLineText(g_state.titleToggle), -1, &titleLine, DT_SINGLELINE);
        DrawTextW(dc, Texts().credit, -1, &titleLine, DT_SINGLELINE | DT_RIGHT);
    }

    DrawLabel(dc, Texts().clockLabel, 5, 35, client, kLabelColor);
    DrawLabel(dc, Texts().secondsLabel, 27, 74, client, kLabelColor);
    DrawLabel(dc, Texts().userDaysLabel, 27, 92, client, kLabelColor);

    static const int kSwatchTops[4] = {122, 157, 192, 227};
    for (int i = 0; i < 4; ++i) {
        RECT swatch = {w - 75, kSwatchTops[i], w - 5, kSwatchTops[i] + 25};
        HBRUSH brush = CreateSolidBrush(g_state.colors[i]);
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
    }
}

// ---- Messages -----------------------------------------------------------------------------

static HWND CreateControl(LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width,
                          int height, UINT id) {
    return CreateWindowExW(0, className, text, style, x, y, width, height, g_state.window,
                           (HMENU)(UINT_PTR)id, g_state.instance, NULL);
}

static LRESULT OnCreate(HWND window) {
    g_state.window = window;
    g_state.read = ReadSettings(g_state.settings, false);
    const OptionsTexts& texts = Texts();
    if (!SaveMayWrite(g_state.read)) g_state.status = texts.notReadStatus;
    if (g_state.settings.English) SetWindowTextW(window, texts.windowTitle);

    SHMENUBARINFO bar = {};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = window;
    bar.dwFlags = SHCMBF_HMENU;
    bar.nToolBarId = texts.menuId;
    bar.hInstRes = g_state.instance;
    SHCreateMenuBar(&bar);
    g_state.menuBar = bar.hwndMB;

    RECT client;
    GetClientRect(window, &client);
    const int w = client.right;
    g_state.backgroundBrush = CreateSolidBrush(kBackgroundColor);
    g_state.buttonBrush = CreateSolidBrush(kButtonColor);

    for (int i = 0; i < 4; ++i) g_state.colors[i] = PackColor(*TripleOf(i));

    const DWORD checkStyle = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
    const DWORD colorStyle = WS_CHILD | WS_VISIBLE | BS_LEFT;
    g_state.pathBox =
        CreateControl(TEXT("edit"), g_state.settings.Clock,
                      WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 5, 52, 130, 17, 0);
    CreateControl(TEXT("button"), texts.setButton, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, w - 85,
                  52, 80, 17, CMD_PICK_APPLICATION);
    g_state.secondsBox = CreateControl(TEXT("button"), TEXT(""), checkStyle, 5, 74, 15, 15, 0);
    if (g_state.settings.Seconds) SendMessageW(g_state.secondsBox, BM_SETCHECK, BST_CHECKED, 0);
    g_state.userDaysBox = CreateControl(TEXT("button"), TEXT(""), checkStyle, 5, 92, 15, 15, 0);
    if (g_state.settings.UserDays) SendMessageW(g_state.userDaysBox, BM_SETCHECK, BST_CHECKED, 0);
    static const int kButtonTops[4] = {122, 157, 192, 227};
    for (int i = 0; i < 4; ++i)
        CreateControl(TEXT("button"), texts.colorButtons[i], colorStyle, 5, kButtonTops[i], 125, 25,
                      CMD_COLOR_TODAY + i);
    return 0;
}

static LRESULT OnPaint(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP image = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldImage = SelectObject(memory, image);
    DrawContent(memory, client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldImage);
    DeleteObject(image);
    DeleteDC(memory);
    EndPaint(window, &ps);
    return 0;
}

static LRESULT OnLButtonDown(HWND window, LPARAM lParam) {
    if (TitleToggleHit(lParam)) {
        g_state.titleToggle = !g_state.titleToggle;
        RECT rect = TitleToggleRect();
        InvalidateRect(window, &rect, FALSE);
    }
    return 0;
}

static void PickApplication(HWND window) {
    // The dialog starts at what the path box shows, typed or chosen before.
    GetWindowTextW(g_state.pathBox, g_state.settings.Clock, SettingsTextCapacity);
    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window;
    ofn.hInstance = g_state.instance;
    ofn.lpstrFilter = Texts().fileDialogFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = g_state.settings.Clock;
    ofn.nMaxFile = SettingsTextCapacity;
    ofn.lpstrTitle = Texts().fileDialogTitle;
    if (GetOpenFileNameW(&ofn)) SetWindowTextW(g_state.pathBox, g_state.settings.Clock);
}

static void PickColor(HWND window, int index) {
    CHOOSECOLOR cc = {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = window;
    cc.hInstance = (HWND)g_state.instance;
    cc.rgbResult = g_state.colors[index];
    cc.lpCustColors = g_state.customColors;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (ChooseColor(&cc)) {
        g_state.colors[index] = cc.rgbResult;
        *TripleOf(index) = UnpackColor(cc.rgbResult);
    }
}

// Writes the settings as one save: TRUE when every value was stored, FALSE when none was.
static BOOL StoreSettings(void) {
    if (!SaveMayWrite(g_state.read) || RegBeginSave() != ERROR_SUCCESS) return FALSE;
    const BOOL written = WriteSettings(g_state.settings) != SettingsFailed;
    return RegEndSave(written) == ERROR_SUCCESS && written;
}

static void Save(void) {
    WCHAR path[SettingsTextCapacity];
    GetWindowTextW(g_state.pathBox, path, SettingsTextCapacity);
    TakeSaveChoices(g_state.settings, SendMessageW(g_state.secondsBox, BM_GETCHECK, 0, 0),
                    SendMessageW(g_state.userDaysBox, BM_GETCHECK, 0, 0), path);
    // Settings that were not read, or a save that failed: the window stays, says so, and the
    // user may save again or cancel.
    if (!StoreSettings()) {
        g_state.status = Texts().notSavedStatus;
        return;
    }
    HWND item = FindWindowW(TEXT("Korbintal"), TEXT("Korbintal"));
    if (item) SendMessageW(item, WM_COMMAND, SETTINGS_CHANGED_COMMAND, 0);
    item = FindWindowW(TEXT("Korbintal"), TEXT("Korbintal"));
    if (item) DestroyWindow(item);
    PostQuitMessage(0);
}

static LRESULT OnCommand(HWND window, WPARAM wParam) {
    int color = ColorIndexOfCommand(wParam);
    if (wParam == CMD_PICK_APPLICATION) {
        PickApplication(window);
    } else if (color >= 0) {
        PickColor(window, color);
    } else if (wParam == CMD_CANCEL) {
        PostQuitMessage(0);
    } else if (wParam == CMD_SAVE) {
        Save();
    }
    InvalidateRect(window, NULL, FALSE);
    return 0;
}

static LRESULT OnCtlColorBtn(WPARAM wParam) {
    HDC dc = (HDC)wParam;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    return (LRESULT)g_state.buttonBrush;
}

static LRESULT OnDestroy(void) {
    if (g_state.menuBar) DestroyWindow(g_state.menuBar);
    g_state.menuBar = NULL;
    if (g_state.backgroundBrush) DeleteObject(g_state.backgroundBrush);
    if (g_state.buttonBrush) DeleteObject(g_state.buttonBrush);
    g_state.backgroundBrush = NULL;
    g_state.buttonBrush = NULL;
    PostQuitMessage(0);
    return 0;
}

static LRESULT CALLBACK OptionsWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return OnCreate(window);
        case WM_DESTROY: return OnDestroy();
        case WM_PAINT: return OnPaint(window);
        case WM_ERASEBKGND: return 1;
        case WM_COMMAND: return OnCommand(window, wParam);
        case WM_CTLCOLORBTN: return OnCtlColorBtn(wParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(window, lParam);
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- Entry --------------------------------------------------------------------------------

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    g_state = OptionsState();
    g_state.titleToggle = TRUE;
    g_state.instance = instance;

    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = OptionsWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = CreateSolidBrush(0xDDDDDD);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 0;

    HWND window = CreateWindowExW(0, kClassName, TEXT("Опции Korbintal"), WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 268, NULL, NULL, instance, NULL);
    if (!window) return 0;

    // The right edge as the width and the bottom less 26 as the height: on the device the
    // default window lies at (0, 26), so this keeps its default size.
    RECT rect;
    GetWindowRect(window, &rect);
    MoveWindow(window, rect.left, rect.top, rect.right, rect.bottom - 26, FALSE);

    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG msg;
    msg.wParam = 0;
    while (GetMessageW(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
