// ScriptDriver - see ScriptDriver.h; also the hooks of display/ScriptHooks.h.
#include "display/ScriptDriver.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>

#include "display/Screen.h"
#include "display/ScriptHooks.h"
#include "common/ScriptParser.h"
#include "gdi/GdiInternal.h"
#include "gdi/Png.h"
#include "kernel/Beneath.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "user/Input.h"
#include "user/MessageQueue.h"
#include "user/Timers.h"
#include "user/Window.h"
#include "user/WindowClass.h"

namespace ce::script {
namespace {

using kb::script::Command;
using kb::script::ParseScript;

// Plays a parsed script from the message loop's idle steps. Each IdleStep does one thing: moves
// the clock for a running wait, advances a held stylus, or runs the next command. Commands mostly
// post input or messages, which the loop handles before it is idle again and the next command
// starts. The state is shared through D(); LoadScript fills it and UnloadScript stops the
// playback.
constexpr int64_t kHoldTimeMs = 500;

// The stages of a `hold`: AfterIdle from stylus down to the next idle step, AfterWait while the
// hold time runs. None means that no lift is owed.
enum class Lift { None, AfterIdle, AfterWait };

struct DriverState {
    bool active = false;
    std::vector<Command> commands;
    size_t next = 0;
    // An absolute time on the emulated clock in milliseconds; -1 when no wait is running.
    int64_t waitEnd = -1;
    Lift lift = Lift::None;
    POINT liftAt{};
    int holdsRemaining = 0;
    // Above zero it tells IdleStep that the gesture was used, so the stylus can go up without a
    // further hold time.
    int holdsConsumed = 0;
    HWND target = nullptr;
    // Only LoadScript clears this, so the result can still be read after UnloadScript.
    bool failed = false;
    // Kept across LoadScript and UnloadScript, so a handler is registered once for all scripts.
    std::map<std::string, CommandHandler> handlers;
    void (*shotObserver)(const std::string& path) = nullptr;
};

DriverState& D() {
    static DriverState d;
    return d;
}

// Records the failure but does not stop the script: the commands after it still run.
void Fail(const Command& c, const std::string& what) {
    D().failed = true;
    std::fprintf(stderr, "script line %d: %s\n", c.line, what.c_str());
    std::fflush(stderr);
}

// The chosen window is checked at each use, so once it is destroyed the first top-level window
// takes its place. Null when there is no window at all.
HWND Target() {
    DriverState& d = D();
    if (d.target && IsWindow(d.target)) return d.target;
    const auto& tops = ce::user::TopLevelWindows();
    return tops.empty() ? nullptr : tops.front()->handle;
}

bool ToScreen(const Command& c, POINT& p) {
    HWND target = Target();
    if (!target) {
        Fail(c, "no window to take " + c.name);
        return false;
    }
    p = ce::user::ScreenPixelOf(ce::user::FindWindowRecord(target), POINT{c.x, c.y});
    return true;
}

using ce::user::InputEvent;

void PostKey(UINT vk) {
    ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{0, 0}, vk});
    ce::user::PostInput({InputEvent::Kind::KeyUp, POINT{0, 0}, vk});
}

// Searches depth first and returns the first match in child order; w itself is not tested.
ce::user::Window* FindControl(ce::user::Window* w, int id) {
    for (ce::user::Window* c : w->children) {
        if (c->id == id) return c;
        if (ce::user::Window* found = FindControl(c, id)) return found;
    }
    return nullptr;
}

