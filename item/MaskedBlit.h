// MaskedBlit.h - draws an image onto a context with one key colour left transparent.
//
//   MaskedBlit(target, image, x, y, RGB(0, 0, 0));
//
// The target pixel at (x + i, y + j) becomes the image pixel (i, j) where that pixel is not
// the key colour and keeps its value where it is. The whole image is drawn (its size comes
// from the image); the platform clips at the target's edges. An empty image draws nothing.
// The image is changed during the call and put back before it returns.
#pragma once

#include <windows.h>

void MaskedBlit(HDC target, HBITMAP image, int x, int y, COLORREF key);
