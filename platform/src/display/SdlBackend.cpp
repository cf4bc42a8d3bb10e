// SdlBackend - the screen in an SDL2 window, scaled by a whole zoom factor.
//
// The mouse is the stylus, the arrow keys and Enter are the hardware keys (up, down, left,
// right, action), Backspace, Delete, Home and End are passed as keys, and typed text
// arrives as characters. Closing the window ends the run. Only the damaged part of the
// image is uploaded to the texture.
#include <SDL.h>

#include "display/Backend.h"
#include "kernel/EventLog.h"
#include "user/Input.h"

namespace ce::display {
namespace {

using ce::user::InputEvent;

class SdlBackend final : public Backend {
public:
    bool Open(int width, int height, int zoom, const std::string& title, std::string& error) {
        width_ = width;
        height_ = height;
        zoom_ = zoom;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot open a display: ") + SDL_GetError();
            return false;
        }
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width * zoom, height * zoom, SDL_WINDOW_SHOWN);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) {
            error = std::string("cannot render: ") + SDL_GetError();
            return false;
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) {
            error = std::string("cannot make a texture: ") + SDL_GetError();
            return false;
        }
        SDL_StartTextInput();
        return true;
    }

    ~SdlBackend() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void Present(const gfx::Surface& image, const RECT& damage) override {
        if (damage.right > damage.left && damage.bottom > damage.top) {
            SDL_Rect r{int(damage.left), int(damage.top), int(damage.right - damage.left),
                       int(damage.bottom - damage.top)};
            const uint32_t* first = image.scanline(r.y) + r.x;
            SDL_UpdateTexture(texture_, &r, first, image.width * 4);
        }
        // The whole texture is shown again: after an expose the window holds nothing.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    bool WaitEvents(int timeoutMs) override {
        SDL_Event e;
        int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
        while (got) {
            if (!Handle(e)) return false;
            got = SDL_PollEvent(&e);
        }
        return true;
    }

    bool Interactive() const override { return true; }

private:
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
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    SDL_RenderClear(renderer_);
                    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
                    SDL_RenderPresent(renderer_);
                }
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
                UINT vk = KeyOf(e.key.keysym.sym);
                if (vk)
                    ce::user::PostInput({e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown
                                                               : InputEvent::Kind::KeyUp,
                                         POINT{0, 0}, vk});
                return true;
            }
            case SDL_TEXTINPUT: {
                std::u16string text = ce::WideFromUtf8(e.text.text);
                for (char16_t c : text)
                    ce::user::PostInput({InputEvent::Kind::Char, POINT{0, 0}, UINT(c)});
                return true;
            }
        }
        return true;
    }

    int width_ = 0, height_ = 0, zoom_ = 1;
    bool down_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(int width, int height, int zoom, const std::string& title,
                                          std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Open(width, height, zoom, title, error)) return nullptr;
    return backend;
}

}  // namespace ce::display
