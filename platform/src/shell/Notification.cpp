// Notification - see Notification.h.
#include "shell/Notification.h"

#include <cstdio>
#include <map>
#include <memory>

#include "display/ScriptHooks.h"
#include "common/ScriptParser.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "windows.h"
#include "aygshell.h"

namespace ce::shell {
namespace {

// Shows notification bubbles at the bottom of the screen and reports their dismissal to the window
// named by the caller. SHNotificationAdd turns the caller's strings into a record with parsed text
// runs, ShowBubble gives it fonts and a window, and the record joins the list in All(), where the
// window procedure finds it by handle. The button, the timer and the script's dismiss command meet
// in Dismiss, which hides the bubble but leaves its record listed. SHNotificationRemove, or an add
// with the same id and class id, then releases the record without a word to the sink.
constexpr WCHAR kBubbleClass[] = u"CeNotificationBubble";
constexpr UINT kDismissButtonId = 1;
constexpr UINT_PTR kDurationTimer = 1;
constexpr UINT kDestroyLater = WM_APP + 1;  // destroys a dismissed bubble off its own stack
constexpr COLORREF kBorder = 0x00404040;
constexpr COLORREF kBackground = 0x00E1FFFF;  // pale yellow (BGR)
// COLORREF keeps red in the low byte, so this is red 0x31, green 0x6A, blue 0xC5.
constexpr COLORREF kTitleBar = 0x00C56A31;    // the theme's highlight
constexpr COLORREF kTitleText = 0x00FFFFFF;
constexpr COLORREF kBodyText = 0x00000000;

struct Notification {
    DWORD id = 0;
    // Together with id this names a notification: two records may share an id when their class ids
    // differ.
    CLSID clsid{};
    HWND sink = nullptr;
    // The caller's own value, handed back unchanged in the NMSHN that reports a dismissal.
    LPARAM lParam = 0;
    // In seconds; 0 sets no timer, so the bubble stays until it is dismissed, replaced or removed.
    DWORD duration = 0;
    std::u16string title;
    std::vector<std::vector<TextRun>> lines;
    HWND window = nullptr;  // null once dismissed
    // Owned by the record while the bubble is up; Dismiss hands them to the posted kDestroyLater
    // message and clears them here, so that they are deleted once.
    HFONT normal = nullptr, bold = nullptr;
};

// The list is allocated once and never freed, so no destructor runs on it at exit. Holding the
// records by pointer keeps their addresses steady when the vector grows or closes a gap.
std::vector<std::unique_ptr<Notification>>& All() {
    static auto* all = new std::vector<std::unique_ptr<Notification>>;
    return *all;
}

// Dismissed records have a null window, so pass a real handle: null would match the first of them.
Notification* ByWindow(HWND window) {
    for (auto& n : All())
        if (n->window == window) return n.get();
    return nullptr;
}

bool SameClsid(const CLSID& a, const CLSID& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(CLSID); ++i)
        if (pa[i] != pb[i]) return false;
    return true;
}

HFONT MakeFont(int height, bool bold) {
    LOGFONTW lf{};
    // A negative height asks for the character height; a positive one would mean the cell height,
    // which includes internal leading.
    lf.lfHeight = -height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirectW(&lf);
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF color) {
    RECT rc{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

int LineHeight() {
    return 14 * ScaleUnit();
}
int TitleHeight() {
    return 18 * ScaleUnit();
}
int ButtonHeight() {
    return 20 * ScaleUnit();
}
int Pad() {
    return 4 * ScaleUnit();
}

void DestroyBubbleWindow(Notification& n) {
    if (n.window && IsWindow(n.window)) {
        HWND w = n.window;
        // Cleared before DestroyWindow, so that messages arriving during the destruction no longer
        // find this record through ByWindow.
        n.window = nullptr;
        DestroyWindow(w);
    }
    n.window = nullptr;
}

// Hides the bubble now and tells the sink; the window itself goes once the queue runs.
void Dismiss(Notification& n, bool timeout) {
    HWND window = n.window;
    // A second dismissal, even one made from inside the sink's handler, ends here, so the sink
    // hears of each bubble at most once.
    if (!window) return;
    KillTimer(window, kDurationTimer);
    ShowWindow(window, SW_HIDE);
    n.window = nullptr;
    // The fonts go with the window; the record keeps only what the sink may still ask for.
    PostMessageW(window, kDestroyLater, reinterpret_cast<WPARAM>(n.normal),
                 reinterpret_cast<LPARAM>(n.bold));
    n.normal = n.bold = nullptr;
    NMSHN nm{};
    nm.hdr.hwndFrom = window;
    nm.hdr.idFrom = n.id;
    nm.hdr.code = SHNN_DISMISS;
    nm.lParam = n.lParam;
    nm.fTimeout = timeout ? TRUE : FALSE;
    // Must stay the last step. The send is synchronous and the sink may call SHNotificationRemove
    // or add a replacement, either of which frees n; nothing may touch n afterwards.
    if (n.sink && IsWindow(n.sink))
        SendMessageW(n.sink, WM_NOTIFY, WPARAM(n.id), reinterpret_cast<LPARAM>(&nm));
}

void PaintBubble(HWND window, HDC dc, const Notification& n) {
    RECT rc;
    GetClientRect(window, &rc);
    const int s = ScaleUnit();
    Fill(dc, 0, 0, rc.right, rc.bottom, kBorder);
    // Painting over the border colour with an inset of s on each side leaves a frame s pixels
    // wide.
    Fill(dc, s, s, rc.right - s, rc.bottom - s, kBackground);
    Fill(dc, s, s, rc.right - s, TitleHeight(), kTitleBar);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, n.bold);
    SetTextColor(dc, kTitleText);
    RECT title{Pad(), s, rc.right - Pad(), TitleHeight()};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(n.title.c_str()), int(n.title.size()), &title,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, kBodyText);
    int y = TitleHeight() + Pad();
    for (const auto& line : n.lines) {
        int x = Pad();
        for (const TextRun& run : line) {
            // The font is selected before measuring because bold and normal text differ in width,
            // and x moves on by the measured width.
            SelectObject(dc, run.bold ? n.bold : n.normal);
            SIZE size{};
            GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(run.text.c_str()),
                                  int(run.text.size()), &size);
            RECT r{x, y, rc.right - Pad(), y + LineHeight()};
            // Lines do not wrap: a run is clipped at the right padding, and one that would start
            // beyond it is skipped.
            if (r.left < r.right)
                DrawTextW(dc, reinterpret_cast<LPCWSTR>(run.text.c_str()), int(run.text.size()), &r,
                          DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            x += size.cx;
        }
        y += LineHeight();
    }
    // Puts the original font back, so that neither of the bubble's fonts is still selected when it
    // is deleted.
    SelectObject(dc, old);
}

LRESULT CALLBACK BubbleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            // BeginPaint and EndPaint run even without a record, since the update region must be
            // validated or WM_PAINT would keep coming.
            if (Notification* n = ByWindow(window)) PaintBubble(window, dc, *n);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kDismissButtonId)
                if (Notification* n = ByWindow(window)) Dismiss(*n, false);
            return 0;
        case WM_TIMER:
            // Dismiss kills the timer, so it fires only once for a bubble.
            if (wParam == kDurationTimer)
                if (Notification* n = ByWindow(window)) Dismiss(*n, true);
            return 0;
        case kDestroyLater:
            // The window goes before its fonts. The handles travel in the message's parameters
            // because the record may already have been freed by the time it is handled.
            DestroyWindow(window);
            if (wParam) DeleteObject(reinterpret_cast<HGDIOBJ>(wParam));
            if (lParam) DeleteObject(reinterpret_cast<HGDIOBJ>(lParam));
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void EnsureClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = BubbleProc;
    wc.lpszClassName = kBubbleClass;
    // Stays false after a failed registration, so the next bubble tries again.
    registered = RegisterClassW(&wc) != 0;
}

