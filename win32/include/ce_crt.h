// ce_crt.h - for the Win32 build: the device compile check's ce_crt.h, and file access as
// the handheld's C run-time does it. The handheld's fopen reads and writes the bytes as
// they are, with no line-end translation and no end-of-file character; the desktop's text
// mode turns "\n" into "\r\n" and stops reading at 0x1A. KbWfopen opens every file in
// binary mode.
#pragma once

#include_next <ce_crt.h>

#ifdef __cplusplus
extern "C" {
#endif

FILE* __cdecl KbWfopen(const wchar_t* path, const wchar_t* mode);
#define _wfopen KbWfopen

#ifdef __cplusplus
}
#endif
