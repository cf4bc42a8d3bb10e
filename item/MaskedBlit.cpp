// MaskedBlit.cpp - draws an image with one key colour transparent.
//
// The result is composed from two monochrome masks and four raster operations: the
// target's pixels where the image has the key colour, the image's pixels elsewhere. Every
// call makes its five memory contexts and four images and releases them before it returns;
// nothing is cached. The image is altered between the last two steps and put back from a
// saved copy, so it must not be drawn by anyone else meanwhile (one thread draws).
#include "MaskedBlit.h"

void MaskedBlit(HDC target, HBITMAP image, int x, int y, COLORREF key) {
    if (!image) return;

    HDC imageDC = CreateCompatibleDC(target);
    HGDIOBJ imageOld = SelectObject(imageDC, image);
    BITMAP bm;
    GetObjectW(image, sizeof(BITMAP), &bm);
    int w = bm.bmWidth;
    int h = bm.bmHeight;

    HDC maskDC = CreateCompatibleDC(target);
    HDC inverseDC = CreateCompatibleDC(target);
    HDC compositeDC = CreateCompatibleDC(target);
    HDC saveDC = CreateCompatibleDC(target);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, NULL);
    HBITMAP inverse = CreateBitmap(w, h, 1, 1, NULL);
    HBITMAP composite = CreateCompatibleBitmap(target, w, h);
    HBITMAP saved = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ maskOld = SelectObject(maskDC, mask);
    HGDIOBJ inverseOld = SelectObject(inverseDC, inverse);
    HGDIOBJ compositeOld = SelectObject(compositeDC, composite);
    HGDIOBJ saveOld = SelectObject(saveDC, saved);

    BitBlt(saveDC, 0, 0, w, h, imageDC, 0, 0, SRCCOPY);

    COLORREF previousBk = SetBkColor(imageDC, key);
    BitBlt(maskDC, 0, 0, w, h, imageDC, 0, 0, SRCCOPY);
    SetBkColor(imageDC, previousBk);

    BitBlt(inverseDC, 0, 0, w, h, maskDC, 0, 0, NOTSRCCOPY);
    BitBlt(compositeDC, 0, 0, w, h, target, x, y, SRCCOPY);
    BitBlt(compositeDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
    BitBlt(imageDC, 0, 0, w, h, inverseDC, 0, 0, SRCAND);
    BitBlt(compositeDC, 0, 0, w, h, imageDC, 0, 0, SRCPAINT);
    BitBlt(target, x, y, w, h, compositeDC, 0, 0, SRCCOPY);
    BitBlt(imageDC, 0, 0, w, h, saveDC, 0, 0, SRCCOPY);

    SelectObject(maskDC, maskOld);
    SelectObject(inverseDC, inverseOld);
    SelectObject(compositeDC, compositeOld);
    SelectObject(saveDC, saveOld);
    SelectObject(imageDC, imageOld);
    DeleteObject(mask);
    DeleteObject(inverse);
    DeleteObject(composite);
    DeleteObject(saved);
    DeleteDC(maskDC);
    DeleteDC(inverseDC);
    DeleteDC(compositeDC);
    DeleteDC(saveDC);
    DeleteDC(imageDC);
}
