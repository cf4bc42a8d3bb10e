// FirstLine - the Today screen's own first line: the date at the left, the owner's name at
// the right, in the device's language.
//
// Nothing on the line overlaps, and the line keeps one form on every day: the long date form
// ("Wednesday, December 23, 2026", "среда, 23 декабря 2026 г.") is shown with the owner when both
// fit with a gap between them; otherwise the short form ("Wed, Dec 23, 2026", "ср, 23 дек 2026")
// with the owner; when even that does not fit, the owner is left out and the long form is shown if
// it fits alone, else the short one, each judged by the widest date of the language. The choice is
// a plain function of the measured widths; the host measures with the fonts it draws with.
#pragma once

#include <string>

#include "windows.h"

namespace host {

struct FirstLineTexts {
    std::u16string longDate;
    std::u16string shortDate;
    std::u16string owner;
};

FirstLineTexts FirstLineTextsFor(const SYSTEMTIME& t, bool english);

enum class DateForm { Long, Short };

struct FirstLineLayout {
    DateForm date = DateForm::Long;
    bool owner = true;
};

// Widths in pixels; available is the width between the line's margins, gap the least space
// between the date and the owner.
FirstLineLayout ChooseFirstLine(int available, int longWidth, int shortWidth, int ownerWidth,
                                int gap);

// Measures the texts in dc (the date in dateFont, the owner in ownerFont) and chooses.
FirstLineLayout LayOutFirstLine(HDC dc, HFONT dateFont, HFONT ownerFont, int available, int gap,
                                const FirstLineTexts& texts);

// The one layout a device keeps on every day: chosen as above from the widest long date and
// the widest short date of the language (every weekday with every month, a two-digit day),
// so that the line does not change its form from one day to the next.
FirstLineLayout LayOutDeviceFirstLine(HDC dc, HFONT dateFont, HFONT ownerFont, int available,
                                      int gap, bool english, WORD year);

// The width of text in font, measured in dc.
int TextWidth(HDC dc, HFONT font, const std::u16string& text);

}  // namespace host
