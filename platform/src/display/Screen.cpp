// Screen - composition of the window tree, the backends, and the idle step of the message
// loop (see Screen.h).
#include "display/Screen.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "display/Backend.h"
#include "display/ScriptDriver.h"
#include "gdi/ChangedPixels.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "user/MessageQueue.h"
#include "user/Window.h"

namespace ce::display {
namespace {

// Keeps one image of the screen and updates it from the damage that the window code collects. A
// composition takes that damage as one rectangle, redraws desktop, windows and gesture ring into
// it from back to front, and adds the pixels that changed to the unsent area, which Present later
// hands to an interactive backend. StartScreen loads the script, then opens the backend, then
// installs one of two idle handlers; from there the message loop's idle steps drive presenting and
// waiting. All of it shares the single ScreenState behind S().
constexpr uint32_t kDesktop = 0x000000;
constexpr uint32_t kRingDot = 0x316AC5;
constexpr uint32_t kRingRim = 0xFFFFFF;
constexpr int kRingDots = 8;

struct ScreenState {
    bool started = false;
    ScreenOptions options;
    std::unique_ptr<Backend> backend;
    gfx::Surface image;
    bool scripted = false;
    bool ringShown = false;
    POINT ringCenter{};
    int ringCount = 0;
    // Asked first in each idle step; true ends the step before anything is presented or waited
    // for.
    bool (*idleObserver)() = nullptr;
    // What composition changed in the image that the backend has not been sent yet.
    RECT unshown{0, 0, 0, 0};
};

ScreenState& S() {
    static ScreenState s;
    return s;
}

// Must run before the damage is taken: after a change of size it damages the whole screen, and the
// same composition has to pick that up.
void EnsureImage() {
    ScreenState& s = S();
    int w = ce::Device().screenWidth, h = ce::Device().screenHeight;
    if (s.image.width != w || s.image.height != h) {
        s.image.Resize(w, h, false);
        s.unshown = RECT{0, 0, w, h};
        ce::user::AddScreenDamage(RECT{0, 0, w, h});
    }
}

// True when one of the visible windows covers all of area: every pixel of it is written
// again by that window, so whatever lies below need not be drawn first.
bool CoveredByOneOf(const std::vector<ce::user::Window*>& windows, const RECT& area) {
    for (const ce::user::Window* c : windows)
        if (c->Visible() && ce::user::RectContains(ce::user::VisibleScreenRect(c), area))
            return true;
    return false;
}

// A window is drawn before its children, so they end up over it. A child that covers the area
// saves only the parent's own pixels; the children are still visited. An invisible window hides
// its whole subtree.
void ComposeWindow(const ce::user::Window* w, const RECT& clip, RECT& changed) {
    if (!w->Visible()) return;
    RECT area = ce::user::RectIntersect(ce::user::VisibleScreenRect(w), clip);
    if (!ce::user::RectEmpty(area) && !CoveredByOneOf(w->children, area))
        gfx::Widen(changed, ce::user::CopyToScreen(w, area, S().image));
    for (const ce::user::Window* c : w->children) ComposeWindow(c, clip, changed);
}

// Dot centres lie up to 10 units from the ring's centre and a rim reaches 3 further, so 14 units
// hold the whole ring. With a unit of 1 and the centre at x 100, the half-open range is 86 to 115.
RECT RingBounds() {
    const int r = 14 * ScaleUnit();
    const POINT c = S().ringCenter;
    return RECT{c.x - r, c.y - r, c.x + r + 1, c.y + r + 1};
}

void DrawRing(const RECT& clip, RECT& changed) {
    ScreenState& s = S();
    if (!s.ringShown) return;
    static const int kUnitX[kRingDots] = {0, 7, 10, 7, 0, -7, -10, -7};
    static const int kUnitY[kRingDots] = {-10, -7, 0, 7, 10, 7, 0, -7};
    // Each dot is blue inside a white rim one unit wide: on a light background the blue
    // shows, on the selection's own blue (or any dark one) the rim does.
    const int scale = ScaleUnit(), dot = 2 * scale, rim = dot + scale;
    // Dot 0 is at the top and the rest follow clockwise; a count above eight still draws eight.
    // With a scale of 2 and the centre at (100, 100), dot 1 is centred at (114, 86).
    for (int i = 0; i < s.ringCount && i < kRingDots; ++i) {
        int cx = s.ringCenter.x + kUnitX[i] * scale, cy = s.ringCenter.y + kUnitY[i] * scale;
        const struct {
            int half;
            uint32_t color;
        } layers[] = {{rim, kRingRim}, {dot, kRingDot}};
        // The rim goes first and the dot over its middle: at scale 1 a white square of 6 by 6
        // pixels, then a blue one of 4 by 4.
        for (const auto& layer : layers) {
            const int h = layer.half;
            RECT d = ce::user::RectIntersect(RECT{cx - h, cy - h, cx + h, cy + h}, clip);
            for (int y = d.top; y < d.bottom; ++y)
                gfx::FillChangedRow(s.image.scanline(y) + d.left, layer.color, d.right - d.left,
                                    d.left, y, changed);
        }
    }
}

// Recomposes the damaged area, writing only the pixels that change; what changed is added
// to what the backend has not been sent.
void Compose() {
    EnsureImage();
    RECT damage = ce::user::TakeScreenDamage();
    if (ce::user::RectEmpty(damage)) return;
    gfx::Surface& image = S().image;
    RECT changed{0, 0, 0, 0};
    if (!CoveredByOneOf(ce::user::TopLevelWindows(), damage)) {
        for (int y = damage.top; y < damage.bottom; ++y)
            gfx::FillChangedRow(image.scanline(y) + damage.left, kDesktop,
                                damage.right - damage.left, damage.left, y, changed);
    }
    // List order is drawing order, so a later window lies over an earlier one, and the ring comes
    // last to stay above them all.
    for (const ce::user::Window* w : ce::user::TopLevelWindows()) ComposeWindow(w, damage, changed);
    DrawRing(damage, changed);
    // Widened, not replaced: ScreenImage can compose several times between two presents, and the
    // window still needs all of those changes.
    gfx::Widen(S().unshown, changed);
}

// A backend that shows nothing (headless) composes only when a picture is asked for.
void Present() {
    ScreenState& s = S();
    if (!s.backend || !s.backend->Interactive()) return;
    Compose();
    if (ce::user::RectEmpty(s.unshown)) return;
    s.backend->Present(s.image, s.unshown);
    s.unshown = RECT{0, 0, 0, 0};
}

// A negative nextDue means that no timer is running, and the wait has no limit. False, once the
// user has closed the window, ends the run.
bool RealTimeIdle(int64_t nextDue) {
    ScreenState& s = S();
    if (s.idleObserver && s.idleObserver()) return true;
    Present();
    int timeout = -1;
    if (nextDue >= 0) {
        // A timer already due gives 0, and the cap of one hour keeps the value within an int. Due
        // at 5000 with the clock at 4800 gives a wait of 200.
        int64_t wait = nextDue - ce::clock::NowMs();
        timeout = wait < 0 ? 0 : wait > 3600000 ? 3600000 : int(wait);
    }
    return s.backend->WaitEvents(timeout);
}

// The window is only polled, with a timeout of 0, because emulated time must move through the
// script alone. Closing the window ends the run even with commands left.
bool ScriptedIdle(int64_t nextDue) {
    ScreenState& s = S();
    if (s.idleObserver && s.idleObserver()) return true;
    if (s.backend && s.backend->Interactive()) {
        Present();
        if (!s.backend->WaitEvents(0)) return false;
    }
    return ce::script::IdleStep(nextDue);
}

bool ReadScriptText(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, hence the separate test.
    if (!in || std::filesystem::is_directory(path)) {
        error = "cannot read the script " + path;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        error = "cannot read the script " + path;
        return false;
    }
    text = all.str();
    return true;
}

}  // namespace

bool StartScreen(const ScreenOptions& options, std::string& error) {
    ScreenState& s = S();
    if (s.started) StopScreen();
    s.options = options;
    s.scripted = !options.scriptPath.empty() || !options.scriptText.empty();
    if (s.scripted) {
        // When both a path and a text are given, the file's contents replace the text.
        std::string text = options.scriptText;
        if (!options.scriptPath.empty() && !ReadScriptText(options.scriptPath, text, error))
            return false;
        // Loaded before any backend exists, so a bad script fails without a window appearing.
        if (!ce::script::LoadScript(text, error)) return false;
        // Scripted runs are virtual: they start at the emulated clock's current second.
        SYSTEMTIME start = ce::clock::LocalTimeNow();
        start.wMilliseconds = 0;
        ce::clock::UseVirtual(start);
    }
    const int w = ce::Device().screenWidth, h = ce::Device().screenHeight;
    if (options.headless) {
        s.backend = CreateHeadlessBackend();
    } else {
        // Without a zoom from the caller, a screen up to 320 pixels wide is doubled: a width of
        // 240 gives 2, a width of 480 gives 1.
        int zoom = options.zoom > 0 ? options.zoom : (w <= 320 ? 2 : 1);
        s.backend = CreateSdlBackend(w, h, zoom, options.title, error);
        if (!s.backend) {
            // The script is already loaded by now; left in place, it would keep script::Active()
            // true after a failed start.
            ce::script::UnloadScript();
            return false;
        }
    }
    ce::user::ResetRun();
    s.image.Resize(w, h, false);
    // Composition reports only pixels that change, and the image may still hold those of an
    // earlier run. A new window has shown none of them, so the whole screen counts as unsent.
    s.unshown = RECT{0, 0, w, h};
    ce::user::AddScreenDamage(RECT{0, 0, w, h});
    if (s.scripted)
        ce::user::SetIdleHandler(ScriptedIdle);
    else
        ce::user::SetIdleHandler(RealTimeIdle);
    s.started = true;
    return true;
}

bool WindowCanBeShown(std::string& why) {
    return SdlDisplayUsable(why);
}

// Also drops the idle observer, so a StartScreen that replaces a running screen needs it set
// again. The script's failure flag survives, and ScriptRunFailed still answers afterwards.
void StopScreen() {
    ScreenState& s = S();
    ce::user::SetIdleHandler(nullptr);
    s.idleObserver = nullptr;
    ce::script::UnloadScript();
    s.backend.reset();
    s.started = false;
    s.ringShown = false;
}

// Hands out the shared image itself: the next composition changes it in place, so a caller that
// needs a lasting picture must copy it.
const gfx::Surface& ScreenImage() {
    Compose();
    return S().image;
}

bool ScriptRunFailed() {
    return ce::script::RunFailed();
}

void ShowGestureRing(POINT screen, int count) {
    ScreenState& s = S();
    // The old ring's bounds are damaged before the centre moves; otherwise its dots would stay on
    // the screen.
    if (s.ringShown) ce::user::AddScreenDamage(RingBounds());
    s.ringShown = true;
    s.ringCenter = screen;
    s.ringCount = count;
    ce::user::AddScreenDamage(RingBounds());
    if (s.backend && s.backend->Interactive()) Present();
}

void HideGestureRing() {
    ScreenState& s = S();
    if (!s.ringShown) return;
    ce::user::AddScreenDamage(RingBounds());
    s.ringShown = false;
    if (s.backend && s.backend->Interactive()) Present();
}

void SetIdleObserver(bool (*observer)()) {
    S().idleObserver = observer;
}

// False also when the user closes the window during the wait; the run is then ended as well.
bool WaitForInput(int timeoutMs) {
    ScreenState& s = S();
    if (!s.backend || !s.backend->Interactive()) return false;
    Present();
    if (!s.backend->WaitEvents(timeoutMs)) {
        ce::user::EndRun();
        return false;
    }
    return true;
}

}  // namespace ce::display
