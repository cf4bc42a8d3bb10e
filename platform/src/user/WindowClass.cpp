// WindowClass - RegisterClassW, UnregisterClassW and the class table.
#include "user/WindowClass.h"

#include <vector>

namespace ce::user {
namespace {

// Maps a capital to its small letter by a fixed offset: 0x0410..0x042F moves by 32 to
// 0x0430..0x044F, and 0x0400..0x040F by 80, so 0x0401 becomes 0x0451. Other characters come back
// unchanged and so compare exactly.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 32);  // Cyrillic А..Я
    if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 80);  // Ѐ..Џ
    return c;
}

// The list is built on the first call, with the two system classes at its front. Callers get a
// reference, so RegisterClassW and UnregisterClassW change the one shared table.
std::vector<std::shared_ptr<WindowClass>>& Classes() {
    static std::vector<std::shared_ptr<WindowClass>> classes = [] {
        std::vector<std::shared_ptr<WindowClass>> list;
        auto edit = std::make_shared<WindowClass>();
        edit->name = u"edit";
        edit->proc = EditProc;
        edit->system = true;
        list.push_back(edit);
        auto button = std::make_shared<WindowClass>();
        button->name = u"button";
        button->proc = ButtonProc;
        button->system = true;
        list.push_back(button);
        return list;
    }();
    return classes;
}

}  // namespace

bool SameNameNoCase(const std::u16string& a, const WCHAR* b) {
    if (!b) return false;
    size_t i = 0;
    for (; b[i]; ++i) {
        // The size check must come before a[i] is read, because the loop is bounded only by the
        // terminator of b.
        if (i >= a.size() || FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    // Refuses a name that is only the beginning of the other: "ed" against "edit" stops with i at
    // 2, not 4.
    return i == a.size();
}

std::shared_ptr<WindowClass> FindWindowClass(const WCHAR* name, HINSTANCE instance) {
    // An atom passed in place of a name is a small number and not a pointer, so it must not reach
    // the comparison.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    std::shared_ptr<WindowClass> other;
    for (auto& c : Classes()) {
        if (!SameNameNoCase(c->name, name)) continue;
        // A system class or an exact instance match wins at once. Another module's class is only
        // remembered, since a better match may follow it in the list.
        if (c->system || c->instance == instance) return c;
        if (!other) other = c;
    }
    return other;
}

}  // namespace ce::user

using namespace ce::user;

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName))
        return 0;
    if (wc->lpszClassName[0] == 0) return 0;
    for (auto& c : Classes()) {
        if (!SameNameNoCase(c->name, wc->lpszClassName)) continue;
        if (c->system || c->instance == wc->hInstance) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    // 40 extra window bytes are still accepted, 41 are refused.
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbWndExtra > 40) return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = std::u16string(wc->lpszClassName);
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->classExtra = wc->cbClsExtra;
    c->windowExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->background = wc->hbrBackground;
    auto& list = Classes();
    list.push_back(c);
    static ATOM nextAtom = 0xC000;
    // The atom is not stored in the class record, so the lookups here go by name alone.
    return nextAtom++;
}

// Only the class that this module registered goes; another module's class of the same name
// stays.
BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
    if (!name || IS_INTRESOURCE(name)) return FALSE;
    auto& list = Classes();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->system && list[i]->instance == instance &&
            SameNameNoCase(list[i]->name, name)) {
            // Windows of the class keep their shared record until they are destroyed.
            list.erase(list.begin() + long(i));
            return TRUE;
        }
    }
    return FALSE;
}
