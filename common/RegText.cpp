// RegText - see RegText.h.
//
// Sections: writing a value line; reading: lines, small readers, the key line, the value
// line and its data, the whole text.
#include "common/RegText.h"

#include <cstdio>

#include "common/Utf8.h"

namespace kb::reg {
namespace {

// ---- Writing --------------------------------------------------------------------------

std::string Quote(const std::u16string& text) {
    std::string out = "\"";
    for (char c : Utf8FromUtf16(text)) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The characters of a REG_SZ when its bytes are exactly such a text (see the header).
bool PlainText(const std::string& bytes, std::u16string& text) {
    if (bytes.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char16_t c = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        if (c == 0 || c == u'\r' || c == u'\n') return false;
        text += c;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::string HexLines(const std::string& lead, const std::string& bytes, bool wrap) {
    std::string out = lead;
    size_t column = lead.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", unsigned(uint8_t(bytes[i])));
        bool last = i + 1 == bytes.size();
        if (wrap && column + 3 > 76 && i > 0) {
            out += "\\\n  ";
            column = 2;
        }
        out += item;
        column += 2;
        if (!last) {
            out += ',';
            column += 1;
        }
    }
    return out;
}

// ---- Reading: lines -------------------------------------------------------------------

struct Line {
    int number;
    std::string text;
};

std::string At(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// The text as UTF-8 lines; false (with error) for a broken encoding.
bool SplitLines(const std::string& bytes, std::vector<Line>& lines, std::string& error) {
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0) {
            error = At(1, "UTF-16 text with an odd number of bytes");
            return false;
        }
        std::u16string wide;
        for (size_t i = 2; i < bytes.size(); i += 2)
            wide += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        text = Utf8FromUtf16(wide);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    int number = 1;
    size_t start = 0;
    std::u16string check;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!Utf16FromUtf8Strict(line, check)) {
            error = At(number, "text that is not valid UTF-8");
            return false;
        }
        lines.push_back({number, line});
        ++number;
        start = end + 1;
    }
    return true;
}

// ---- Reading: small readers -----------------------------------------------------------

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string TrimRight(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

// Nothing but blanks or a comment from pos on.
bool OnlyTrailer(const std::string& s, size_t pos) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    return pos == s.size() || s[pos] == ';';
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Root names are matched without regard to case.
int RootIndex(const std::string& name) {
    static const struct {
        const char* name;
        int root;
    } kRoots[] = {{"HKEY_CLASSES_ROOT", ClassesRoot},
                  {"HKCR", ClassesRoot},
                  {"HKEY_CURRENT_USER", CurrentUser},
                  {"HKCU", CurrentUser},
                  {"HKEY_LOCAL_MACHINE", LocalMachine},
                  {"HKLM", LocalMachine},
                  {"HKEY_USERS", Users},
                  {"HKU", Users}};
    for (const auto& r : kRoots) {
        std::string candidate = r.name;
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < name.size(); ++i)
            same = AsciiLower(name[i]) == AsciiLower(candidate[i]);
        if (same) return r.root;
    }
    return -1;
}

// A quoted text from s[pos] (the opening quote); pos ends after the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::u16string& out, std::string& what) {
    std::string utf8;
    ++pos;
    while (pos < s.size() && s[pos] != '"') {
        if (s[pos] == '\\') {
            // A backslash that ends the line escapes nothing: the text is not closed.
            if (pos + 1 >= s.size()) {
                pos = s.size();
                break;
            }
            char e = s[pos + 1];
            if (e != '\\' && e != '"') {
                what = std::string("unknown escape \\") + e;
                return false;
            }
            utf8 += e;
            pos += 2;
        } else {
            utf8 += s[pos++];
        }
    }
    if (pos >= s.size()) {
        what = "a quoted text without its closing quote";
        return false;
    }
    ++pos;
    out = Utf16FromUtf8(utf8);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexNumber(const std::string& s, uint32_t& out) {
    if (s.empty() || s.size() > 8) return false;
    out = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        out = (out << 4) | uint32_t(d);
    }
    return true;
}

bool ParseHexBytes(const std::string& s, std::string& out, std::string& what) {
    std::string t = TrimRight(TrimLeft(s));
    if (t.empty()) return true;
    size_t pos = 0;
    while (true) {
        size_t comma = t.find(',', pos);
        std::string item = TrimRight(
            TrimLeft(t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        bool lastItem = comma == std::string::npos;
        if (item.empty() && lastItem && pos > 0) break;  // a trailing comma
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
            what = "\"" + item + "\" is not a hex byte";
            return false;
        }
        out += char(HexDigit(item[0]) * 16 + HexDigit(item[1]));
        if (lastItem) break;
        pos = comma + 1;
    }
    return true;
}

std::string Utf16Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// ---- Reading: the key line ------------------------------------------------------------

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('\\', start);
        parts.push_back(
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// `[KEY]` or `[-KEY]` (s starts with the bracket) into op.
bool ParseKeyLine(const std::string& s, size_t maxKeyDepth, Operation& op, std::string& what) {
    size_t close = s.rfind(']');
    if (close == std::string::npos || !OnlyTrailer(s, close + 1)) {
        what = "a key line without its closing ']'";
        return false;
    }
    const bool remove = s.size() > 1 && s[1] == '-';
    const size_t from = remove ? 2 : 1;
    std::vector<std::string> parts = SplitPath(s.substr(from, close - from));
    op.kind = remove ? Operation::DeleteKey : Operation::CreateKey;
    op.root = RootIndex(parts[0]);
    if (op.root < 0) {
        what = "\"" + parts[0] + "\" is not a root key";
        return false;
    }
    for (size_t k = 1; k < parts.size(); ++k) {
        if (parts[k].empty()) {
            what = "an empty key name in the path";
            return false;
        }
        op.path.push_back(Utf16FromUtf8(parts[k]));
    }
    if (op.path.size() > maxKeyDepth) {
        what = "a key " + std::to_string(op.path.size()) + " levels deep (at most " +
               std::to_string(maxKeyDepth) + ")";
        return false;
    }
    if (remove && op.path.empty()) {
        what = "a root key cannot be deleted";
        return false;
    }
    return true;
}

// ---- Reading: the value line and its data ---------------------------------------------

// The lines of a text and the one being read; a continued hex value moves it on.
struct Cursor {
    const std::vector<Line>& lines;
    size_t i;
};

bool ParseTextData(const std::string& data, Operation& op, std::string& what) {
    size_t p = 0;
    std::u16string text;
    if (!ParseQuoted(data, p, text, what)) return false;
    if (!OnlyTrailer(data, p)) {
        what = "text after the closing quote";
        return false;
    }
    op.kind = Operation::SetValue;
    op.type = kRegSz;
    op.bytes = Utf16Bytes(text);
    return true;
}

bool ParseDwordData(const std::string& data, Operation& op, std::string& what) {
    std::string digits = data.substr(6);
    size_t semicolon = digits.find(';');
    if (semicolon != std::string::npos) digits = digits.substr(0, semicolon);
    digits = TrimRight(digits);
    uint32_t v;
    if (!ParseHexNumber(digits, v)) {
        what = "\"" + digits + "\" is not a dword of 1 to 8 hex digits";
        return false;
    }
    op.kind = Operation::SetValue;
    op.type = kRegDword;
    op.bytes =
        std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return true;
}

// hex: and hex(N): with the lines that continue them. Each line's piece is cut and checked
// alone, so a long value costs in proportion to its length. at ends as the number of the
// line the error names.
bool ParseHexData(const std::string& data, Cursor& cursor, Operation& op, int& at,
                  std::string& what) {
    size_t colon = data.find(':');
    std::string form = data.substr(0, colon == std::string::npos ? data.size() : colon);
    uint32_t type = kRegBinary;
    if (form != "hex") {
        if (form.size() < 6 || form.compare(0, 4, "hex(") != 0 || form.back() != ')' ||
            !ParseHexNumber(form.substr(4, form.size() - 5), type)) {
            what = "\"" + form + "\" is not hex: or hex(N):";
            return false;
        }
    }
    if (colon == std::string::npos) {
        what = "':' expected after " + form;
        return false;
    }
    std::string list;
    std::string piece = data.substr(colon + 1);
    while (true) {
        size_t semicolon = piece.find(';');
        if (semicolon != std::string::npos) piece.resize(semicolon);
        while (!piece.empty() && IsBlank(piece.back())) piece.pop_back();
        bool continued = !piece.empty() && piece.back() == '\\';
        if (continued) piece.pop_back();
        list += piece;
        if (!continued) break;
        if (cursor.i + 1 >= cursor.lines.size()) {
            what = "the file ends inside a continued value";
            return false;
        }
        ++cursor.i;
        at = cursor.lines[cursor.i].number;
        const std::string& next = cursor.lines[cursor.i].text;
        size_t lead = 0;
        while (lead < next.size() && IsBlank(next[lead])) ++lead;
        piece.assign(next, lead, std::string::npos);
    }
    op.kind = Operation::SetValue;
    op.type = type;
    return ParseHexBytes(list, op.bytes, what);
}

// `"name"=DATA` or `@=DATA` (s, the line without its leading blanks) into op; at is the
// number of the line an error names.
bool ParseValueLine(const std::string& s, Cursor& cursor, Operation& op, int& at,
                    std::string& what) {
    size_t pos = 0;
    if (s[0] == '@')
        pos = 1;
    else if (!ParseQuoted(s, pos, op.name, what))
        return false;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (pos >= s.size() || s[pos] != '=') {
        what = "'=' expected after the value name";
        return false;
    }
    ++pos;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    const std::string data = s.substr(pos);
    if (!data.empty() && data[0] == '-') {
        if (!OnlyTrailer(data, 1)) {
            what = "text after '-'";
            return false;
        }
        op.kind = Operation::DeleteValue;
        return true;
    }
    if (!data.empty() && data[0] == '"') return ParseTextData(data, op, what);
    if (data.compare(0, 6, "dword:") == 0) return ParseDwordData(data, op, what);
    if (data.compare(0, 3, "hex") == 0) return ParseHexData(data, cursor, op, at, what);
    what = "a value that is neither \"text\", dword:, hex:, hex(N): nor -";
    return false;
}

// ---- Reading: the whole text ----------------------------------------------------------

// Passes blank lines and the header; false when the header is not the first line.
bool SkipHeader(const std::vector<Line>& lines, size_t& i, std::string& error) {
    while (i < lines.size() && TrimLeft(lines[i].text).empty()) ++i;
    const std::string first =
        i == lines.size() ? std::string() : TrimRight(TrimLeft(lines[i].text));
    if (i == lines.size() || (first != kHeader && first != "REGEDIT4")) {
        error = At(i == lines.size() ? 1 : lines[i].number,
                   std::string("the file does not begin with \"") + kHeader + "\"");
        return false;
    }
    ++i;
    return true;
}

bool Parse(const std::vector<Line>& lines, size_t maxKeyDepth, std::vector<Operation>& ops,
           std::string& error) {
    Cursor cursor{lines, 0};
    if (!SkipHeader(lines, cursor.i, error)) return false;
    bool inKey = false;
    size_t keyOp = 0;
    for (; cursor.i < lines.size(); ++cursor.i) {
        int at = lines[cursor.i].number;
        const std::string s = TrimLeft(lines[cursor.i].text);
        if (s.empty() || s[0] == ';') continue;
        Operation op;
        std::string what;
        if (s[0] == '[') {
            if (!ParseKeyLine(s, maxKeyDepth, op, what)) {
                error = At(at, what);
                return false;
            }
            inKey = op.kind == Operation::CreateKey;
            keyOp = ops.size();
            ops.push_back(std::move(op));
            continue;
        }
        if (s[0] != '"' && s[0] != '@') {
            error = At(at, "a line that is neither a key, a value nor a comment");
            return false;
        }
        if (!inKey) {
            error = At(at, "a value outside a key");
            return false;
        }
        op.keyOp = keyOp;
        if (!ParseValueLine(s, cursor, op, at, what)) {
            error = At(at, what);
            return false;
        }
        ops.push_back(std::move(op));
    }
    return true;
}

}  // namespace

bool ParseRegText(const std::string& bytes, size_t maxKeyDepth, std::vector<Operation>& ops,
                  std::string& error) {
    ops.clear();
    std::vector<Line> lines;
    if (!SplitLines(bytes, lines, error) || !Parse(lines, maxKeyDepth, ops, error)) {
        ops.clear();
        return false;
    }
    return true;
}

std::string ValueLine(const std::u16string& name, uint32_t type, const std::string& bytes,
                      bool wrap) {
    std::string lead = name.empty() ? "@=" : Quote(name) + "=";
    std::u16string text;
    if (type == kRegSz && PlainText(bytes, text)) return lead + Quote(text);
    if (type == kRegDword && bytes.size() == 4) {
        uint32_t d = uint32_t(uint8_t(bytes[0])) | (uint32_t(uint8_t(bytes[1])) << 8) |
                     (uint32_t(uint8_t(bytes[2])) << 16) | (uint32_t(uint8_t(bytes[3])) << 24);
        char number[16];
        std::snprintf(number, sizeof number, "%08x", d);
        return lead + "dword:" + number;
    }
    if (type == kRegBinary) return HexLines(lead + "hex:", bytes, wrap);
    char form[24];
    std::snprintf(form, sizeof form, "hex(%x):", unsigned(type));
    return HexLines(lead + form, bytes, wrap);
}

}  // namespace kb::reg
