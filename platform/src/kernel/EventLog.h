// EventLog - the emulator's event log: one line an event on standard output.
//
// Every area of the layer writes its events here (notify, process, host, sip, pixel,
// stats ...). Lines are written whole and flushed at once, so that a parent process that
// shares the same standard output never sees two lines interleaved. Anything else a
// program prints goes to standard error.
#pragma once

#include <string>
#include <string_view>

#include "kernel/Utf8.h"
#include "windef.h"

namespace ce {

// Writes one line (a newline is added).
void LogEvent(std::string_view line);

// A JSON string literal of UTF-8 text, quotes included: "a\\b \"c\"".
std::string JsonQuote(std::string_view utf8);
// Reads the JSON string literal that starts at s[i] (a quote) into out as UTF-8; i ends after
// the closing quote. False with a reason in error when the literal is malformed.
bool ReadJsonString(const std::string& s, size_t& i, std::string& out, std::string& error);
// The same for UTF-16 text (a null pointer gives "none" without quotes).
std::string JsonQuoteWide(const WCHAR* text);

}  // namespace ce
