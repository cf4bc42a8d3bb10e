// FileDialog - GetOpenFileNameW: the modal chooser over the device file system.
#include "dialogs/FileDialog.h"

#include <cstdio>
#include <vector>

#include "dialogs/DialogAnswers.h"
#include "dialogs/FileFilter.h"
#include "dialogs/FolderListing.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"

namespace ce::dialogs {

namespace {

// Shows the open-file chooser as a popup window and blocks in a modal loop until a file is chosen
// or the dialog is cancelled. GetOpenFileNameW works out the starting folder, name and filter,
// keeps them in a FileDialogState on its stack and publishes it through g_current for the window
// procedure. Relist turns the current folder and filter into rows, which painting, scrolling and
// tapping all index. Finish records the outcome and ends the loop; StoreChosenPath then copies the
// path into the caller's buffers.
constexpr WCHAR kClassName[] = u"CeFileDialog";
constexpr int kTypeButton = 1101;
constexpr int kPageUp = 1102;
constexpr int kPageDown = 1103;
constexpr int kNameBox = 1104;
// In layout units; pixel sizes multiply it by s.
constexpr int kRowHeight = 18;
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kHeader = RGB(32, 56, 112);
constexpr COLORREF kHeaderText = RGB(255, 255, 255);
constexpr COLORREF kSelected = RGB(49, 106, 197);
constexpr COLORREF kFolderText = RGB(96, 96, 96);

// One row of the list: the parent folder, a subfolder or a file.
struct Row {
    std::u16string name;
    bool folder = false;
    bool parent = false;
};

// State of one dialog. ofn is borrowed from the caller and must outlive the loop. filterIndex
// means something only while filters is not empty. first and selected index into rows, so they are
// reset whenever rows is rebuilt.
struct FileDialogState {
    OPENFILENAMEW* ofn = nullptr;
    std::vector<FileFilter> filters;
    size_t filterIndex = 0;
    std::u16string folder = u"\\";
    std::u16string initialName;
    std::vector<Row> rows;
    size_t first = 0;   // the first row shown
    int selected = -1;  // index into rows
    HWND window = nullptr;
    HWND nameBox = nullptr;
    HWND typeButton = nullptr;
    HFONT font = nullptr;
    int s = 1;
    bool done = false;
    bool accepted = false;
    std::u16string result;
};

// State of the dialog now running, or null. GetOpenFileNameW saves the previous value and puts it
// back, since the state lives in its stack frame.
FileDialogState* g_current = nullptr;

// Null when the caller gave no filters. The pointer refers into st.filters and holds only while
// that vector is unchanged.
const FileFilter* CurrentFilter(const FileDialogState& st) {
    return st.filters.empty() ? nullptr : &st.filters[st.filterIndex];
}

RECT ClientOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// 132 units are kept for the rest: 40 above the list and 92 below it. A client height of 294 with
// s = 1 gives (294 - 132) / 18 = 9 rows. Two rows are the minimum, however low the window is.
int VisibleRows(const FileDialogState& st) {
    RECT c = ClientOf(st.window);
    int rows = (c.bottom - 132 * st.s) / (kRowHeight * st.s);
    return rows < 2 ? 2 : rows;
}

// The height is a whole number of rows, so no row is cut off. The 34 units at the right leave room
// for the two page buttons.
RECT ListRect(const FileDialogState& st) {
    RECT c = ClientOf(st.window);
    return RECT{4 * st.s, 40 * st.s, c.right - 34 * st.s,
                40 * st.s + VisibleRows(st) * kRowHeight * st.s};
}

// Rebuilds the rows from st.folder and the current filter. A folder that can't be listed is
// replaced by the root, so st.folder may differ afterwards. Scroll position and selection are
// dropped because they refer to the old rows; the text in the name box is left alone.
void Relist(FileDialogState& st) {
    std::vector<FolderEntry> entries;
    if (!ListFolder(st.folder, CurrentFilter(st), entries)) {
        st.folder.assign(1, u'\\');
        ListFolder(st.folder, CurrentFilter(st), entries);
    }
    st.rows.clear();
    // Every folder but the root starts with a ".." row, which is marked as a folder too so that it
    // is painted in brackets.
    if (st.folder != u"\\") {
        Row up;
        up.name.assign(2, u'.');
        up.folder = up.parent = true;
        st.rows.push_back(std::move(up));
    }
    for (const auto& e : entries) st.rows.push_back({e.name, e.folder, false});
    st.first = 0;
    st.selected = -1;
    if (st.window) InvalidateRect(st.window, nullptr, FALSE);
}

void Finish(FileDialogState& st, bool accepted, const std::u16string& path) {
    st.done = true;
    st.accepted = accepted;
    st.result = path;
}

void EnterFolder(FileDialogState& st, const std::u16string& folder) {
    st.folder = folder;
    Relist(st);
}

// Ok: a folder typed into the box is opened; anything else is the chosen file.
void Accept(FileDialogState& st) {
    WCHAR text[1024];
    GetWindowTextW(st.nameBox, text, 1024);
    std::u16string typed = text;
    // Ok with an empty box does nothing and the dialog stays open.
    if (typed.empty()) return;
    std::u16string path = ResolvePath(st.folder, typed);
    if (IsDeviceFolder(path)) {
        // The folder name has served its purpose; left in the box, it would be resolved against
        // the new folder by the next Ok.
        SetWindowTextW(st.nameBox, u"");
        EnterFolder(st, path);
        return;
    }
    Finish(st, true, path);
}

// The first tap on a file selects it and copies its name to the box; a tap on the row already
// selected accepts it, however much later it comes. That second tap uses the name of the row, not
// the text in the box.
void TapRow(FileDialogState& st, int index) {
    // A tap in the empty space below the last row arrives as an index past the end.
    if (index < 0 || size_t(index) >= st.rows.size()) return;
    // A copy, because EnterFolder rebuilds st.rows and a reference into it would dangle.
    const Row row = st.rows[size_t(index)];
    if (row.parent) {
        EnterFolder(st, ParentFolder(st.folder));
    } else if (row.folder) {
        EnterFolder(st, JoinPath(st.folder, row.name));
    } else if (st.selected == index) {
        Finish(st, true, JoinPath(st.folder, row.name));
    } else {
        st.selected = index;
        SetWindowTextW(st.nameBox, row.name.c_str());
        InvalidateRect(st.window, nullptr, FALSE);
    }
}

void TakeScriptAnswer(FileDialogState& st) {
    std::optional<DialogAnswer> answer = TakeAnswer();
    if (!answer) return;
    if (answer->kind == DialogAnswer::Kind::File) {
        // The script's path is taken as it stands, without resolving it against the folder shown.
        // Whether it fits the caller's buffer is checked after the loop.
        Finish(st, true, answer->path);
    } else {
        if (answer->kind == DialogAnswer::Kind::Color)
            std::fprintf(stderr, "answer color given to an open-file dialog: cancelled\n");
        Finish(st, false, u"");
    }
}

void Paint(FileDialogState& st, HDC dc) {
    const int s = st.s;
    RECT c = ClientOf(st.window);
    HBRUSH back = CreateSolidBrush(kBackground);
    FillRect(dc, &c, back);
    DeleteObject(back);
    // A null font means scale 1, where the font of the device context is used as it is.
    HGDIOBJ oldFont = st.font ? SelectObject(dc, st.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);

    RECT header{0, 0, c.right, 20 * s};
    HBRUSH headerBrush = CreateSolidBrush(kHeader);
    FillRect(dc, &header, headerBrush);
    DeleteObject(headerBrush);
    SetTextColor(dc, kHeaderText);
    RECT titleRect{4 * s, 0, c.right - 4 * s, 20 * s};
    const WCHAR* title =
        st.ofn->lpstrTitle ? st.ofn->lpstrTitle : ce::SystemText(u"Open", u"Открыть");
    // DT_NOPREFIX keeps an "&" in titles, folders and file names visible; otherwise DrawTextW
    // would take it as an underline mark.
    DrawTextW(dc, title, -1, &titleRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

    SetTextColor(dc, kFolderText);
    RECT folderRect{4 * s, 22 * s, c.right - 4 * s, 38 * s};
    DrawTextW(dc, st.folder.c_str(), -1, &folderRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);

    RECT list = ListRect(st);
    HBRUSH frame = CreateSolidBrush(RGB(160, 160, 160));
    // The frame is just two lines, one pixel above and one below the list, outside the area the
    // rows paint.
    RECT edge{list.left - 1, list.top - 1, list.right + 1, list.top};
    FillRect(dc, &edge, frame);
    edge = RECT{list.left - 1, list.bottom, list.right + 1, list.bottom + 1};
    FillRect(dc, &edge, frame);
    DeleteObject(frame);

    int visible = VisibleRows(st);
    for (int i = 0; i < visible; ++i) {
        size_t index = st.first + size_t(i);
        if (index >= st.rows.size()) break;
        const Row& row = st.rows[index];
        RECT r{list.left, list.top + i * kRowHeight * s, list.right,
               list.top + (i + 1) * kRowHeight * s};
        if (int(index) == st.selected) {
            HBRUSH sel = CreateSolidBrush(kSelected);
            FillRect(dc, &r, sel);
            DeleteObject(sel);
            SetTextColor(dc, RGB(255, 255, 255));
        } else {
            SetTextColor(dc, RGB(0, 0, 0));
        }
        std::u16string text = row.folder ? u"[" + row.name + u"]" : row.name;
        RECT t{r.left + 2 * s, r.top, r.right, r.bottom};
        DrawTextW(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

    SetTextColor(dc, RGB(0, 0, 0));
    RECT label{4 * s, c.bottom - 88 * s, 44 * s, c.bottom - 68 * s};
    DrawTextW(dc, ce::SystemText(u"Name:", u"Имя:"), -1, &label, DT_SINGLELINE | DT_VCENTER);
    // The font belongs to GetOpenFileNameW, which deletes it later, so it must not stay selected
    // in the device context.
    if (oldFont) SelectObject(dc, oldFont);
}

void Scroll(FileDialogState& st, int pages) {
    int visible = VisibleRows(st);
    // Signed arithmetic, because paging up can go below zero before the clamps.
    long first = long(st.first) + long(pages) * visible;
    long last = long(st.rows.size()) - visible;
    // The upper limit comes first and zero second, so a list shorter than the view ends at 0. With
    // 20 rows, 9 visible and first = 9, a page down aims at 18 and stops at 20 - 9 = 11, which
    // keeps the last page full.
    if (first > last) first = last;
    if (first < 0) first = 0;
    st.first = size_t(first);
    InvalidateRect(st.window, nullptr, FALSE);
}

void OnCreate(FileDialogState& st, HWND window) {
    // Stored before anything else, since ListRect and Relist use it and CreateWindowExW has not
    // yet returned to the caller.
    st.window = window;
    const int s = st.s;
    RECT c = ClientOf(window);
    HINSTANCE none = nullptr;
    st.nameBox = CreateWindowExW(0, u"edit", st.initialName.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 44 * s,
                                 c.bottom - 88 * s, c.right - 48 * s, 20 * s, window,
                                 reinterpret_cast<HMENU>(UINT_PTR(kNameBox)), none, nullptr);
    const WCHAR* typeText = st.filters.empty() ? ce::SystemText(u"All files", u"Все файлы")
                                               : st.filters[st.filterIndex].name.c_str();
    st.typeButton = CreateWindowExW(0, u"button", typeText, WS_CHILD | WS_VISIBLE, 4 * s,
                                    c.bottom - 62 * s, c.right - 8 * s, 22 * s, window,
                                    reinterpret_cast<HMENU>(UINT_PTR(kTypeButton)), none, nullptr);
    CreateWindowExW(0, u"button", ce::SystemText(u"OK", u"ОК"), WS_CHILD | WS_VISIBLE, 4 * s,
                    c.bottom - 34 * s, c.right / 2 - 6 * s, 26 * s, window,
                    reinterpret_cast<HMENU>(UINT_PTR(IDOK)), none, nullptr);
    CreateWindowExW(0, u"button", ce::SystemText(u"Cancel", u"Отмена"), WS_CHILD | WS_VISIBLE,
                    c.right / 2 + 2 * s, c.bottom - 34 * s, c.right / 2 - 6 * s, 26 * s, window,
                    reinterpret_cast<HMENU>(UINT_PTR(IDCANCEL)), none, nullptr);
    RECT list = ListRect(st);
    CreateWindowExW(0, u"button", u"\u25B2", WS_CHILD | WS_VISIBLE, c.right - 30 * s, list.top,
                    26 * s, 28 * s, window, reinterpret_cast<HMENU>(UINT_PTR(kPageUp)), none,
                    nullptr);
    CreateWindowExW(0, u"button", u"\u25BC", WS_CHILD | WS_VISIBLE, c.right - 30 * s,
                    list.bottom - 28 * s, 26 * s, 28 * s, window,
                    reinterpret_cast<HMENU>(UINT_PTR(kPageDown)), none, nullptr);
    // Must run before the search below, because it clears the selection and the scroll position.
    Relist(st);
    // Select the starting file when it is listed.
    for (size_t i = 0; i < st.rows.size(); ++i) {
        // The comparison is exact, including case. If the filter hides the file, nothing is
        // selected but its name still stands in the box.
        if (!st.rows[i].folder && st.rows[i].name == st.initialName) {
            st.selected = int(i);
            int visible = VisibleRows(st);
            // Scrolls just far enough to make the file the last visible row: for row 12 with 9
            // visible, first becomes 4 and rows 4 to 12 show.
            if (int(i) >= visible) st.first = i - size_t(visible) + 1;
            break;
        }
    }
}

void OnCommand(FileDialogState& st, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case IDOK: Accept(st); break;
        case IDCANCEL: Finish(st, false, u""); break;
        case kTypeButton:
            if (!st.filters.empty()) {
                // Each press moves to the next filter and wraps after the last; there is no
                // drop-down list.
                st.filterIndex = (st.filterIndex + 1) % st.filters.size();
                SetWindowTextW(st.typeButton, st.filters[st.filterIndex].name.c_str());
                Relist(st);
            }
            break;
        case kPageUp: Scroll(st, -1); break;
        case kPageDown: Scroll(st, 1); break;
        default: break;
    }
}

void OnLButtonDown(FileDialogState& st, LPARAM lParam) {
    POINT pt{LONG(SHORT(LOWORD(lParam))), LONG(SHORT(HIWORD(lParam)))};
    RECT list = ListRect(st);
    if (!PtInRect(&list, pt)) return;
    // With s = 2 a row is 36 pixels high, so a tap 80 pixels below the top of the list is row 2,
    // counted from the first row shown.
    int row = int(pt.y - list.top) / (kRowHeight * st.s);
    TapRow(st, int(st.first) + row);
}

LRESULT CALLBACK FileDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialogState* st = g_current;
    if (!st) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE: OnCreate(*st, window); return 0;
        // Claims the background as erased, as Paint fills the whole client area itself.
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
        // Ends the loop as a cancel. DefWindowProcW would destroy the window here, while the loop
        // is still running.
        case WM_CLOSE: Finish(*st, false, u""); return 0;
        default:
            if (message == kAnswerMessage) {
                TakeScriptAnswer(*st);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterDialogClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FileDialogProc;
    wc.lpszClassName = kClassName;
    registered = RegisterClassW(&wc) != 0;
    return registered;
}

// The caller's text, read no further than its buffer.
std::u16string BoundedText(const WCHAR* text, DWORD capacity) {
    std::u16string out;
    if (!text) return out;
    for (DWORD i = 0; i < capacity && text[i]; ++i) out.push_back(text[i]);
    return out;
}

}  // namespace

// Copies the path and sets the offsets that callers use to split it. "\Docs\a.txt" has 11
// characters and so needs nMaxFile of at least 12; nFileOffset becomes 6 and nFileExtension 8.
// When the path doesn't fit, it returns false before writing anything.
bool StoreChosenPath(const std::u16string& path, OPENFILENAMEW& ofn) {
    if (!ofn.lpstrFile || path.size() + 1 > ofn.nMaxFile) return false;
    for (size_t i = 0; i < path.size(); ++i) ofn.lpstrFile[i] = path[i];
    ofn.lpstrFile[path.size()] = 0;
    size_t slash = path.find_last_of(u'\\');
    size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(u'.');
    ofn.nFileOffset = WORD(nameAt);
    // A dot counts only inside the file name, not in a folder such as "\a.b\c". Without an
    // extension the offset is that of the terminating null.
    ofn.nFileExtension = WORD(dot == std::u16string::npos || dot < nameAt ? path.size() : dot + 1);
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        std::u16string name = path.substr(nameAt);
        // Unlike the full path, a title that is too long is cut: a buffer of 5 takes 4 characters
        // and the null.
        size_t n = name.size() < ofn.nMaxFileTitle ? name.size() : ofn.nMaxFileTitle - 1;
        for (size_t i = 0; i < n; ++i) ofn.lpstrFileTitle[i] = name[i];
        ofn.lpstrFileTitle[n] = 0;
    }
    return true;
}

}  // namespace ce::dialogs

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
    using namespace ce::dialogs;
    if (!lpofn || !lpofn->lpstrFile || lpofn->nMaxFile == 0) return FALSE;
    if (!RegisterDialogClass()) return FALSE;

