// Backend - where the composed screen goes: an SDL2 window, or nowhere (headless).
//
// The backends are interchangeable behind these few entry points. Input that a backend
// receives goes to the layer's input queue (user/Input.h); SDL2 is included only in
// SdlBackend.cpp.
#pragma once

#include <memory>
#include <string>

#include "gdi/Surface.h"
#include "windef.h"

namespace ce::display {

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the part `damage` (screen coordinates) of the image.
    virtual void Present(const gfx::Surface& image, const RECT& damage) = 0;
    // Waits up to timeoutMs (-1: no limit) for input and queues it. Returns false once the
    // user has closed the window.
    virtual bool WaitEvents(int timeoutMs) = 0;
    virtual bool Interactive() const = 0;
};

std::unique_ptr<Backend> CreateHeadlessBackend();
// Null with an error text when no display can be opened.
// Whether SDL can show a window here: false with the reason where its video cannot start
// or where the driver it took shows nothing (offscreen, dummy).
bool SdlDisplayUsable(std::string& why);
std::unique_ptr<Backend> CreateSdlBackend(int width, int height, int zoom, const std::string& title,
                                          std::string& error);

}  // namespace ce::display
