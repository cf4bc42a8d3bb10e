// EventLine - the event log of the Win32 side: one line an event, in the forms todayhost
// prints, written by the shell stand-in, the Win32 Today host and the start logger.
//
// Every line is appended, opened and closed again each time, to the file that the
// environment variable KB_EVENT_LOG names, so that the host and the programs it starts
// write one log in the order the events happen; without the variable, lines go to
// standard output.
#pragma once

#include <windows.h>

#include <string>

#include "common/EventLines.h"

extern "C" {
// Appends one line (UTF-8, without its line feed).
__declspec(dllexport) void WINAPI KbWriteEventLine(const char* utf8);
}

namespace kbwin {

std::string Utf8(const WCHAR* text, int length = -1);
// Text for an event line's form (common/EventLines.h): nullopt for a null pointer.
kb::events::Text EventText(const WCHAR* text);
void EventLine(const std::string& line);

}  // namespace kbwin
