// Capture - the screen as the Win32 Today host sees it: a rectangle of the screen read
// back into a 24-bit BMP file, and one pixel of it.
#pragma once

#include <windows.h>

#include <string>

namespace kbhost {

bool WriteScreenBmp(const RECT& area, const std::wstring& path);
// 0xRRGGBB of the screen pixel at p, or -1 outside the screen.
long ScreenPixel(POINT p);

}  // namespace kbhost
