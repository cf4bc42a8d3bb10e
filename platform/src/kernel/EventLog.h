// EventLog - the emulator's event log: one line an event on standard output.
//
// Every area of the layer writes its events here (notify, process, host, sip, pixel,
// stats ...). Lines are written whole and flushed at once, so that a parent process that
// shares the same standard output never sees two lines interleaved. Anything else a
// program prints goes to standard error.
#pragma once

#include <string>
#include <string_view>

#include "windef.h"

namespace ce {

// Writes one line (a newline is added).
void LogEvent(std::string_view line);

// A JSON string literal of UTF-8 text, quotes included: "a\\b \"c\"".
std::string JsonQuote(std::string_view utf8);
// The same for UTF-16 text (a null pointer gives "none" without quotes).
std::string JsonQuoteWide(const WCHAR* text);

// UTF-16 <-> UTF-8, independent of the device's code page.
std::string Utf8FromWide(const WCHAR* text, size_t length = size_t(-1));
std::u16string WideFromUtf8(std::string_view utf8);

}  // namespace ce
