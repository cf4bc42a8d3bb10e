// The wide-string functions (lstr*) and wsprintfW, with the platform's behaviour.
//
// wsprintfW knows %d %i %u %x %X %c %s %S %% with the flags '-', '0', '#', a width and a
// precision, and the size prefixes 'h' and 'l' (both 32-bit here, as on the platform). It
// writes at most 1023 characters and a terminator, and returns the characters written.
#include <cstdarg>
#include <type_traits>

#include "winbase.h"

namespace {

// Counts the terminator, so a formatted text holds at most 1023 characters. wsprintfW is given no
// buffer size, so the caller's buffer must have room for the longest text its format can yield, up
// to this many WCHARs.
constexpr int kFormatCapacity = 1024;

// Folds to lower case by fixed offsets for ASCII, Latin-1 and basic Cyrillic letters; other
// characters come back unchanged. Only lstrcmpiW uses it, so its order is that of the lower-case
// forms.
WCHAR FoldCase(WCHAR c) {
    if (c >= 'A' && c <= 'Z') return WCHAR(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return WCHAR(c + 32);    // Cyrillic А..Я
    if (c >= 0x0400 && c <= 0x040F) return WCHAR(c + 0x50);  // Ѐ..Џ
    // 0xD7 is the multiplication sign, not a letter; adding 32 would make it equal to the division
    // sign at 0xF7.
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return WCHAR(c + 32);
    return c;
}

// Output that stops quietly at the capacity.
struct Sink {
    WCHAR* out;
    // Counts stored characters only, not the dropped ones, so it is at most 1023 and out[length]
    // is still a valid place for the terminator.
    int length = 0;
    void Put(WCHAR c) {
        if (length < kFormatCapacity - 1) out[length++] = c;
    }
    // A count of zero or less writes nothing, so callers can pass a computed padding unchecked.
    void Repeat(WCHAR c, int n) {
        for (int i = 0; i < n; ++i) Put(c);
    }
};

struct Spec {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    // -1 means that no precision was given. That differs from 0, which cuts a text to nothing and
    // prints the number zero as no digits.
    int precision = -1;
};

// Lays out padding, sign, 0x prefix, zeros and digits in that order. For "%6.4d" and -42 there are
// 2 digits, 2 zeros and a sign, so the body is 5 and one blank goes in front: " -0042".
void PutNumber(Sink& sink, const Spec& spec, unsigned long long magnitude, bool negative,
               unsigned base, bool upper, bool prefix) {
    // Digits are collected from the lowest up and written out backwards. A 64-bit magnitude needs
    // at most 20 of them in base 10.
    WCHAR digits[32];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The test comes last so that zero still gives one digit.
    do {
        digits[n++] = WCHAR(set[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (spec.precision == 0 && n == 1 && digits[0] == '0') n = 0;
    int zeros = spec.precision > n ? spec.precision - n : 0;
    int signLength = negative ? 1 : 0;
    int prefixLength = prefix ? 2 : 0;
    int body = signLength + prefixLength + zeros + n;
    int pad = spec.width > body ? spec.width - body : 0;
    // '-' or an explicit precision switches the '0' flag off, and the padding is then blanks.
    bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zeroPad) sink.Repeat(' ', pad);
    if (negative) sink.Put('-');
    if (prefix) {
        sink.Put('0');
        sink.Put(upper ? 'X' : 'x');
    }
    // Zero padding follows the sign and prefix: "%#06x" with 0x1F gives "0x001f", not "000x1f".
    if (zeroPad) sink.Repeat('0', pad);
    sink.Repeat('0', zeros);
    while (n > 0) sink.Put(digits[--n]);
    if (spec.left) sink.Repeat(' ', pad);
}

// Writes a text cut to the precision and padded to the width. A null pointer prints as "(null)",
// which the precision cuts as well: "%.3s" then gives "(nu".
template <typename Char>
void PutText(Sink& sink, const Spec& spec, const Char* text) {
    static const char kNull[] = "(null)";
    int n = 0;
    if (text) {
        while (text[n] != 0 && (spec.precision < 0 || n < spec.precision)) ++n;
    } else {
        n = 6;
        if (spec.precision >= 0 && spec.precision < n) n = spec.precision;
    }
    int pad = spec.width > n ? spec.width - n : 0;
    if (!spec.left) sink.Repeat(spec.zero ? '0' : ' ', pad);
    // Narrow characters are widened one by one through their unsigned type, so the byte 0xE9
    // becomes U+00E9 and is not sign-extended. No code page is involved.
    for (int i = 0; i < n; ++i)
        sink.Put(text ? WCHAR(static_cast<std::make_unsigned_t<Char>>(text[i])) : WCHAR(kNull[i]));
    if (spec.left) sink.Repeat(' ', pad);
}

// Copies plain characters and expands each conversion from args in order. The argument types must
// match the format, since va_arg cannot check them.
int FormatW(WCHAR* out, const WCHAR* format, va_list args) {
    Sink sink{out};
    for (const WCHAR* p = format; *p != 0; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        // Remembers the '%' so that an unknown or unfinished conversion can be copied out whole.
        const WCHAR* start = p;
        ++p;
        Spec spec;
        // Flags may come in any order and be repeated; the first other character ends them. A '0'
        // here is a flag, so a width starts with a nonzero digit.
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '0')
                spec.zero = true;
            else if (*p == '#')
                spec.alternate = true;
            else
                break;
        }
        while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
        if (*p == '.') {
            ++p;
            // A '.' without digits counts as precision 0.
            spec.precision = 0;
            while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
        }
        // At most one size letter is read. 'h' affects the numbers, %c and %s; 'l' changes only
        // %S.
        bool narrow = false;
        bool wide = false;
        if (*p == 'l') {
            wide = true;
            ++p;
        } else if (*p == 'h') {
            narrow = true;
            ++p;
        }
        switch (*p) {
            case 'd':
            case 'i': {
                int v = va_arg(args, int);
                // Keeps the low 16 bits with their sign: "%hd" with 70000 prints 4464.
                if (narrow) v = short(v);
                // Negating in 64 bits lets the smallest int, -2147483648, print correctly; its
                // magnitude does not fit an int.
                long long wideValue = v;
                PutNumber(sink, spec, wideValue < 0 ? -wideValue : wideValue, wideValue < 0, 10,
                          false, false);
                break;
            }
            case 'u': {
                unsigned v = va_arg(args, unsigned);
                if (narrow) v = (unsigned short)v;
                PutNumber(sink, spec, v, false, 10, false, false);
                break;
            }
            case 'x':
            case 'X': {
                unsigned v = va_arg(args, unsigned);
                if (narrow) v = (unsigned short)v;
                // Zero gets no prefix, even with '#'.
                PutNumber(sink, spec, v, false, 16, *p == 'X', spec.alternate && v != 0);
                break;
            }
            case 'c': {
                WCHAR c = WCHAR(va_arg(args, int));
                if (narrow) c = WCHAR((unsigned char)c);
                WCHAR text[2] = {c, 0};
                Spec one = spec;
                // Replaces a precision from the format, so "%.0c" still writes its character.
                one.precision = 1;
                if (c == 0) {
                    // A NUL character is written as one (the text ends there).
                    int pad = spec.width > 1 ? spec.width - 1 : 0;
                    if (!spec.left) sink.Repeat(' ', pad);
                    sink.Put(0);
                    if (spec.left) sink.Repeat(' ', pad);
                } else {
                    PutText(sink, one, text);
                }
                break;
            }
            case 's':
                if (narrow)
                    PutText(sink, spec, va_arg(args, const char*));
                else
                    PutText(sink, spec, va_arg(args, const WCHAR*));
                break;
            // The mirror of %s: char text by default, WCHAR text with 'l'.
            case 'S':
                if (wide)
                    PutText(sink, spec, va_arg(args, const WCHAR*));
                else
                    PutText(sink, spec, va_arg(args, const char*));
                break;
            case '%': sink.Put('%'); break;
            case 0:
                // A format that ends inside a conversion: the rest is copied as it stands.
                for (const WCHAR* q = start; q < p; ++q) sink.Put(*q);
                // Steps back onto the last character before the terminator, because the loop's ++p
                // would otherwise run past the end of the format.
                --p;
                break;
            // An unknown conversion is copied with its flags and width and takes no argument, so
            // later conversions still read the right ones.
            default:
                for (const WCHAR* q = start; q <= p; ++q) sink.Put(*q);
                break;
        }
    }
    out[sink.length] = 0;
    return sink.length;
}

}  // namespace

int WINAPI lstrlenW(LPCWSTR lpString) {
    if (!lpString) return 0;
    int n = 0;
    while (lpString[n] != 0) ++n;
    return n;
}

// Copies up to and including the terminator. lpString1 must have room for all of it; a null on
// either side returns null and writes nothing.
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    int i = 0;
    do {
        lpString1[i] = lpString2[i];
    } while (lpString2[i++] != 0);
    return lpString1;
}

// iMaxLength includes the terminator: with 4, "abcdef" is copied as "abc". At zero or less the
// buffer is left untouched, not even terminated.
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (!lpString1 || !lpString2) return nullptr;
    if (iMaxLength <= 0) return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
    return lpString1;
}

// Compares by code unit value, not by language rules, and returns exactly -1, 0 or 1. A null
// string counts as an empty one.
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    static const WCHAR kEmpty[1] = {0};
    const WCHAR* a = lpString1 ? lpString1 : kEmpty;
    const WCHAR* b = lpString2 ? lpString2 : kEmpty;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// Folding to lower case also decides the order: '_' (0x5F) sorts before "A", which folds to 0x61,
// while lstrcmpW puts "A" first.
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    static const WCHAR kEmpty[1] = {0};
    const WCHAR* a = lpString1 ? lpString1 : kEmpty;
    const WCHAR* b = lpString2 ? lpString2 : kEmpty;
    for (;; ++a, ++b) {
        WCHAR x = FoldCase(*a), y = FoldCase(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    if (!lpOut || !lpFmt) return 0;
    va_list args;
    va_start(args, lpFmt);
    int n = FormatW(lpOut, lpFmt, args);
    va_end(args);
    return n;
}
