// Paint.cpp - the item's paint: the whole item drawn into one off-screen image on the
// host's background (or the highlight fill while selected), then copied in one BitBlt.
//
// DrawItem draws into any context it is given; OnPaint wraps it in BeginPaint/EndPaint.
// A paint makes one memory context and one image and releases both before it returns.
// A paint of the full view records what the taps and the editor need (ItemState's
// PaintedView: the displayed month and the day-cell origins) and runs the due reminders
// through the marks' owner.
#include "Item.h"

static ClockReading ReadClock() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return ClockReadingFromSystemTime(st);
}

static void DrawTextAt(HDC dc, LPCWSTR text, int left, int top, int right, int bottom, UINT flags) {
    RECT r = {left, top, right, bottom};
    DrawTextW(dc, text, -1, &r, flags);
}

// Relies on DrawItem having set the transparent background mode and the foreground colour, which
// the first texts use unchanged. Fixed offsets are multiplied by the scale unit s; grid sizes come
// from g_layout as they are.
static void DrawFullView(HDC dc, const RECT& client, COLORREF foreground) {
    const LayoutMetrics& m = g_layout;
    const int s = CurrentScaleUnit();
    const int R = client.right;
    const int B = client.bottom;

#ifdef KB_VIEW_ONLY
    const DayKindRule rule = ViewOnlyKinds;
#else
    const DayKindRule rule = FullBuildKinds;
#endif
    MonthView view =
        ComputeMonthView(ReadClock(), g_state.monthOffset, LanguageFromSetting(g_settings.English),
                         g_settings.Seconds, LookupItemMark, rule);
    PaintedView& painted = g_state.painted;
    painted.displayedYear = view.DisplayedYear;
    painted.displayedMonth = view.DisplayedMonth;

    DrawTextAt(dc, view.TodayText, 3 * s, 3 * s, R, B, 0);
    static const int slotX[5] = {3, 23, 43, 54, 74};
    for (int slot = 0; slot < 5; ++slot) {
        int glyph = view.ClockGlyphs[slot];
        // The range check keeps the index inside g_res.digits; a skipped slot shows the
        // background.
        if (glyph == ClockGlyphEmpty || glyph < 0 || glyph >= DigitBitmapCount)
            continue;  // the hour tens slot is empty before 10:00
        // Black is the key, so the background shows around the digit. At s = 2, slot 3 lands at
        // (108, 54).
        MaskedBlit(dc, g_res.digits[glyph], slotX[slot] * s, 27 * s, 0);
    }
    if (view.SecondsText[0] != 0) DrawTextAt(dc, view.SecondsText, 94 * s, 42 * s, R, B, 0);
    DrawTextAt(dc, view.WeekdayText, 3 * s, 60 * s, R, B, 0);

    HGDIOBJ previousFont = SelectObject(dc, g_res.smallFont);
    // The grid is aligned to the right edge: with R = 240, gridWidth = 140 and a column step of
    // 20, column 3 starts at 100 + 60 = 160.
    const int gridLeft = R - m.gridWidth;
    const int columnStep = m.cellWidth + m.columnGap;
    const int rowStep = m.cellHeight + m.rowAdjustment;
    for (int c = 0; c < 7; ++c) {
        SetTextColor(dc, foreground);
        int left = gridLeft + c * columnStep;
        DrawTextAt(dc, view.WeekdayHeader[c], left, m.topMargin, left + m.cellWidth,
                   m.topMargin + m.cellHeight, DT_CENTER);
    }

    for (int i = 0; i < view.MonthLength; ++i) {
        const DayCell& cell = view.Cells[i];
        // Set afresh for each cell, because the previous number may have left its own colour.
        // Columns 5 and 6 are the weekend.
        SetTextColor(dc, cell.Column >= 5 ? g_res.weekendColor : foreground);
        int L = gridLeft + cell.Column * columnStep;
        int T = m.topMargin + 2 * s + cell.Row * rowStep;
        int Rc = L + m.cellWidth;
        int Bc = T + m.cellHeight;
        // Day 1 goes to index 0; the check keeps the write inside dayOrigins.
        if (cell.Day >= 1 && cell.Day <= MaxDayCells) {
            painted.dayOrigins[cell.Day - 1].x = L;
            painted.dayOrigins[cell.Day - 1].y = T;
        }
#ifdef KB_VIEW_ONLY
        DayStyle style = DayStyleOf(cell.Kind, TRUE);
#else
        DayStyle style = DayStyleOf(cell.Kind, FALSE);
#endif
        if (style.mark == DrawRectangle) {
            RECT marker = {L - s, T, Rc - s, Bc - 4 * s};
            FillRect(dc, &marker, g_res.textBrush);
        } else if (style.mark == DrawHollowEllipse || style.mark == DrawFilledEllipse) {
            // Ellipse fills with the selected brush and outlines with the selected pen, so both
            // are swapped in and put back before the next cell.
            HGDIOBJ previousBrush = SelectObject(
                dc, style.mark == DrawHollowEllipse ? g_res.hollowBrush : g_res.textBrush);
            HGDIOBJ previousPen = SelectObject(dc, g_res.userDayPen);
            Ellipse(dc, L, T - s, Rc + s, Bc - 2 * s);
            SelectObject(dc, previousBrush);
            SelectObject(dc, previousPen);
        }
        // Comes after the weekend colour and so overrides it; other styles keep the colour chosen
        // at the top of the loop.
        if (style.color == NumberTodayColor)
            SetTextColor(dc, g_res.todayColor);
        else if (style.color == NumberHolidayColor)
            SetTextColor(dc, g_res.holidayColor);
        WCHAR number[8];
        wsprintfW(number, TEXT("%d"), cell.Day);
        DrawTextAt(dc, number, L, T, Rc, Bc, DT_CENTER);
    }

#ifndef KB_VIEW_ONLY
    CheckReminders(view.Now);
#endif

    SelectObject(dc, g_res.largeFont);
    SetTextColor(dc, g_res.textColor);
    // The year and month box sits left of the grid: with s = 1, R = 240 and gridWidth = 140 it
    // spans x = 69 to 97.
    int boxRight = R - 3 * s - m.gridWidth;
    int boxLeft = boxRight - 28 * s;
    DrawTextAt(dc, view.YearText, boxLeft, 8 * s, boxRight, 20 * s, DT_CENTER);
    DrawTextAt(dc, view.ShortMonthText, boxLeft, 24 * s, boxRight, 36 * s, DT_CENTER);
    SelectObject(dc, previousFont);
}

