// RegText - the device registry as .reg text, the form of the desktop registry editor.
//
// Export writes UTF-8 with LF line ends:
//   Windows Registry Editor Version 5.00
//   <blank line>
//   [HKEY_LOCAL_MACHINE\Software\Ostravel\Korbintal]
//   "Clock"="\\Windows\\clock.exe"      a REG_SZ of exactly these UTF-16 characters, no NUL
//   "Seconds"=dword:00000001           a REG_DWORD of 4 bytes
//   "Blob"=hex:de,ad                   a REG_BINARY
//   "Other"=hex(7):41,00,00,00         any other type or form, bytes as stored
// A REG_SZ whose bytes are not exactly such a text (odd length, a NUL or terminator, a
// line break, a broken surrogate) is written as hex(1): so that every value's bytes come
// back exactly. Keys and values keep the spelling they were first given; keys go in name
// order, values in the order they were made.
//
// Import takes that form and what the desktop editor writes: UTF-16LE with a byte-order
// mark or UTF-8, CR LF or LF, ';' comments, "@" for the default value, "name"=- to delete
// a value, [-KEY] to delete a key, hex values continued over lines with a backslash, and
// \" and \\ inside quoted texts. It is all or nothing: the whole file is checked first and
// then applied in one transaction, so a malformed file changes nothing and error says
// "line N: what is wrong".
#pragma once

#include <string>

#include "cehost.h"

namespace ce::registry {

// ExportRegText(text, error) and ImportRegText are declared in cehost.h. This one gives the
// whole registry's text, or an empty string when the registry cannot be read.
std::string ExportRegText();

}  // namespace ce::registry
