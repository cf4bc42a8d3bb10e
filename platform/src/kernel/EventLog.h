// EventLog - the emulator's event log: one line an event on standard output.
//
// Every area of the layer writes its events here (notify, process, host, sip, pixel,
// stats ...). Lines are written whole and flushed at once, so that a parent process that
// shares the same standard output never sees two lines interleaved. Anything else a
// program prints goes to standard error.
#pragma once

#include <string>
#include <string_view>

#include "common/EventLines.h"
#include "common/Json.h"
#include "kernel/Utf8.h"
#include "cehost.h"
#include "windef.h"

namespace ce {

// LogEvent (one line, a newline added) is declared in cehost.h.

// JSON string literals (common/Json.h).
using kb::JsonQuote;
using kb::ReadJsonString;
// A JSON string literal of UTF-16 text (a null pointer gives "none" without quotes).
std::string JsonQuoteWide(const WCHAR* text);
// UTF-16 text for an event line's form (common/EventLines.h): nullopt for a null pointer.
kb::events::Text EventText(const WCHAR* text);

}  // namespace ce