    FileDialogState st;
    st.ofn = lpofn;
    st.s = ce::ScaleUnit();
    st.filters = ParseFilterList(lpofn->lpstrFilter);
    // nFilterIndex counts from 1. Zero or a number past the end leaves the first filter chosen.
    if (!st.filters.empty() && lpofn->nFilterIndex > 0 && lpofn->nFilterIndex <= st.filters.size())
        st.filterIndex = lpofn->nFilterIndex - 1;

    std::u16string initial = BoundedText(lpofn->lpstrFile, lpofn->nMaxFile);
    // A valid initial directory wins, and then only the name part of the caller's path is used.
    // Otherwise the path itself may be a folder to open, or a file whose folder is opened, with
    // the root in place of a folder that doesn't exist.
    if (lpofn->lpstrInitialDir && IsDeviceFolder(lpofn->lpstrInitialDir)) {
        st.folder = ResolvePath(u"\\", lpofn->lpstrInitialDir);
        st.initialName = NameOfPath(initial);
    } else if (!initial.empty() && IsDeviceFolder(ResolvePath(u"\\", initial))) {
        st.folder = ResolvePath(u"\\", initial);
    } else if (!initial.empty()) {
        std::u16string path = ResolvePath(u"\\", initial);
        st.folder = IsDeviceFolder(FolderOfPath(path)) ? FolderOfPath(path) : u"\\";
        st.initialName = NameOfPath(path);
    }

