// Canvas - small canvases and golden-image comparison for tests that draw through the GDI.
//
// A Canvas is a memory context holding a fresh bitmap (colour or monochrome) that it
// releases again. ExpectGolden compares a surface with FOLDER/NAME.png exactly: the first
// mismatch is reported as (x, y, expected, actual) and the actual picture is written as
// FOLDER/NAME_err.png; a missing reference fails. With KB_UPDATE_GOLDEN=1 the reference
// is written instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi/GdiInternal.h"
#include "gdi/Png.h"
#include "windows.h"

namespace kb::test {

class Canvas {
public:
    Canvas(int w, int h, bool mono = false, COLORREF fill = RGB(255, 255, 255)) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateBitmap(w, h, 1, 32, nullptr);
        previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    ce::gfx::Surface& surface() const { return *ce::gdi::SurfaceOfBitmap(bitmap); }
    uint32_t at(int x, int y) const { return surface().at(x, y); }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};

inline std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

inline void ExpectGolden(const ce::gfx::Surface& actual, const std::string& folder,
                         const std::string& name) {
    const std::string base = folder + "/" + name;
    const char* update = std::getenv("KB_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(ce::gfx::WritePng(actual, base + ".png")) << base;
        return;
    }
    ce::gfx::Surface expected;
    if (!ce::gfx::ReadPng(base + ".png", expected)) {
        ce::gfx::WritePng(actual, base + "_err.png");
        FAIL() << "no reference " << base << ".png (run with KB_UPDATE_GOLDEN=1 to make it)";
    }
    ASSERT_EQ(expected.width, actual.width) << name;
    ASSERT_EQ(expected.height, actual.height) << name;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            uint32_t a = actual.at(x, y);
            if (actual.monochrome) a = a ? 0xFFFFFF : 0;
            if (expected.at(x, y) != a) {
                ce::gfx::WritePng(actual, base + "_err.png");
                FAIL() << name << ": first mismatch at (" << x << ", " << y << "): expected "
                       << Hex(expected.at(x, y)) << ", actual " << Hex(a) << "; see " << base
                       << "_err.png";
            }
        }
    std::remove((base + "_err.png").c_str());
}

}  // namespace kb::test