void ShowBubble(Notification& n) {
    EnsureClass();
    const int s = ScaleUnit();
    // At scale 1 on a 240 by 320 screen with two lines of text, width is 232 and height
    // 18+4+28+4+20+4 = 78, which puts the bubble at x 4, y 238. The text then ends at 50 and the
    // button starts at 54.
    const int width = Device().screenWidth - 8 * s;
    const int height =
        TitleHeight() + Pad() + int(n.lines.size()) * LineHeight() + Pad() + ButtonHeight() + Pad();
    const int x = 4 * s;
    const int y = Device().screenHeight - height - 4 * s;
    n.normal = MakeFont(11 * s, false);
    n.bold = MakeFont(11 * s, true);
    n.window = CreateWindowExW(WS_EX_TOPMOST, kBubbleClass,
                               reinterpret_cast<LPCWSTR>(n.title.c_str()), WS_POPUP | WS_VISIBLE, x,
                               y, width, height, nullptr, nullptr, nullptr, nullptr);
    // The fonts made above stay with the record and are deleted by Release.
    if (!n.window) return;
    const int bw = 60 * s;
    CreateWindowExW(
        0, u"button", SystemText(u"Dismiss", u"Скрыть"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
        width - bw - Pad(), height - ButtonHeight() - Pad(), bw, ButtonHeight(), n.window,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kDismissButtonId)), nullptr, nullptr);
    if (n.duration > 0) SetTimer(n.window, kDurationTimer, n.duration * 1000, nullptr);
    // The caller lists the record only after this returns, so a paint handled during creation
    // would find no record and draw nothing; this asks for a full one.
    InvalidateRect(n.window, nullptr, TRUE);
}

