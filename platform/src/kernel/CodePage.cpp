// The device's code-page conversions: MultiByteToWideChar, WideCharToMultiByte, and the
// WCHAR overloads of wcstombs and mbstowcs from ce_crt.h.
//
// Code pages: CP_UTF8, 1251 (Cyrillic), and CP_ACP, which is the device's own (device.ini,
// UTF-8 unless the install says 1251). The Linux locale never enters: 1251 is the table
// below, written out by hand, so every machine gives the same bytes.
//
// Without MB_ERR_INVALID_CHARS a byte sequence that the code page does not define becomes
// one U+FFFD and the conversion goes on with the next byte; with it, the call fails. A
// character that the code page cannot hold is written as the default character ('?').
#include <cstring>
#include <string>

#include "ce_crt.h"
#include "kernel/Device.h"
#include "kernel/Utf8.h"
#include "winbase.h"

namespace {

constexpr DWORD kNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION
constexpr WCHAR kReplacement = 0xFFFD;

// Bytes 0x80..0xBF of code page 1251; 0 where the code page defines no character (0x98).
// Bytes 0xC0..0xFF are U+0410..U+044F in order.
const WCHAR kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

enum class Page { Utf8, Cp1251, Unknown };

Page ResolvePage(UINT codePage) {
    if (codePage == CP_ACP)
        return ce::Device().codePage == ce::CodePage::Cp1251 ? Page::Cp1251 : Page::Utf8;
    if (codePage == CP_UTF8) return Page::Utf8;
    if (codePage == 1251) return Page::Cp1251;
    return Page::Unknown;
}

// Decodes one character at s[i..n); returns the code point (or -1 for an invalid sequence)
// and advances i past what was consumed: a whole valid sequence, or the longest prefix of
// a valid one, at least one byte.
inline long DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
    unsigned char b = s[i++];
    if (b < 0x80) return b;
    int need;
    uint32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= n || s[i] < lo || s[i] > hi) return -1;
        c = (c << 6) | (s[i++] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return long(c);
}

// Where DecodeBytes puts its characters besides a std::u16string: straight into the
// caller's buffer (known to be large enough), or nowhere, only counting them.
struct BufferSink {
    WCHAR* to;
    size_t size = 0;
    BufferSink& operator+=(WCHAR c) {
        to[size++] = c;
        return *this;
    }
};
struct CountSink {
    size_t size = 0;
    CountSink& operator+=(WCHAR) {
        ++size;
        return *this;
    }
};

// What one UTF-8 byte is on its own: ASCII stands for itself, a byte that can start no
// sequence (0x80..0xC1, 0xF5..0xFF) for one replacement; kLeadByte marks the lead bytes of
// longer sequences, which DecodeUtf8 reads. One look-up instead of a chain of tests keeps
// text of any kind, noise too, off the slow path.
constexpr WCHAR kLeadByte = 0xFFFF;
struct Utf8SingleTable {
    WCHAR of[256];
    constexpr Utf8SingleTable() : of() {
        for (int b = 0; b < 256; ++b)
            of[b] = b < 0x80 ? WCHAR(b) : (b >= 0xC2 && b <= 0xF4) ? kLeadByte : kReplacement;
    }
};
constexpr Utf8SingleTable kUtf8Single;

// Decodes bytes into UTF-16; false on the first invalid sequence when strict.
template <typename Out>
bool DecodeBytes(Page page, const unsigned char* s, size_t n, bool strict, Out& out) {
    size_t i = 0;
    while (i < n) {
        if (page == Page::Utf8) {
            WCHAR single = kUtf8Single.of[s[i]];
            if (single != kLeadByte) {
                if (strict && single == kReplacement) return false;
                out += single;
                ++i;
                continue;
            }
        } else if (s[i] < 0x80) {
            out += WCHAR(s[i++]);
            continue;
        }
        if (page == Page::Cp1251) {
            unsigned char b = s[i++];
            WCHAR c = b < 0x80    ? WCHAR(b)
                      : b >= 0xC0 ? WCHAR(0x0410 + (b - 0xC0))
                                  : kCp1251High[b - 0x80];
            if (c == 0 && b != 0) {
                if (strict) return false;
                c = kReplacement;
            }
            out += c;
            continue;
        }
        long c = DecodeUtf8(s, n, i);
        if (c < 0) {
            if (strict) return false;
            out += kReplacement;
        } else if (c >= 0x10000) {
            c -= 0x10000;
            out += WCHAR(0xD800 + (c >> 10));
            out += WCHAR(0xDC00 + (c & 0x3FF));
        } else {
            out += WCHAR(c);
        }
    }
    return true;
}