    ce::LogEvent("dialog open kind=file title=" + ce::JsonQuoteWide(lpofn->lpstrTitle) +
                 " filter=" + ce::JsonQuoteWide(DescribeFilters(st.filters).c_str()) +
                 " file=" + ce::JsonQuoteWide(initial.c_str()));

    HWND owner = IsWindow(lpofn->hwndOwner) ? lpofn->hwndOwner : nullptr;
    const int s = st.s;
    if (s > 1) {
        LOGFONTW font = {};
        // A negative height asks for the character height, without the internal leading.
        font.lfHeight = -12 * s;
        st.font = CreateFontIndirectW(&font);
    }
    FileDialogState* outer = g_current;
    HWND outerDialog = OpenDialog();
    // Set before the window is created, because OnCreate runs inside CreateWindowExW.
    g_current = &st;
    HWND window = CreateWindowExW(
        0, kClassName, lpofn->lpstrTitle ? lpofn->lpstrTitle : ce::SystemText(u"Open", u"Открыть"),
        WS_POPUP | WS_VISIBLE, 0, ce::kNavBarUnits * s, ce::Device().screenWidth,
        ce::Device().screenHeight - ce::kNavBarUnits * s, nullptr, nullptr, nullptr, nullptr);
    // Nothing has been disabled or registered as open yet, so only the state pointer and the font
    // are undone.
    if (!window) {
        g_current = outer;
        if (st.font) DeleteObject(st.font);
        return FALSE;
    }
    if (owner) EnableWindow(owner, FALSE);
    SetOpenDialog(window);
    PostMessageW(window, kAnswerMessage, 0, 0);  // takes an answer queued before the dialog
    RunModalLoop(st.done);
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(window);
    // Put back so that a late script answer wakes the dialog beneath this one, if there is one.
    SetOpenDialog(outerDialog);
    g_current = outer;
    if (st.font) DeleteObject(st.font);

    if (!st.accepted) {
        ce::LogEvent("dialog cancel");
        return FALSE;
    }
    // The caller gets FALSE as after a cancel; only the event log tells the two apart.
    if (!StoreChosenPath(st.result, *lpofn)) {
        ce::LogEvent("dialog refused path=" + ce::JsonQuoteWide(st.result.c_str()) +
                     " reason=too-long");
        return FALSE;
    }
    ce::LogEvent("dialog file path=" + ce::JsonQuoteWide(st.result.c_str()));
    return TRUE;
}
