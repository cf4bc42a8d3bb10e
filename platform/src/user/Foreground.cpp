// Foreground - the foreground window's title for a host (cehost.h), read from the window
// tree so that the host needs no window records of its own.
#include "cehost.h"
#include "user/Window.h"

namespace ce::user {

const std::u16string& ForegroundTitle(HWND except) {
    static const std::u16string none;
    const auto& tops = TopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        const Window* w = *it;
        if (w->handle == except || !w->Visible() || (w->exStyle & WS_EX_TOPMOST)) continue;
        if (!w->text.empty()) return w->text;
    }
    return none;
}

}  // namespace ce::user