void PressCommand(int id) {
    HWND target = Target();
    ce::user::Window* control = nullptr;
    if (ce::user::Window* t = ce::user::FindWindowRecord(target)) control = FindControl(t, id);
    const auto& tops = ce::user::TopLevelWindows();
    // The other top-level windows are searched from the last drawn to the first, so where two of
    // them use the same id, the upper one wins.
    for (auto it = tops.rbegin(); !control && it != tops.rend(); ++it)
        if ((*it)->handle != target) control = FindControl(*it, id);
    if (control) {
        // A button gets the click itself and notifies its parent in its own way; for another kind
        // of control the parent is told directly.
        if (ce::user::SameNameNoCase(control->windowClass->name, u"button"))
            PostMessageW(control->handle, BM_CLICK, 0, 0);
        else
            PostMessageW(control->parent->handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(control->handle));
        return;
    }
    // No control has this id, so it is sent as a menu choice: notification code 0 and no control
    // handle.
    if (target) PostMessageW(target, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void WriteDeviceFile(const Command& c) {
    std::string path;
    if (!ce::MapDevicePathUtf8(c.words[0], path)) {
        Fail(c, "write-file: the path does not map to a device file");
        return;
    }
    // Beneath the root and without blocking: a link out of the root or a FIFO is refused.
    int fd = ce::kernel::OpenRegularDeviceFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        Fail(c, "write-file: cannot write " + path + ": " + std::strerror(errno));
        return;
    }
    const std::string& bytes = c.words[1];
    size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from what is done; a call
    // interrupted by a signal is repeated.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // close stands first so that it runs after a short write too, and its result counts because
    // some file systems report a write error only there.
    if (close(fd) != 0 || done != bytes.size()) Fail(c, "write-file: cannot write " + path);
}

// Returns false for `quit`.
bool Run(const Command& c) {
    DriverState& d = D();
    const std::string& n = c.name;
    if (n == "wait") {
        // Only sets the end; IdleStep moves the clock there, stopping at each timer on the way.
        d.waitEnd = ce::clock::NowMs() + c.durationMs;
    } else if (n == "tap") {
        POINT p;
        if (!ToScreen(c, p)) return true;
        d.holdsRemaining = 0;
        ce::user::PostInput({InputEvent::Kind::StylusDown, p, 0});
        ce::user::PostInput({InputEvent::Kind::StylusUp, p, 0});
    } else if (n == "hold") {
        POINT p;
        if (!ToScreen(c, p)) return true;
        // Only the stylus down is posted here. IdleStep posts the up later, so the program can
        // take up to `count` holds through ConsumeHold in between.
        d.holdsRemaining = c.count;
        d.holdsConsumed = 0;
        d.lift = Lift::AfterIdle;
        d.liftAt = p;
        ce::user::PostInput({InputEvent::Kind::StylusDown, p, 0});
    } else if (n == "key") {
        const std::string& k = c.words[0];
        PostKey(k == "left"    ? VK_LEFT
                : k == "right" ? VK_RIGHT
                : k == "up"    ? VK_UP
                : k == "down"  ? VK_DOWN
                               : VK_RETURN);
    } else if (n == "type") {
        // Sent as UTF-16 units: a character above U+FFFF becomes two events.
        for (char16_t ch : ce::WideFromUtf8(c.text))
            ce::user::PostInput({InputEvent::Kind::Char, POINT{0, 0}, UINT(ch)});
    } else if (n == "command") {
        PressCommand(c.count);
    } else if (n == "shot") {
        // ScreenImage composes first, so the picture holds everything painted so far, in a
        // headless run too.
        if (!ce::gfx::WritePng(ce::display::ScreenImage(), c.words[0]))
            Fail(c, "shot: cannot write " + c.words[0]);
        else if (d.shotObserver)
            d.shotObserver(c.words[0]);
    } else if (n == "pixel") {
        POINT p;
        if (!ToScreen(c, p)) return true;
        const gfx::Surface& image = ce::display::ScreenImage();
        // The target window may lie partly off the screen, so a valid client point can still miss
        // the image.
        if (p.x < 0 || p.y < 0 || p.x >= image.width || p.y >= image.height) {
            Fail(c, "pixel: the point lies outside the screen");
            return true;
        }
        // Logs the script's own client coordinates, although the colour is read at the screen
        // point.
        ce::LogEvent(kb::events::Pixel(c.x, c.y, image.at(p.x, p.y)));
    } else if (n == "stats") {
        ce::LogEvent("stats paints=" + std::to_string(ce::user::PaintCount()) +
                     " gdi_objects=" + std::to_string(ce::gdi::LiveObjectCount()) +
                     " windows=" + std::to_string(ce::user::LiveWindowCount()) +
                     " timers=" + std::to_string(ce::user::ActiveTimerCount()));
    } else if (n == "quit") {
        return false;
    } else if (n == "write-file") {
        WriteDeviceFile(c);
    } else {
        auto it = d.handlers.find(n);
        if (it == d.handlers.end()) {
            Fail(c, "nothing here handles '" + n + "'");
            return true;
        }
        std::string error;
        CommandHandler handler = it->second;  // a handler may register others
        if (!handler(c.words, error)) Fail(c, error.empty() ? n + " failed" : error);
    }
    return true;
}

}  // namespace