// For a dismissed record this does nothing, as its window and fonts are already null here and
// belong to the pending kDestroyLater.
void Release(Notification& n) {
    DestroyBubbleWindow(n);
    if (n.normal) DeleteObject(n.normal);
    if (n.bold) DeleteObject(n.bold);
    n.normal = n.bold = nullptr;
}

// Changes only ASCII letters, which is enough for the tag names compared here.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

}  // namespace

// Knows only bold, line breaks and a few entities; anything else is kept as literal text. There is
// always at least one line, so empty input still gives a bubble one line high.
std::vector<std::vector<TextRun>> ParseBubbleHtml(const std::u16string& html) {
    std::vector<std::vector<TextRun>> lines(1);
    // A flag, not a depth: in "<b><b>x</b>y" the y is already plain. It carries over line breaks.
    bool bold = false;
    // Joins text to the last run when the weight is the same, so "a&amp;b" ends as the single run
    // "a&b" although it arrives one character at a time.
    auto put = [&](const std::u16string& text) {
        if (text.empty()) return;
        auto& line = lines.back();
        if (!line.empty() && line.back().bold == bold)
            line.back().text += text;
        else
            line.push_back(TextRun{text, bold});
    };
    size_t i = 0;
    while (i < html.size()) {
        char16_t c = html[i];
        if (c == u'<') {
            size_t end = html.find(u'>', i);
            if (end != std::u16string::npos) {
                std::u16string tag = Lower(html.substr(i + 1, end - i - 1));
                std::u16string name;
                for (char16_t t : tag) {
                    // Dropping blanks makes "<br />" match as "br/". A tag with attributes matches
                    // nothing and is shown as written.
                    if (t == u' ' || t == u'\t') continue;
                    name.push_back(t);
                }
                if (name == u"b" || name == u"strong") {
                    bold = true;
                    i = end + 1;
                    continue;
                }
                if (name == u"/b" || name == u"/strong") {
                    bold = false;
                    i = end + 1;
                    continue;
                }
                if (name == u"br" || name == u"br/") {
                    lines.emplace_back();
                    i = end + 1;
                    continue;
                }
            }
            put(std::u16string(1, c));
            ++i;
            continue;
        }
        if (c == u'&') {
            size_t semi = html.find(u';', i);
            // At most seven characters may stand between & and ;, so a distant semicolon does not
            // turn ordinary text into an entity. It also limits a number to six digits, which
            // cannot overflow v.
            if (semi != std::u16string::npos && semi - i <= 8) {
                std::u16string entity = html.substr(i + 1, semi - i - 1);
                char16_t decoded = 0;
                if (entity == u"amp")
                    decoded = u'&';
                else if (entity == u"lt")
                    decoded = u'<';
                else if (entity == u"gt")
                    decoded = u'>';
                else if (entity == u"quot")
                    decoded = u'"';
                else if (entity == u"apos")
                    decoded = u'\'';
                else if (entity == u"nbsp")
                    decoded = 0xA0;
                else if (entity.size() >= 2 && entity[0] == u'#') {
                    unsigned v = 0;
                    bool ok = true;
                    for (size_t k = 1; k < entity.size(); ++k) {
                        if (entity[k] < u'0' || entity[k] > u'9') {
                            ok = false;
                            break;
                        }
                        v = v * 10 + unsigned(entity[k] - u'0');
                    }
                    // Stops below the surrogate range so that the value is one whole UTF-16 unit:
                    // "&#1055;" gives U+041F, while "&#55296;" stays as text.
                    if (ok && v > 0 && v < 0xD800) decoded = char16_t(v);
                }
                if (decoded) {
                    put(std::u16string(1, decoded));
                    // Continues after the semicolon, so decoded characters are not parsed again:
                    // "&lt;b&gt;" shows as "<b>" and does not start bold.
                    i = semi + 1;
                    continue;
                }
            }
        }
        put(std::u16string(1, c));
        ++i;
    }
    return lines;
}

