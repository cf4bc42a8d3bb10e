// SdlBackend - the screen in an SDL2 window, scaled by a whole zoom factor.
//
// The mouse is the stylus, the arrow keys and Enter are the hardware keys (up, down, left,
// right, action), Backspace, Delete, Home and End are passed as keys, and typed text
// arrives as characters. F12 saves what the screen shows as a PNG in the device's folder
// (screenshot-N.png, the first N not taken) and says where on standard error. Closing the
// window, SIGINT or SIGTERM ends the run.
//
// A driver that shows nothing (SDL's offscreen and dummy drivers, which SDL takes where no
// display answers) is refused: the window would run for ever unseen.
//
// Presenting: the screen's composition says which pixels changed (gdi/ChangedPixels.h);
// only those are zoomed (each pixel as a zoom x zoom block) into a picture of the window's
// size and sent, so a repaint that drew the same pixels again sends nothing. There is no
// renderer: a GPU driver, or the software OpenGL driver and its thread pool that stands in
// for one where there is no GPU, costs far more than copying a few thousand pixels.
// - On X11, when the window's visual takes the picture's 0x00RRGGBB words as they are, the
//   changed rectangle goes out with XPutImage: its pixels travel in the request itself, so
//   the picture may change again at once and nothing waits for the server's answer.
// - Elsewhere the picture is blitted to the window's own surface (SDL_GetWindowSurface)
//   and shown with SDL_UpdateWindowSurfaceRects, which waits for the server.
//
// Waiting: on X11 the backend sleeps on the display connection itself, and asks SDL for
// events only when the connection has something to read, when a signal came (SDL turns
// SIGINT and SIGTERM into a quit event), or when a present may have left events in the
// client library's queue. A wake for a timer then costs one system call, not a round of
// event pumping. The sleep is an epoll_wait on a set made once: unlike poll(), it does not
// hook into the connection's wait queue and out again on every wake. Elsewhere it sleeps
// in SDL_WaitEventTimeout. It starts no thread.
//
// Focus: on X11 the backend follows the screen's top-level windows (the root's structure
// events, through SDL's window-system events). When another window is unmapped or
// destroyed and the keyboard focus is left on nothing (None, the pointer's window or the
// root: what an X server without a window manager does when the focused window of a
// started program goes), this window takes the focus back, so the keys reach it again.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/Backend.h"
#include "gdi/Png.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "user/Input.h"

namespace ce::display {
namespace {

using ce::user::InputEvent;

// Starts SDL's video; false with the reason where it cannot, or where the driver it took
// shows nothing.
bool StartVideo(std::string& why) {
    // The window's surface in plain memory, never through a GPU or OpenGL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Every click is a tap, the one that gives the window the focus as well: SDL would
    // drop a click handled within 10 ms of the focus event, and a busy program handles
    // both together however far apart they came.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("cannot open a display: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        const char* display = std::getenv("DISPLAY");
        why = std::string("no display answers") +
              (display && *display ? std::string(" at DISPLAY=") + display : std::string()) +
              ": SDL took its " + driver + " video driver, which shows nothing";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

class SdlBackend final : public Backend {
public:
    bool Open(int width, int height, int zoom, const std::string& title, std::string& error) {
        width_ = width;
        height_ = height;
        zoom_ = zoom;
        if (!StartVideo(error)) return false;
        videoStarted_ = true;
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width * zoom, height * zoom, SDL_WINDOW_SHOWN);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        // The zoomed picture in the screen's own format (0x00RRGGBB words); what the window
        // shows is blitted from it, converted if the window's format differs.
        zoomed_ = SDL_CreateRGBSurfaceWithFormat(0, width * zoom, height * zoom, 32,
                                                 SDL_PIXELFORMAT_RGB888);
        if (!zoomed_) {
            error = std::string("cannot make an image: ") + SDL_GetError();
            return false;
        }
        SDL_FillRect(zoomed_, nullptr, 0);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            display_ = info.info.x11.display;
            connection_ = ConnectionNumber(display_);
            ownWindow_ = info.info.x11.window;
            FollowTopLevelWindows();
            WatchConnection();
            OpenX11Picture(info.info.x11.window);
        }
        if (!xImage_ && !SDL_GetWindowSurface(window_)) {
            error = std::string("cannot draw into the window: ") + SDL_GetError();
            return false;
        }
        SDL_StartTextInput();
        return true;
    }

