// LineScan - reads one line of Days.txt the way the platform's wide formatted scan reads it
// with "%d.%d.%d %[^<NUL>]": day, full stop, month, full stop, year, white space, then the
// rest of the line as the text.
//
// Each %d skips leading white space and takes an optional sign and at least one digit; a
// full stop must follow directly. The scan stops at the first field that does not match and
// leaves the remaining fields untouched. Unlike the unbounded scan set, the text is cut to
// textCapacity - 1 characters and nothing past the line is read.
#pragma once

#include <windows.h>

// line: length characters (no terminator needed). Returns the number of fields filled
// (0..4); a text field counts only when at least one character remains after the year.
int ScanMarkLine(const WCHAR* line, int length, int* day, int* month, int* year, WCHAR* text,
                 int textCapacity);
