// Utf8 - UTF-16 and UTF-8 text, independent of the device's code page: for the event log,
// Linux paths, the registry database and script texts, through common/Utf8 (unpaired
// surrogates and broken byte sequences become U+FFFD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Utf8.h"
#include "windef.h"

namespace ce {

using kb::AppendUtf8;

// length -1: up to the terminator.
std::string Utf8FromWide(const WCHAR* text, size_t length = size_t(-1));
std::u16string WideFromUtf8(std::string_view utf8);

}  // namespace ce