void RegisterNotificationCommands() {
    script::RegisterCommand(
        "dismiss", [](const std::vector<std::string>& args, std::string& error) {
            uint64_t value = 0;
            if (args.size() != 1 || !kb::script::ParseScriptNumber(args[0], 0xFFFFFFFFu, value)) {
                error = "dismiss needs a notification id from 0 to 4294967295";
                return false;
            }
            DWORD id = DWORD(value);
            for (auto& n : All()) {
                if (n->id == id && n->window) {
                    Dismiss(*n, false);
                    // Return at once: the sink may have changed the list during Dismiss, which
                    // would leave the loop's iterators invalid.
                    return true;
                }
            }
            std::fprintf(stderr, "dismiss %lu: no notification with that id is shown\n",
                         static_cast<unsigned long>(id));
            // An id that is not shown is only reported on stderr; a malformed argument is what
            // makes the command fail.
            return true;
        });
}

}  // namespace ce::shell

LRESULT WINAPI SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd) {
    using namespace ce::shell;
    if (!pndAdd) return LRESULT(0x80070057L);  // E_INVALIDARG
    std::u16string html =
        pndAdd->pszHTML ? std::u16string(reinterpret_cast<const char16_t*>(pndAdd->pszHTML)) : u"";
    std::u16string title = pndAdd->pszTitle
                               ? std::u16string(reinterpret_cast<const char16_t*>(pndAdd->pszTitle))
                               : u"";
    ce::LogEvent(kb::events::NotifyAdd(pndAdd->dwID, pndAdd->csDuration,
                                       ce::EventText(pndAdd->pszTitle),
                                       ce::EventText(pndAdd->pszHTML)));
    auto& all = All();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->id == pndAdd->dwID && SameClsid(all[i]->clsid, pndAdd->clsid)) {
            // Replacing takes the old bubble down before the new one is built, and its sink gets
            // no SHNN_DISMISS.
            Release(*all[i]);
            all.erase(all.begin() + long(i));
            break;
        }
    }
    auto n = std::make_unique<Notification>();
    n->id = pndAdd->dwID;
    n->clsid = pndAdd->clsid;
    n->sink = pndAdd->hwndSink;
    n->lParam = pndAdd->lParam;
    n->duration = pndAdd->csDuration;
    n->title = title;
    n->lines = ParseBubbleHtml(html);
    ShowBubble(*n);
    all.push_back(std::move(n));
    return 0;  // S_OK
}

LRESULT WINAPI SHNotificationRemove(const CLSID* pclsid, DWORD dwID) {
    using namespace ce::shell;
    auto& all = All();
    for (size_t i = 0; i < all.size(); ++i) {
        // With a null class id the first record with this id matches, whatever its class. A
        // dismissed notification is still listed, so removing it succeeds.
        if (all[i]->id == dwID && (!pclsid || SameClsid(all[i]->clsid, *pclsid))) {
            ce::LogEvent(kb::events::NotifyRemove(dwID));
            Release(*all[i]);
            all.erase(all.begin() + long(i));
            return 0;  // S_OK
        }
    }
    return LRESULT(0x80004005L);  // E_FAIL: no such notification
}