    ~SdlBackend() override {
        if (waitSet_ >= 0) close(waitSet_);
        if (xImage_) {
            xImage_->data = nullptr;  // the pixels are zoomed_'s
            XDestroyImage(xImage_);
            XFreeGC(display_, gc_);
        }
        if (zoomed_) SDL_FreeSurface(zoomed_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void Present(const gfx::Surface& image, const RECT& damage) override {
        if (image.width != width_ || image.height != height_) return;
        shown_ = &image;
        RECT area = damage;
        if (!everShown_) {
            // The first present shows the whole image, whatever the damage.
            area = RECT{0, 0, width_, height_};
            everShown_ = true;
        }
        if (area.right <= area.left || area.bottom <= area.top) return;
        Zoom(image, area);
        SDL_Rect r{int(area.left) * zoom_, int(area.top) * zoom_,
                   int(area.right - area.left) * zoom_, int(area.bottom - area.top) * zoom_};
        Show(&r);
    }

    bool WaitEvents(int timeoutMs) override {
        if (connection_ < 0) {
            SDL_Event e;
            int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
            while (got) {
                if (!Handle(e)) return false;
                got = SDL_PollEvent(&e);
            }
            return true;
        }
        if (mayHoldEvents_) {
            const size_t queued = ce::user::PendingInput().size();
            if (!Drain()) return false;
            // Input that was waiting in a queue is taken before any sleep: the connection
            // has nothing more to say about it.
            if (ce::user::PendingInput().size() != queued) return true;
        }
        int ready;
        if (waitSet_ >= 0) {
            epoll_event e;
            ready = epoll_wait(waitSet_, &e, 1, timeoutMs);
        } else {
            pollfd p{connection_, POLLIN, 0};
            ready = poll(&p, 1, timeoutMs);
        }
        // A caught signal interrupts the wait: SDL's handler has queued a quit for SIGINT
        // and SIGTERM, which only a round of event pumping finds.
        if (ready > 0 || (ready < 0 && errno == EINTR)) return Drain();
        return true;
    }

    bool Interactive() const override { return true; }

private:
    // Handles every event that SDL has or can read now. False once the window is closed.
    bool Drain() {
        mayHoldEvents_ = false;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (!Handle(e)) return false;
        return true;
    }

    // The set that the waits sleep on: the display connection, readable. Without it (no
    // epoll), each wait polls the connection.
    void WatchConnection() {
        waitSet_ = epoll_create1(EPOLL_CLOEXEC);
        if (waitSet_ < 0) return;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = connection_;
        if (epoll_ctl(waitSet_, EPOLL_CTL_ADD, connection_, &e) != 0) {
            close(waitSet_);
            waitSet_ = -1;
        }
    }

    // Asks for the root's structure events (added to what SDL selected there) and for SDL's
    // window-system events, which carry them.
    void FollowTopLevelWindows() {
        const ::Window root = DefaultRootWindow(display_);
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, root, &a)) return;
        XSelectInput(display_, root, a.your_event_mask | SubstructureNotifyMask);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }

    // Another top-level window went: the keyboard focus comes back here when nothing has it.
    void OnWindowSystemEvent(const SDL_SysWMmsg* msg) {
        if (!msg || msg->subsystem != SDL_SYSWM_X11 || !display_) return;
        const XEvent& x = msg->msg.x11.event;
        ::Window gone = 0;
        if (x.type == UnmapNotify) gone = x.xunmap.window;
        if (x.type == DestroyNotify) gone = x.xdestroywindow.window;
        if (!gone || gone == ownWindow_) return;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus != None && focus != PointerRoot && focus != DefaultRootWindow(display_)) return;
        // Only a window that is shown can take the focus (X refuses it to one unmapped).
        XWindowAttributes own;
        if (!XGetWindowAttributes(display_, ownWindow_, &own) || own.map_state != IsViewable)
            return;
        XSetInputFocus(display_, ownWindow_, RevertToParent, CurrentTime);
        XFlush(display_);
    }

