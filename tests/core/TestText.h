// Wide text as UTF-8 for comparisons that print readably when they fail.
#pragma once

#include <string>

#include "windef.h"

// Turns UTF-16 into UTF-8, joining a surrogate pair into one character before choosing one to four
// bytes. Without n the text ends at its first zero; with n it runs for n units, zeros included.
inline std::string Utf8(const WCHAR* s, size_t n = std::string::npos) {
    std::string out;
    for (size_t i = 0; (n == std::string::npos ? s[i] != 0 : i < n); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Passes the size, so a zero inside the string is converted rather than ending it.
inline std::string Utf8(const std::u16string& s) { return Utf8(s.c_str(), s.size()); }