void DrawItem(HDC target, const RECT& client) {
    const int R = client.right;
    HDC memory = CreateCompatibleDC(target);
    // Made from target, not memory: a new memory context holds a monochrome bitmap, and an image
    // compatible with it would lose the colours.
    HBITMAP image = CreateCompatibleBitmap(target, R, g_state.itemHeight);
    HGDIOBJ previousImage = SelectObject(memory, image);

    if (g_state.selected) {
        FillRect(memory, &client, g_res.highlightBrush);
    } else {
        TODAYDRAWWATERMARKINFO info;
        info.hdc = memory;
        info.rc = client;
        info.hwnd = g_state.itemWindow;
        // SendMessageW returns only after the host has handled the message, so info can live on
        // the stack and the text is drawn after the background.
        SendMessageW(g_state.hostWindow, TODAYM_DRAWWATERMARK, 0, (LPARAM)&info);
    }

    COLORREF foreground = g_state.selected ? g_res.highlightedTextColor : g_res.textColor;
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, foreground);

    if (g_state.editorOpen) {
        const int s = CurrentScaleUnit();
        WCHAR line[ViewTextCapacity];
        // The index counts from 0, so index 0 is day 1. The month is the one last painted in full,
        // as this branch leaves painted alone.
        EditDateText(g_state.selectedDayIndex + 1, g_state.painted.displayedYear,
                     g_state.painted.displayedMonth, LanguageFromSetting(g_settings.English), line);
        DrawTextAt(memory, line, 3 * s, 3 * s, client.right, client.bottom, DT_SINGLELINE);
    } else {
        DrawFullView(memory, client, foreground);
    }

    BitBlt(target, 0, 0, R, g_state.itemHeight, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(memory, previousImage);
    DeleteObject(image);
    DeleteDC(memory);
}