bool LoadScript(const std::string& text, std::string& error) {
    DriverState& d = D();
    auto known = [&](const std::string& name) {
        // The host's and the dialogs' commands may register after the script is read.
        return d.handlers.count(name) || name == "restart" || name == "dismiss" || name == "answer";
    };
    // Parsed into a local list, so a script with an error leaves the current state untouched.
    std::vector<Command> commands;
    if (!ParseScript(text, known, commands, error)) return false;
    d.commands = std::move(commands);
    d.next = 0;
    d.waitEnd = -1;
    d.lift = Lift::None;
    d.holdsRemaining = 0;
    d.failed = false;
    d.active = true;
    return true;
}

void UnloadScript() {
    DriverState& d = D();
    d.active = false;
    d.commands.clear();
    d.next = 0;
    d.waitEnd = -1;
    d.lift = Lift::None;
    d.holdsRemaining = 0;
}

bool RunFailed() {
    return D().failed;
}

// The order of the checks matters: a running wait comes first, then the owed lift, and only then a
// new command. False means that the script is over, which ends the run.
bool IdleStep(int64_t nextDue) {
    DriverState& d = D();
    const int64_t now = ce::clock::NowMs();
    if (d.waitEnd >= 0) {
        // A timer due within the wait, or exactly at its end, goes first: the clock stops there
        // and the wait stays open. At 1000 with the wait ending at 2000 and a timer due at 1300,
        // this step advances 300; if no other timer falls within the wait, the next advances 700
        // and closes it.
        if (nextDue >= 0 && nextDue <= d.waitEnd) {
            if (nextDue > now) ce::clock::Advance(nextDue - now);
            return true;
        }
        if (d.waitEnd > now) ce::clock::Advance(d.waitEnd - now);
        d.waitEnd = -1;
        return true;
    }
    if (d.lift == Lift::AfterIdle && d.holdsConsumed == 0) {
        // Nothing asked for the gesture: the stylus stays down for one hold time.
        d.lift = Lift::AfterWait;
        // Uses the ordinary wait, so timers due during these 500 ms fire as in any other.
        d.waitEnd = now + kHoldTimeMs;
        return true;
    }
    // Reached when a hold was consumed or the hold time has passed. Holds not taken by now lapse
    // with the lift.
    if (d.lift != Lift::None) {
        d.lift = Lift::None;
        d.holdsRemaining = 0;
        ce::user::PostInput({InputEvent::Kind::StylusUp, d.liftAt, 0});
        return true;
    }
    if (!d.active || d.next >= d.commands.size()) return false;
    // A copy, so that the command stays valid if its handler replaces or clears the list.
    const Command c = d.commands[d.next++];
    if (!Run(c)) {
        // Skips whatever follows `quit`, so a later idle step returns false too.
        d.next = d.commands.size();
        return false;
    }
    return true;
}

// A second registration under the same name replaces the first.
void RegisterCommand(const std::string& name, CommandHandler handler) {
    D().handlers[name] = std::move(handler);
}

void SetTargetWindow(HWND window) {
    D().target = window;
}
HWND TargetWindow() {
    return Target();
}
void SetKeyWindow(HWND window) {
    ce::user::SetKeyWindow(window);
}
void SetShotObserver(void (*observer)(const std::string& path)) {
    D().shotObserver = observer;
}
// Stays true after the last command has run, until UnloadScript.
bool Active() {
    return D().active;
}
int HoldsRemaining() {
    return D().holdsRemaining;
}

// Does nothing once the count is used up. After `hold` with a count of 2, two calls leave 0
// remaining and 2 consumed; a third changes nothing.
void ConsumeHold() {
    DriverState& d = D();
    if (d.holdsRemaining > 0) {
        --d.holdsRemaining;
        ++d.holdsConsumed;
    }
}

void CountPaint() {
    ce::user::CountPaint();
}

}  // namespace ce::script
