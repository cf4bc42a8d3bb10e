// FirstLine - see FirstLine.h.
#include "FirstLine.h"

#include <algorithm>

namespace host {
namespace {

// The cast changes only the pointer's type, so the text must already be UTF-16 and must outlive
// the call that receives the pointer.
LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

// Decimal digits are ASCII, so widening them char by char gives valid UTF-16. Nothing is padded: 5
// becomes "5", not "05", so the width of a date depends on its day.
std::u16string Number(int n) {
    std::u16string text;
    for (char c : std::to_string(n)) text.push_back(char16_t(c));
    return text;
}

}  // namespace

FirstLineTexts FirstLineTextsFor(const SYSTEMTIME& t, bool english) {
    // Weekdays from Sunday (wDayOfWeek 0), months from January.
    static const char16_t* const kDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                            u"Thursday", u"Friday", u"Saturday"};
    static const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                              u"May",       u"June",     u"July",     u"August",
                                              u"September", u"October",  u"November", u"December"};
    static const char16_t* const kShortDays[] = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                 u"Thu", u"Fri", u"Sat"};
    static const char16_t* const kShortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                   u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    static const char16_t* const kRuDays[] = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                                              u"четверг",     u"пятница",     u"суббота"};
    // The month of a date is in the genitive: "23 декабря".
    static const char16_t* const kRuMonths[] = {u"января",   u"февраля", u"марта",  u"апреля",
                                                u"мая",      u"июня",    u"июля",   u"августа",
                                                u"сентября", u"октября", u"ноября", u"декабря"};
    static const char16_t* const kRuShortDays[] = {u"вс", u"пн", u"вт", u"ср", u"чт", u"пт", u"сб"};
    static const char16_t* const kRuShortMonths[] = {u"янв", u"фев", u"мар", u"апр",
                                                     u"мая", u"июн", u"июл", u"авг",
                                                     u"сен", u"окт", u"ноя", u"дек"};
    // wMonth counts from 1 and the tables from 0: January gives (1 + 11) % 12 = 0, December (12 +
    // 11) % 12 = 11. The remainders also keep both indexes inside the tables for values out of
    // range. The weekday is taken as given, not worked out from the date, which
    // LayOutDeviceFirstLine relies on to pair every weekday with every month.
    const int day = t.wDayOfWeek % 7, month = (t.wMonth + 11) % 12;
    const std::u16string date = Number(t.wDay), year = Number(t.wYear);
    FirstLineTexts texts;
    if (english) {
        texts.longDate =
            std::u16string(kDays[day]) + u", " + kMonths[month] + u" " + date + u", " + year;
        texts.shortDate = std::u16string(kShortDays[day]) + u", " + kShortMonths[month] + u" " +
                          date + u", " + year;
        texts.owner = u"Owner";
    } else {
        texts.longDate = std::u16string(kRuDays[day]) + u", " + date + u" " + kRuMonths[month] +
                         u" " + year + u" г.";
        texts.shortDate = std::u16string(kRuShortDays[day]) + u", " + date + u" " +
                          kRuShortMonths[month] + u" " + year;
        texts.owner = u"Владелец";
    }
    return texts;
}

// The tests run from the fullest form to the barest, and an exact fit counts as fitting. With 220
// available, a gap of 10, a long date of 180, a short one of 110 and an owner of 60, the long form
// needs 250 and fails, the short one needs 180 and is taken with the owner.
FirstLineLayout ChooseFirstLine(int available, int longWidth, int shortWidth, int ownerWidth,
                                int gap) {
    if (longWidth + gap + ownerWidth <= available) return {DateForm::Long, true};
    if (shortWidth + gap + ownerWidth <= available) return {DateForm::Short, true};
    // Once the owner is dropped, the long form gets another chance: in a width of 220, an owner of
    // 150 rules out both pairs, yet a long date of 180 fits alone.
    if (longWidth <= available) return {DateForm::Long, false};
    // This last case is not measured against available, so the short date may still be wider than
    // the line.
    return {DateForm::Short, false};
}

int TextWidth(HDC dc, HFONT font, const std::u16string& text) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, W(text.c_str()), int(text.size()), &size);
    // The previous font goes back so that the caller's dc is unchanged and the measured font is
    // not left selected, since GDI fonts should not be deleted while selected.
    SelectObject(dc, old);
    return int(size.cx);
}

FirstLineLayout LayOutFirstLine(HDC dc, HFONT dateFont, HFONT ownerFont, int available, int gap,
                                const FirstLineTexts& texts) {
    return ChooseFirstLine(available, TextWidth(dc, dateFont, texts.longDate),
                           TextWidth(dc, dateFont, texts.shortDate),
                           TextWidth(dc, ownerFont, texts.owner), gap);
}

FirstLineLayout LayOutDeviceFirstLine(HDC dc, HFONT dateFont, HFONT ownerFont, int available,
                                      int gap, bool english, WORD year) {
    int longest = 0, shortest = 0;
    // Declared outside the loops because the owner text is read after them; it depends on the
    // language alone, so the last pass serves.
    FirstLineTexts texts;
    for (WORD weekday = 0; weekday < 7; ++weekday) {
        for (WORD month = 1; month <= 12; ++month) {
            // Days below 10 are skipped because they have one digit fewer. Impossible dates such
            // as 31 February do no harm here, as only their text is measured.
            for (WORD day = 10; day <= 31; ++day) {
                SYSTEMTIME t{};
                t.wYear = year;
                t.wMonth = month;
                t.wDay = day;
                t.wDayOfWeek = weekday;
                texts = FirstLineTextsFor(t, english);
                // The two maxima are kept apart and may come from different dates; shortest is the
                // widest of the short forms, not the least width.
                longest = std::max(longest, TextWidth(dc, dateFont, texts.longDate));
                shortest = std::max(shortest, TextWidth(dc, dateFont, texts.shortDate));
            }
        }
    }
    return ChooseFirstLine(available, longest, shortest, TextWidth(dc, ownerFont, texts.owner),
                           gap);
}

}  // namespace host