int Cp1251Byte(uint32_t c) {
    if (c < 0x80) return int(c);
    if (c >= 0x0410 && c <= 0x044F) return int(0xC0 + (c - 0x0410));
    for (int k = 0; k < 64; ++k)
        if (kCp1251High[k] != 0 && kCp1251High[k] == c) return 0x80 + k;
    return -1;
}

// Encodes UTF-16 into bytes. A character that cannot be held (or an unpaired surrogate)
// becomes the default text; usedDefault tells whether that happened.
void EncodeText(Page page, const WCHAR* s, size_t n, const std::string& defaultText,
                std::string& out, bool& usedDefault) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        bool pair =
            c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
        if (pair) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (page == Page::Cp1251) {
            int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : Cp1251Byte(c);
            if (b < 0) {
                out += defaultText;
                usedDefault = true;
            } else {
                out += char(b);
            }
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
            usedDefault = true;
        }
        ce::AppendUtf8(out, c);
    }
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    Page page = ResolvePage(CodePage);
    if (page == Page::Unknown || !lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    // No byte makes more than one UTF-16 unit, so a buffer of n units always holds the text:
    // decode straight into it. Counting needs no buffer at all.
    if (cchWideChar == 0) {
        CountSink count;
        if (!DecodeBytes(page, bytes, n, strict, count)) {
            SetLastError(kNoUnicodeTranslation);
            return 0;
        }
        return int(count.size);
    }
    if (!strict && size_t(cchWideChar) >= n) {
        BufferSink sink{lpWideCharStr};
        DecodeBytes(page, bytes, n, false, sink);
        return int(sink.size);
    }
    std::u16string wide;
    if (!DecodeBytes(page, reinterpret_cast<const unsigned char*>(lpMultiByteStr), n,
                     (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide)) {
        SetLastError(kNoUnicodeTranslation);
        return 0;
    }
    if (cchWideChar == 0) return int(wide.size());
    if (wide.size() > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return int(wide.size());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr,
                               int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                               LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    Page page = ResolvePage(CodePage);
    if (page == Page::Unknown || !lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchWideChar < 0 ? size_t(lstrlenW(lpWideCharStr)) + 1 : size_t(cchWideChar);
    std::string bytes;
    bool usedDefault = false;
    EncodeText(page, lpWideCharStr, n, lpDefaultChar && *lpDefaultChar ? lpDefaultChar : "?", bytes,
               usedDefault);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return int(bytes.size());
    if (bytes.size() > size_t(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    return int(bytes.size());
}

// The C run-time's conversions in the device's code page. Unlike the Win32 calls they fail
// as a whole, with (size_t)-1, on anything that does not convert.
size_t wcstombs(char* dest, const WCHAR* src, size_t n) {
    if (!src) return size_t(-1);
    Page page = ResolvePage(CP_ACP);
    size_t length = size_t(lstrlenW(src));
    std::string bytes;
    bool usedDefault = false;
    EncodeText(page, src, length, "?", bytes, usedDefault);
    if (usedDefault) return size_t(-1);
    if (!dest) return bytes.size();
    // Characters are written whole: one that does not fit in n is left out.
    size_t written = 0;
    size_t i = 0;
    std::string one;
    while (i < length) {
        one.clear();
        size_t step = (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < length) ? 2 : 1;
        EncodeText(page, src + i, step, "?", one, usedDefault);
        if (written + one.size() > n) break;
        std::memcpy(dest + written, one.data(), one.size());
        written += one.size();
        i += step;
    }
    if (written < n) dest[written] = 0;
    return written;
}

size_t mbstowcs(WCHAR* dest, const char* src, size_t n) {
    if (!src) return size_t(-1);
    Page page = ResolvePage(CP_ACP);
    std::u16string wide;
    if (!DecodeBytes(page, reinterpret_cast<const unsigned char*>(src), std::strlen(src), true,
                     wide))
        return size_t(-1);
    if (!dest) return wide.size();
    size_t count = wide.size() < n ? wide.size() : n;
    std::memcpy(dest, wide.data(), count * sizeof(WCHAR));
    if (count < n) dest[count] = 0;
    return count;
}
