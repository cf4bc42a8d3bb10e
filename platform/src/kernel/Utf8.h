// Utf8 - UTF-16 and UTF-8 text, independent of the device's code page: for the event log,
// Linux paths, the registry database and script texts. Unpaired surrogates and broken
// byte sequences become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "windef.h"

namespace ce {

// Appends one code point (at most U+10FFFF) as UTF-8.
inline void AppendUtf8(std::string& out, uint32_t c) {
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

// length -1: up to the terminator.
std::string Utf8FromWide(const WCHAR* text, size_t length = size_t(-1));
std::u16string WideFromUtf8(std::string_view utf8);

}  // namespace ce
