// Utf8 - UTF-16 and UTF-8 text, independent of any code page: the one decoder and encoder
// of the event lines, the script reader, the .reg text and the layer's own conversions.
//
// Utf8FromUtf16 writes an unpaired surrogate as U+FFFD. Utf16FromUtf8 reads a broken
// sequence (a stray or missing continuation byte, an overlong form, an encoded surrogate, a
// code point past U+10FFFF) as U+FFFD and goes on after it; Utf16FromUtf8Strict refuses
// such text instead (the .reg reader's check).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kb {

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

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view utf8);
// False (out unspecified) when the text is not valid UTF-8.
bool Utf16FromUtf8Strict(std::string_view utf8, std::u16string& out);

}  // namespace kb
