// Utf8 - conversions between UTF-16 and UTF-8, independent of the code page.
#include "kernel/Utf8.h"

namespace ce {

std::string Utf8FromWide(const WCHAR* text, size_t length) {
    if (!text) return std::string();
    if (length == size_t(-1)) return kb::Utf8FromUtf16(std::u16string_view(text));
    return kb::Utf8FromUtf16(std::u16string_view(text, length));
}

std::u16string WideFromUtf8(std::string_view s) {
    return kb::Utf16FromUtf8(s);
}

}  // namespace ce
