// ce_crt.h - the C run-time calls of the device that take WCHAR text.
//
// On the device these come with the C run-time's <stdio.h> and <stdlib.h>. Here they are
// overloads for WCHAR (char16_t) that give the device's behaviour: paths are device paths
// mapped under the device root, and the multibyte side is the device's code page. Linux's
// own functions for char and wchar_t are not changed.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include "windef.h"

// Opens a file by device path. Modes as fopen ("r", "r+", "w", "rb", "wb", ...); the file
// is always binary (no line-end translation). Null when the path does not map or the
// file cannot be opened.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

// The device code page's conversions. wcstombs with a null destination returns the number
// of bytes needed; both return (size_t)-1 when a character cannot be converted.
size_t wcstombs(char* dest, const WCHAR* src, size_t n);
size_t mbstowcs(WCHAR* dest, const char* src, size_t n);
