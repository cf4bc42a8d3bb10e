// RegText - .reg text, the form of the desktop registry editor, to and from a list of keys
// and values: the text side of `todayhost reg import|export` and of the Win32 Today host's
// --import and --values, so that both read and write the same forms.
//
// Written forms (UTF-8, LF line ends):
//   Windows Registry Editor Version 5.00
//   <blank line>
//   [HKEY_LOCAL_MACHINE\Software\Ostravel\Korbintal]
//   "Clock"="\\Windows\\clock.exe"      a REG_SZ of exactly these UTF-16 characters, no NUL
//   "Seconds"=dword:00000001           a REG_DWORD of 4 bytes
//   "Blob"=hex:de,ad                   a REG_BINARY
//   "Other"=hex(7):41,00,00,00         any other type or form, bytes as stored
// A REG_SZ whose bytes are not exactly such a text (odd length, a NUL or terminator, a
// line break, a broken surrogate) is written as hex(1): so that every value's bytes come
// back exactly.
//
// Read forms: those, and what the desktop editor writes: UTF-16LE with a byte-order mark
// or UTF-8, CR LF or LF, ';' comments, "@" for the default value, "name"=- to delete a
// value, [-KEY] to delete a key, hex values continued over lines with a backslash, and
// \" and \\ inside quoted texts. The whole text is read before anything is done with it:
// a malformed one gives no operations and the error "line N: what is wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kb::reg {

inline constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// The root keys by index, as the operations name them.
enum Root { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3 };

// One step of a .reg text, in the text's order. A value's key is the operation keyOp names
// (always a CreateKey before it).
struct Operation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    int root = 0;                      // keys: a Root
    std::vector<std::u16string> path;  // keys: the names below the root
    size_t keyOp = 0;                  // values
    std::u16string name;               // values: empty for the default value
    uint32_t type = 0;                 // SetValue
    std::string bytes;                 // SetValue
};

// Reads a whole .reg text. Keys nest at most maxKeyDepth levels below their root.
bool ParseRegText(const std::string& bytes, size_t maxKeyDepth, std::vector<Operation>& ops,
                  std::string& error);

// One value's line, `"name"=...` (`@=` for the default value). With wrap, hex bytes go on
// over lines ending in a backslash before a line would pass 76 characters, as the desktop
// editor lays them out; without, a value is always one line.
std::string ValueLine(const std::u16string& name, uint32_t type, const std::string& bytes,
                      bool wrap = true);

}  // namespace kb::reg
