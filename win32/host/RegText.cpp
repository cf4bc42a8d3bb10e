// RegText - see RegText.h.
#include "host/RegText.h"

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace kbhost {
namespace {

// Converts between lines of registry text and values stored under HKEY_LOCAL_MACHINE. The import
// walks the text line by line, keeps one open key as its state and sets each value under the key
// line read last; the export enumerates one key and builds a line per value. Quote and Quoted are
// inverses, and neither direction adds or drops a terminator, so exported lines can be read back
// under a key line. Text is UTF-8 outside and UTF-16 at the registry calls.
std::wstring Wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), NULL, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
    return out;
}

// The first call only measures and the second fills. With the length passed explicitly, zeros
// inside the text are kept and no terminator is counted, so the string has exactly the converted
// size.
std::string Utf8(const std::wstring& s) {
    if (s.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), NULL, 0, NULL, NULL);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n, NULL, NULL);
    return out;
}

// A quoted text at s[i] with \\ and \" escapes; i ends past the closing quote.
bool Quoted(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < s.size()) c = s[++i];
        out.push_back(c);
    }
    return false;
}

// Collects digits until a separator and then stores them as one byte, so 01,a,FF gives 01 0A FF.
// Repeated separators add nothing and an empty list is valid; a character that is neither digit
// nor separator refuses the list.
bool HexBytes(const std::string& list, std::vector<BYTE>& out) {
    std::string digits;
    for (char c : list) {
        if (c == ',' || c == ' ' || c == '\\' || c == '\t') {
            if (!digits.empty()) {
                out.push_back(BYTE(strtoul(digits.c_str(), NULL, 16)));
                digits.clear();
            }
        } else if (isxdigit((unsigned char)c)) {
            digits.push_back(c);
        } else {
            return false;
        }
    }
    if (!digits.empty()) out.push_back(BYTE(strtoul(digits.c_str(), NULL, 16)));
    return true;
}

std::string Quote(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool ImportRegText(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line, pending;
    HKEY key = NULL;
    int number = 0;
    const std::string root = "HKEY_LOCAL_MACHINE\\";
    // Returns false so that callers can report and leave in one statement, and closes the key that
    // is open at that point.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        if (key) RegCloseKey(key);
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!pending.empty()) {
            // A continued line is joined before the tests below, so its start is not mistaken for
            // a comment or a key, and the joined text is tested again for another trailing
            // backslash.
            line = pending + line;
            pending.clear();
        }
        if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
            line.pop_back();
            pending = line;
            continue;
        }
        if (line.empty() || line[0] == ';' || line.rfind("Windows Registry", 0) == 0) continue;
        if (line[0] == '[') {
            if (key) RegCloseKey(key);
            // Cleared at once, since fail would otherwise close the same handle a second time if
            // this key line is refused.
            key = NULL;
            if (line.back() != ']' || line.compare(1, root.size(), root) != 0)
                return fail("only keys under HKEY_LOCAL_MACHINE are read");
            // Drops the opening bracket, the 19 characters of the root and the closing bracket: a
            // line of 31 characters leaves the 10 characters of Software\X.
            std::wstring path = Wide(line.substr(1 + root.size(), line.size() - 2 - root.size()));
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                &key, NULL) != ERROR_SUCCESS)
                return fail("cannot make the key");
            continue;
        }
        if (!key) return fail("a value before any key");
        size_t i = 0;
        std::string name;
        if (line[0] == '@') {
            i = 1;
        } else if (!Quoted(line, i, name)) {
            return fail("a value name must be quoted");
        }
        if (i >= line.size() || line[i] != '=') return fail("'=' is missing");
        std::string data = line.substr(i + 1);
        DWORD type;
        std::vector<BYTE> bytes;
        if (!data.empty() && data[0] == '"') {
            size_t j = 0;
            std::string value;
            if (!Quoted(data, j, value)) return fail("an unclosed text");
            type = REG_SZ;
            std::wstring w = Wide(value);
            const BYTE* p = reinterpret_cast<const BYTE*>(w.data());
            bytes.assign(p, p + w.size() * sizeof(WCHAR));
        } else if (data.rfind("dword:", 0) == 0) {
            type = REG_DWORD;
            DWORD v = DWORD(strtoul(data.c_str() + 6, NULL, 16));
            // A REG_DWORD is stored with its low byte first: dword:00000102 becomes 02 01 00 00.
            for (int k = 0; k < 4; ++k) bytes.push_back(BYTE((v >> (8 * k)) & 0xFF));
        } else if (data.rfind("hex:", 0) == 0) {
            type = REG_BINARY;
            if (!HexBytes(data.substr(4), bytes)) return fail("bad hex bytes");
        } else if (data.rfind("hex(", 0) == 0 && data.find("):") != std::string::npos) {
            size_t close = data.find("):");
            type = DWORD(strtoul(data.c_str() + 4, NULL, 16));
            if (!HexBytes(data.substr(close + 2), bytes)) return fail("bad hex bytes");
        } else {
            return fail("a value that is neither text, dword:, hex: nor hex(N):");
        }
        // A NULL name addresses the key's default value, which the text writes as @.
        if (RegSetValueExW(key, line[0] == '@' ? NULL : Wide(name).c_str(), 0, type,
                           bytes.empty() ? NULL : bytes.data(),
                           DWORD(bytes.size())) != ERROR_SUCCESS)
            return fail("cannot set the value");
    }
    if (key) RegCloseKey(key);
    return true;
}

bool ExportRegValues(const std::wstring& path, std::string& out) {
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD nameLength = 512, type = 0, size = 0;
        // Asked without a data buffer, the call gives the data size. It also overwrites nameLength
        // with the length of the name, so that must be set back to the buffer size before the
        // second call.
        LONG r = RegEnumValueW(key, i, name, &nameLength, NULL, &type, NULL, &size);
        if (r != ERROR_SUCCESS) break;
        std::vector<BYTE> bytes(size);
        nameLength = 512;
        if (RegEnumValueW(key, i, name, &nameLength, NULL, &type, bytes.data(), &size) !=
            ERROR_SUCCESS)
            break;
        bytes.resize(size);
        std::string line = nameLength ? Quote(Utf8(std::wstring(name, nameLength))) + "=" : "@=";
        // Only text that reads back unchanged is written in quotes. The characters A and B without
        // a terminator give "AB"; with one, the zero makes it hex(1):41,00,42,00,00,00, so the
        // terminator is not lost.
        bool plain = type == REG_SZ && size % 2 == 0;
        std::wstring text;
        for (DWORD k = 0; plain && k < size; k += 2) {
            WCHAR c = WCHAR(bytes[k] | (bytes[k + 1] << 8));
            if (c == 0 || c == L'\r' || c == L'\n') plain = false;
            text.push_back(c);
        }
        char item[16];
        if (plain) {
            line += Quote(Utf8(text));
        } else if (type == REG_DWORD && size == 4) {
            DWORD d = DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) |
                      (DWORD(bytes[3]) << 24);
            std::snprintf(item, sizeof item, "dword:%08lx", (unsigned long)d);
            line += item;
        } else {
            if (type == REG_BINARY) {
                line += "hex:";
            } else {
                std::snprintf(item, sizeof item, "hex(%lx):", (unsigned long)type);
                line += item;
            }
            for (DWORD k = 0; k < size; ++k) {
                std::snprintf(item, sizeof item, k + 1 < size ? "%02x," : "%02x", bytes[k]);
                line += item;
            }
        }
        out += line + "\n";
    }
    RegCloseKey(key);
    return true;
}

}  // namespace kbhost
