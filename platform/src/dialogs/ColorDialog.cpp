// ColorDialog - ChooseColor: the modal colour chooser and its answers from a script.
#include "dialogs/ColorDialog.h"

#include <cstdio>
#include <optional>

#include "dialogs/DialogAnswers.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"

namespace ce::dialogs {

namespace {

// Shows the colour chooser as a popup window and blocks in a modal loop until it is answered.
// ChooseColor copies the caller's colours into a ColorDialogState on its own stack and points
// g_current at it, and the window procedure reaches the state through that pointer. Palette taps,
// typed numbers and script answers change the current colour, and Finish sets the flag that ends
// the loop. The caller's structure is written after the loop, and only when the dialog was
// accepted.
constexpr WCHAR kClassName[] = u"CeColorDialog";
// The three box ids must stay consecutive, in the order red, green, blue: OnCreate numbers the
// boxes as kRedBox + i.
constexpr int kRedBox = 1201;
constexpr int kGreenBox = 1202;
constexpr int kBlueBox = 1203;
constexpr int kAddButton = 1210;
constexpr COLORREF kBackground = RGB(236, 236, 236);

// Working copy for one dialog. Add changes custom here, so a cancelled dialog leaves the caller's
// sixteen slots as they were. The layout is given in units, and s is the number of pixels to a
// unit.
struct ColorDialogState {
    COLORREF current = 0;
    COLORREF custom[kCustomColors] = {};
    int nextCustom = 0;
    HWND window = nullptr;
    HWND boxes[3] = {};
    int s = 1;
    bool updatingBoxes = false;
    bool done = false;
    bool accepted = false;
};

// State of the dialog now running, or null. It points into the stack frame of ChooseColor, which
// therefore puts the previous value back before it returns.
ColorDialogState* g_current = nullptr;

RECT ClientOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// Four units stay free on each side. With a client width of 240 and s = 1 a cell is (240 - 8) / 8
// = 29 pixels wide; pixels lost to the division stay at the right.
int CellWidth(const ColorDialogState& st) {
    return (ClientOf(st.window).right - 8 * st.s) / kPaletteColumns;
}

// Used for both painting and hit testing, so what is drawn is what reacts. With cells 29 wide and
// s = 1, index 10 is column 2 of row 1, its left edge at 4 + 58 = 62 and its top at 16.
RECT PaletteCell(const ColorDialogState& st, int index) {
    int w = CellWidth(st), h = 12 * st.s;
    int col = index % kPaletteColumns, row = index / kPaletteColumns;
    int left = 4 * st.s + col * w, top = 4 * st.s + row * h;
    return RECT{left, top, left + w, top + h};
}

RECT CustomCell(const ColorDialogState& st, int index) {
    int w = CellWidth(st), h = 12 * st.s;
    int col = index % 8, row = index / 8;
    // The palette's six rows end at 4 + 6 * 12 = 76 units, so the custom rows start below it at 82
    // and end at 106, above the boxes at 112.
    int left = 4 * st.s + col * w, top = 82 * st.s + row * h;
    return RECT{left, top, left + w, top + h};
}

RECT PreviewRect(const ColorDialogState& st) {
    RECT c = ClientOf(st.window);
    return RECT{100 * st.s, 112 * st.s, c.right - 4 * st.s, 176 * st.s};
}

void FillColor(HDC dc, RECT r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A swatch: a grey frame of one pixel around the colour.
void DrawSwatch(HDC dc, RECT cell, COLORREF color, bool marked) {
    FillColor(dc, cell, marked ? RGB(0, 0, 0) : RGB(160, 160, 160));
    RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
    // A marked swatch gets a black frame two pixels wide instead of the grey one.
    if (marked) inner = RECT{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    FillColor(dc, inner, color);
}

void ShowInBoxes(ColorDialogState& st) {
    st.updatingBoxes = true;
    const int parts[3] = {GetRValue(st.current), GetGValue(st.current), GetBValue(st.current)};
    for (int i = 0; i < 3; ++i) {
        WCHAR text[8];
        wsprintfW(text, u"%d", parts[i]);
        SetWindowTextW(st.boxes[i], text);
    }
    st.updatingBoxes = false;
    InvalidateRect(st.window, nullptr, FALSE);
}

// Takes the colour from the boxes without writing back to them, so the user's typing is not
// disturbed: a box may show 300 while the colour uses 255. An empty box counts as 0.
void ReadBoxes(ColorDialogState& st) {
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        WCHAR text[16];
        GetWindowTextW(st.boxes[i], text, 16);
        parts[i] = ParseComponentText(text);
    }
    st.current = RGB(parts[0], parts[1], parts[2]);
    InvalidateRect(st.window, nullptr, FALSE);
}

void Paint(ColorDialogState& st, HDC dc) {
    const int s = st.s;
    RECT c = ClientOf(st.window);
    // The whole client area has to be filled here, because the window procedure suppresses
    // background erasing.
    FillColor(dc, c, kBackground);
    // Palette cells are marked by comparing colours, so a typed colour equal to a palette entry
    // marks that cell too. Among the custom cells the mark shows the slot that Add will fill next.
    for (int i = 0; i < kPaletteColumns * kPaletteRows; ++i)
        DrawSwatch(dc, PaletteCell(st, i), PaletteColor(i), PaletteColor(i) == st.current);
    for (int i = 0; i < kCustomColors; ++i)
        DrawSwatch(dc, CustomCell(st, i), st.custom[i], i == st.nextCustom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const WCHAR* labels[3] = {ce::SystemText(u"Red", u"Красный"),
                              ce::SystemText(u"Green", u"Зелёный"),
                              ce::SystemText(u"Blue", u"Синий")};
    for (int i = 0; i < 3; ++i) {
        RECT r{4 * s, (112 + 22 * i) * s, 56 * s, (132 + 22 * i) * s};
        DrawTextW(dc, labels[i], -1, &r, DT_SINGLELINE | DT_VCENTER);
    }
    DrawSwatch(dc, PreviewRect(st), st.current, false);
}

// Only raises flags. The window stays alive until the modal loop has seen done and ChooseColor
// destroys it.
void Finish(ColorDialogState& st, bool accepted) {
    st.done = true;
    st.accepted = accepted;
}

void TakeScriptAnswer(ColorDialogState& st) {
    std::optional<DialogAnswer> answer = TakeAnswer();
    // With nothing queued the dialog stays open for the user. This is an ordinary case, since
    // ChooseColor posts the message at each opening.
    if (!answer) return;
    if (answer->kind == DialogAnswer::Kind::Color) {
        st.current = answer->color;
        Finish(st, true);
    } else {
        if (answer->kind == DialogAnswer::Kind::File)
            std::fprintf(stderr, "answer file given to a colour dialog: cancelled\n");
        Finish(st, false);
    }
}

void OnCreate(ColorDialogState& st, HWND window) {
    // WM_CREATE arrives before CreateWindowExW returns, so the handle is stored here first;
    // ShowInBoxes needs it below.
    st.window = window;
    const int s = st.s;
    RECT c = ClientOf(window);
    for (int i = 0; i < 3; ++i) {
        st.boxes[i] =
            CreateWindowExW(0, u"edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                            58 * s, (112 + 22 * i) * s, 38 * s, 20 * s, window,
                            reinterpret_cast<HMENU>(UINT_PTR(kRedBox + i)), nullptr, nullptr);
    }
    // Three buttons with four gaps of 4 units. For a width of 240 and s = 1 each is (240 - 16) / 3
    // = 74 wide, and they start at 4, 82 and 160.
    int third = (c.right - 16 * s) / 3;
    const WCHAR* texts[3] = {ce::SystemText(u"Add", u"Добавить"), ce::SystemText(u"OK", u"ОК"),
                             ce::SystemText(u"Cancel", u"Отмена")};
    const int ids[3] = {kAddButton, IDOK, IDCANCEL};
    for (int i = 0; i < 3; ++i) {
        CreateWindowExW(0, u"button", texts[i], WS_CHILD | WS_VISIBLE, (4 + 4 * i) * s + i * third,
                        182 * s, third, 24 * s, window, reinterpret_cast<HMENU>(UINT_PTR(ids[i])),
                        nullptr, nullptr);
    }
    ShowInBoxes(st);
}

void OnCommand(ColorDialogState& st, WPARAM wParam) {
    int id = LOWORD(wParam);
    switch (id) {
        case IDOK:
            ReadBoxes(st);
            Finish(st, true);
            break;
        case IDCANCEL: Finish(st, false); break;
        case kAddButton:
            ReadBoxes(st);
            st.custom[st.nextCustom] = st.current;
            // The slots are used in a ring: after slot 15 the next Add overwrites slot 0.
            st.nextCustom = (st.nextCustom + 1) % kCustomColors;
            InvalidateRect(st.window, nullptr, FALSE);
            break;
        case kRedBox:
        case kGreenBox:
        case kBlueBox:
            if (HIWORD(wParam) == EN_CHANGE && !st.updatingBoxes) ReadBoxes(st);
            break;
        default: break;
    }
}

void OnLButtonDown(ColorDialogState& st, LPARAM lParam) {
    // The halves of lParam are signed, so they go through SHORT to keep negative coordinates
    // negative.
    POINT pt{LONG(SHORT(LOWORD(lParam))), LONG(SHORT(HIWORD(lParam)))};
    for (int i = 0; i < kPaletteColumns * kPaletteRows; ++i) {
        RECT cell = PaletteCell(st, i);
        if (PtInRect(&cell, pt)) {
            st.current = PaletteColor(i);
            ShowInBoxes(st);
            return;
        }
    }
    for (int i = 0; i < kCustomColors; ++i) {
        RECT cell = CustomCell(st, i);
        if (PtInRect(&cell, pt)) {
            st.current = st.custom[i];
            // Tapping a custom colour also makes its slot the target of the next Add, which then
            // replaces it.
            st.nextCustom = i;
            ShowInBoxes(st);
            return;
        }
    }
}

LRESULT CALLBACK ColorDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ColorDialogState* st = g_current;
    if (!st) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE: OnCreate(*st, window); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            Paint(*st, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_COMMAND: OnCommand(*st, wParam); return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(*st, lParam); return 0;
        // Not passed on to DefWindowProcW, which would destroy the window while the modal loop
        // still runs. Closing counts as Cancel.
        case WM_CLOSE: Finish(*st, false); return 0;
        default:
            if (message == kAnswerMessage) {
                TakeScriptAnswer(*st);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The class is registered once per process; after a failure the flag stays false and the next call
// tries again.
bool RegisterDialogClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ColorDialogProc;
    wc.lpszClassName = kClassName;
    registered = RegisterClassW(&wc) != 0;
    return registered;
}

}  // namespace

COLORREF PaletteColor(int index) {
    if (index < 0 || index >= kPaletteColumns * kPaletteRows) return 0;
    int col = index % kPaletteColumns, row = index / kPaletteColumns;
    if (col == kPaletteColumns - 1) {
        // Six even steps from white to black: 255, 204, 153, 102, 51, 0.
        int grey = 255 - row * 51;
        return RGB(grey, grey, grey);
    }
    // Seven hues (degrees) in six shades: two pale ones, the pure hue, three darker ones.
    static const int kHues[7] = {0, 30, 60, 120, 180, 240, 300};
    static const int kSaturation[6] = {40, 70, 100, 100, 100, 100};  // percent
    static const int kValue[6] = {100, 100, 100, 75, 50, 25};        // percent
    int h = kHues[col], sat = kSaturation[row], val = kValue[row];
    // HSV to RGB in whole numbers; 6000 is 100 percent times the 60 degrees of a sector. Index 9
    // has hue 30, saturation 70 and value 100: sector 0, f = 30, v = 255, p = 76, t = 255 * 3900 /
    // 6000 = 165, giving RGB(255, 165, 76).
    int sector = h / 60, f = h % 60;  // f in 0..59
    int v = 255 * val / 100;
    int p = v * (100 - sat) / 100;
    int q = v * (6000 - sat * f) / 6000;
    int t = v * (6000 - sat * (60 - f)) / 6000;
    int r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = v;
            g = t;
            b = p;
            break;
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        default:
            r = v;
            g = p;
            b = q;
            break;
    }
    return RGB(r, g, b);
}

int ParseComponentText(const WCHAR* text) {
    if (!text) return 0;
    int value = 0;
    for (; *text; ++text) {
        // Other characters are skipped and do not end the number, so "1a2" gives 12 and "-5" gives
        // 5.
        if (*text < u'0' || *text > u'9') continue;
        value = value * 10 + (*text - u'0');
        // Clamping inside the loop keeps a long row of digits from overflowing the int.
        if (value > 255) value = 255;
    }
    return value;
}

}  // namespace ce::dialogs

BOOL WINAPI ChooseColor(LPCHOOSECOLOR lpcc) {
    using namespace ce::dialogs;
    if (!lpcc) return FALSE;
    if (!RegisterDialogClass()) return FALSE;

    ColorDialogState st;
    st.s = ce::ScaleUnit();
    // The mask drops the high byte, so that the value can compare equal to a palette colour.
    st.current = (lpcc->Flags & CC_RGBINIT) ? (lpcc->rgbResult & 0x00FFFFFF) : 0;
    if (lpcc->lpCustColors)
        for (int i = 0; i < kCustomColors; ++i) st.custom[i] = lpcc->lpCustColors[i];

    ce::LogEvent("dialog open kind=color initial=" + HexOfColor(st.current));

    HWND owner = IsWindow(lpcc->hwndOwner) ? lpcc->hwndOwner : nullptr;
    const int s = st.s;
    ColorDialogState* outer = g_current;
    HWND outerDialog = OpenDialog();
    // Must be set before the window is created, because WM_CREATE already needs the state.
    g_current = &st;
    HWND window = CreateWindowExW(
        0, kClassName, ce::SystemText(u"Color", u"Цвет"), WS_POPUP | WS_VISIBLE, 0,
        ce::kNavBarUnits * s, ce::Device().screenWidth,
        ce::Device().screenHeight - ce::kNavBarUnits * s, nullptr, nullptr, nullptr, nullptr);
    if (!window) {
        g_current = outer;
        return FALSE;
    }
    if (owner) EnableWindow(owner, FALSE);
    SetOpenDialog(window);
    PostMessageW(window, kAnswerMessage, 0, 0);  // takes an answer queued before the dialog
    RunModalLoop(st.done);
    // The owner is enabled before the dialog goes away, so that it can be activated again.
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(window);
    SetOpenDialog(outerDialog);
    g_current = outer;

    // A loop ended by a quit message also lands here, as accepted is still false.
    if (!st.accepted) {
        ce::LogEvent("dialog cancel");
        return FALSE;
    }
    lpcc->rgbResult = st.current;
    if (lpcc->lpCustColors)
        for (int i = 0; i < kCustomColors; ++i) lpcc->lpCustColors[i] = st.custom[i];
    ce::LogEvent("dialog color result=" + HexOfColor(st.current));
    return TRUE;
}