    // Copies area of image, zoomed, into zoomed_.
    void Zoom(const gfx::Surface& image, const RECT& area) {
        const int count = int(area.right - area.left);
        for (int y = int(area.top); y < int(area.bottom); ++y) {
            const uint32_t* from = image.scanline(y) + area.left;
            auto* row = static_cast<uint8_t*>(zoomed_->pixels) + size_t(y) * zoom_ * zoomed_->pitch;
            auto* to = reinterpret_cast<uint32_t*>(row) + size_t(area.left) * zoom_;
            for (int x = 0; x < count; ++x)
                for (int k = 0; k < zoom_; ++k) *to++ = from[x];
            const size_t bytes = size_t(count) * zoom_ * 4;
            for (int k = 1; k < zoom_; ++k)
                std::memcpy(row + size_t(k) * zoomed_->pitch + size_t(area.left) * zoom_ * 4,
                            row + size_t(area.left) * zoom_ * 4, bytes);
        }
    }

    // The X11 path: an image over zoomed_'s pixels for XPutImage, when the window's visual
    // takes 32-bit 0x00RRGGBB words (in this machine's byte order) as they are. SDL may give
    // the window a DirectColor visual, whose colour map it keeps as the identity; the words
    // are then the same that SDL's own window surface would send.
    void OpenX11Picture(::Window window) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window, &a) || !a.visual ||
            (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) || a.depth < 24 ||
            a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
            a.visual->blue_mask != 0xFF)
            return;
        XImage* image = XCreateImage(display_, a.visual, unsigned(a.depth), ZPixmap, 0,
                                     static_cast<char*>(zoomed_->pixels), unsigned(zoomed_->w),
                                     unsigned(zoomed_->h), 32, zoomed_->pitch);
        if (!image) return;
        if (image->bits_per_pixel != 32) {
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        // The words are in memory in this machine's order; Xlib converts if the server's
        // differs.
        const uint32_t one = 1;
        image->byte_order = *reinterpret_cast<const uint8_t*>(&one) ? LSBFirst : MSBFirst;
        xImage_ = image;
        xWindow_ = window;
        gc_ = XCreateGC(display_, window, 0, nullptr);
    }

    // Sends r (window pixels; null: all) of zoomed_ to the window.
    void Show(const SDL_Rect* r) {
        SDL_Rect all{0, 0, zoomed_->w, zoomed_->h};
        SDL_Rect part = r ? *r : all;
        if (xImage_) {
            XPutImage(display_, xWindow_, gc_, xImage_, part.x, part.y, part.x, part.y,
                      unsigned(part.w), unsigned(part.h));
            XFlush(display_);
            // Sending a large picture may have made the client library read what the server
            // sent meanwhile; those events would not wake the wait on the connection. The
            // flush has read what the connection held into the library's queue already, so
            // its length says it without another read.
            if (XEventsQueued(display_, QueuedAlready) > 0) mayHoldEvents_ = true;
            return;
        }
        SDL_Surface* window = SDL_GetWindowSurface(window_);
        if (!window) return;
        SDL_Rect at = part;
        SDL_BlitSurface(zoomed_, &part, window, &at);
        SDL_UpdateWindowSurfaceRects(window_, &part, 1);
        mayHoldEvents_ = true;
    }

    POINT ToScreen(int x, int y) const {
        POINT p{x / zoom_, y / zoom_};
        if (p.x >= width_) p.x = width_ - 1;
        if (p.y >= height_) p.y = height_ - 1;
        return p;
    }

    static UINT KeyOf(SDL_Keycode key) {
        switch (key) {
            case SDLK_LEFT: return VK_LEFT;
            case SDLK_RIGHT: return VK_RIGHT;
            case SDLK_UP: return VK_UP;
            case SDLK_DOWN: return VK_DOWN;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: return VK_RETURN;
            case SDLK_BACKSPACE: return VK_BACK;
            case SDLK_DELETE: return VK_DELETE;
            case SDLK_HOME: return VK_HOME;
            case SDLK_END: return VK_END;
            case SDLK_ESCAPE: return VK_ESCAPE;
        }
        return 0;
    }

    bool Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                // After an expose, or when the window's surface was made again, the window
                // holds nothing: all of what it last showed goes to it again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    Show(nullptr);
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    down_ = true;
                    ce::user::PostInput(
                        {InputEvent::Kind::StylusDown, ToScreen(e.button.x, e.button.y), 0});
                }
                return true;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && down_) {
                    down_ = false;
                    ce::user::PostInput(
                        {InputEvent::Kind::StylusUp, ToScreen(e.button.x, e.button.y), 0});
                }
                return true;
            case SDL_MOUSEMOTION:
                if (down_)
                    ce::user::PostInput(
                        {InputEvent::Kind::StylusMove, ToScreen(e.motion.x, e.motion.y), 0});
                return true;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.keysym.sym == SDLK_F12) {
                    if (e.type == SDL_KEYDOWN && !e.key.repeat) SaveScreenshot();
                    return true;
                }
                UINT vk = KeyOf(e.key.keysym.sym);
                if (vk)
                    ce::user::PostInput({e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown
                                                               : InputEvent::Kind::KeyUp,
                                         POINT{0, 0}, vk});
                return true;
            }
            case SDL_SYSWMEVENT: OnWindowSystemEvent(e.syswm.msg); return true;
            case SDL_TEXTINPUT: {
                std::u16string text = ce::WideFromUtf8(e.text.text);
                for (char16_t c : text)
                    ce::user::PostInput({InputEvent::Kind::Char, POINT{0, 0}, UINT(c)});
                return true;
            }
        }
        return true;
    }

    // F12: what the screen shows, at the device's resolution, into the device's folder.
    void SaveScreenshot() {
        if (!shown_) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path folder = fs::absolute(ce::Device().root, ec).lexically_normal();
        for (int n = 1; n < 100000; ++n) {
            fs::path file = folder / ("screenshot-" + std::to_string(n) + ".png");
            if (fs::exists(file, ec)) continue;
            if (ce::gfx::WritePng(*shown_, file.string()))
                std::fprintf(stderr, "todayhost: screenshot saved: %s\n", file.c_str());
            else
                std::fprintf(stderr, "todayhost: cannot write the screenshot %s\n", file.c_str());
            return;
        }
    }

    int width_ = 0, height_ = 0, zoom_ = 1;
    bool videoStarted_ = false;
    const gfx::Surface* shown_ = nullptr;  // the image last presented (the screen's own)
    bool down_ = false;
    bool everShown_ = false;
    int connection_ = -1;         // the X11 display connection, or -1
    int waitSet_ = -1;            // an epoll set holding connection_, or -1
    Display* display_ = nullptr;  // X11 only
    ::Window ownWindow_ = 0;      // this backend's X11 window
    ::Window xWindow_ = 0;        // the X11 path of presenting (OpenX11Picture)
    XImage* xImage_ = nullptr;
    GC gc_ = nullptr;
    bool mayHoldEvents_ = true;  // events may wait in SDL's or the X client's queue
    SDL_Window* window_ = nullptr;
    SDL_Surface* zoomed_ = nullptr;
};

}  // namespace

bool SdlDisplayUsable(std::string& why) {
    // Once started, the video stays started (SDL counts the starts), so that the window
    // opened next uses the same display connection instead of opening another one.
    static bool started = false;
    if (started) return true;
    started = StartVideo(why);
    return started;
}

std::unique_ptr<Backend> CreateSdlBackend(int width, int height, int zoom, const std::string& title,
                                          std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Open(width, height, zoom, title, error)) return nullptr;
    return backend;
}

}  // namespace ce::display
