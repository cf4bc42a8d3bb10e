// RegText - export and import of the device registry as .reg text.
#include "registry/RegText.h"

#include <cstdio>
#include <vector>

#include "registry/RegistryStore.h"

namespace ce::registry {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// ---- export ---------------------------------------------------------------------------

std::string Quote(const std::u16string& text) {
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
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

// hex bytes after prefix, continued with a backslash before the line would pass 76
// characters, as the desktop editor lays them out.
std::string HexLines(const std::string& lead, const std::string& bytes) {
    std::string out = lead;
    size_t column = lead.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", unsigned(uint8_t(bytes[i])));
        bool last = i + 1 == bytes.size();
        if (column + 3 > 76 && i > 0) {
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

std::string ValueLine(const Value& v) {
    std::string lead = v.name.empty() ? "@=" : Quote(v.name) + "=";
    std::u16string text;
    if (v.type == kRegSz && PlainText(v.bytes, text)) return lead + Quote(text);
    if (v.type == kRegDword && v.bytes.size() == 4) {
        uint32_t d = uint32_t(uint8_t(v.bytes[0])) | (uint32_t(uint8_t(v.bytes[1])) << 8) |
                     (uint32_t(uint8_t(v.bytes[2])) << 16) | (uint32_t(uint8_t(v.bytes[3])) << 24);
        char number[16];
        std::snprintf(number, sizeof number, "%08x", d);
        return lead + "dword:" + number;
    }
    if (v.type == kRegBinary) return HexLines(lead + "hex:", v.bytes);
    char type[24];
    std::snprintf(type, sizeof type, "hex(%x):", v.type);
    return HexLines(lead + type, v.bytes);
}

void ExportKey(sqlite3* db, int64_t id, const std::string& path, bool isRoot, std::string& out) {
    std::vector<Value> values = Values(db, id);
    if (!isRoot || !values.empty()) {
        out += "[" + path + "]\n";
        for (const Value& v : values) out += ValueLine(v) + "\n";
        out += "\n";
    }
    for (const Key& child : Children(db, id))
        ExportKey(db, child.id, path + "\\" + ToUtf8(child.name), false, out);
}

// ---- import ---------------------------------------------------------------------------

struct Operation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    int root = 0;
    std::vector<std::u16string> path;
    std::u16string name;
    uint32_t type = 0;
    std::string bytes;
};

struct Line {
    int number;
    std::string text;
};

std::string At(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// The file's text as UTF-8 lines; false (with error) for a broken encoding.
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
        text = ToUtf8(wide);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    int number = 1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::u16string check;
        if (!FromUtf8(line, check)) {
            error = At(number, "text that is not valid UTF-8");
            return false;
        }
        lines.push_back({number, line});
        ++number;
        start = end + 1;
    }
    return true;
}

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

int RootIndex(const std::string& name) {
    static const struct {
        const char* name;
        int root;
    } kRoots[] = {{"HKEY_CLASSES_ROOT", 0},  {"HKCR", 0}, {"HKEY_CURRENT_USER", 1}, {"HKCU", 1},
                  {"HKEY_LOCAL_MACHINE", 2}, {"HKLM", 2}, {"HKEY_USERS", 3},        {"HKU", 3}};
    std::u16string wide;
    FromUtf8(name, wide);
    for (const auto& r : kRoots) {
        std::u16string candidate;
        FromUtf8(r.name, candidate);
        if (FoldName(candidate) == FoldName(wide)) return r.root;
    }
    return -1;
}

// A quoted text from s[pos] (the opening quote); pos ends after the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::u16string& out, std::string& what) {
    std::string utf8;
    ++pos;
    while (pos < s.size() && s[pos] != '"') {
        if (s[pos] == '\\') {
            if (pos + 1 >= s.size()) break;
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
    FromUtf8(utf8, out);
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

bool Parse(const std::vector<Line>& lines, std::vector<Operation>& ops, std::string& error) {
    size_t i = 0;
    while (i < lines.size() && TrimLeft(lines[i].text).empty()) ++i;
    if (i == lines.size() || (TrimRight(TrimLeft(lines[i].text)) != kHeader &&
                              TrimRight(TrimLeft(lines[i].text)) != "REGEDIT4")) {
        error = At(i == lines.size() ? 1 : lines[i].number,
                   std::string("the file does not begin with \"") + kHeader + "\"");
        return false;
    }
    ++i;
    bool inKey = false;
    Operation key;
    for (; i < lines.size(); ++i) {
        const int number = lines[i].number;
        std::string s = TrimLeft(lines[i].text);
        if (s.empty() || s[0] == ';') continue;
        if (s[0] == '[') {
            size_t close = s.rfind(']');
            if (close == std::string::npos || !OnlyTrailer(s, close + 1)) {
                error = At(number, "a key line without its closing ']'");
                return false;
            }
            bool remove = s.size() > 1 && s[1] == '-';
            std::string path = s.substr(remove ? 2 : 1, close - (remove ? 2 : 1));
            std::vector<std::string> parts;
            size_t start = 0;
            while (true) {
                size_t slash = path.find('\\', start);
                parts.push_back(path.substr(
                    start, slash == std::string::npos ? std::string::npos : slash - start));
                if (slash == std::string::npos) break;
                start = slash + 1;
            }
            int root = RootIndex(parts[0]);
            if (root < 0) {
                error = At(number, "\"" + parts[0] + "\" is not a root key");
                return false;
            }
            Operation op;
            op.kind = remove ? Operation::DeleteKey : Operation::CreateKey;
            op.root = root;
            for (size_t k = 1; k < parts.size(); ++k) {
                if (parts[k].empty()) {
                    error = At(number, "an empty key name in the path");
                    return false;
                }
                std::u16string name;
                FromUtf8(parts[k], name);
                op.path.push_back(name);
            }
            if (remove && op.path.empty()) {
                error = At(number, "a root key cannot be deleted");
                return false;
            }
            ops.push_back(op);
            inKey = !remove;
            key = op;
            continue;
        }
        if (s[0] != '"' && s[0] != '@') {
            error = At(number, "a line that is neither a key, a value nor a comment");
            return false;
        }
        if (!inKey) {
            error = At(number, "a value outside a key");
            return false;
        }
        Operation op = key;
        size_t pos = 0;
        std::string what;
        if (s[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(s, pos, op.name, what)) {
            error = At(number, what);
            return false;
        }
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size() || s[pos] != '=') {
            error = At(number, "'=' expected after the value name");
            return false;
        }
        ++pos;
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        std::string data = s.substr(pos);
        if (!data.empty() && data[0] == '-') {
            if (!OnlyTrailer(data, 1)) {
                error = At(number, "text after '-'");
                return false;
            }
            op.kind = Operation::DeleteValue;
        } else if (!data.empty() && data[0] == '"') {
            size_t p = 0;
            std::u16string text;
            if (!ParseQuoted(data, p, text, what)) {
                error = At(number, what);
                return false;
            }
            if (!OnlyTrailer(data, p)) {
                error = At(number, "text after the closing quote");
                return false;
            }
            op.kind = Operation::SetValue;
            op.type = kRegSz;
            op.bytes = Utf16Bytes(text);
        } else if (data.compare(0, 6, "dword:") == 0) {
            std::string digits = data.substr(6);
            size_t semicolon = digits.find(';');
            if (semicolon != std::string::npos) digits = digits.substr(0, semicolon);
            digits = TrimRight(digits);
            uint32_t v;
            if (!ParseHexNumber(digits, v)) {
                error = At(number, "\"" + digits + "\" is not a dword of 1 to 8 hex digits");
                return false;
            }
            op.kind = Operation::SetValue;
            op.type = kRegDword;
            op.bytes = std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                                   char(v >> 24)};
        } else if (data.compare(0, 3, "hex") == 0) {
            size_t colon = data.find(':');
            std::string form = data.substr(0, colon == std::string::npos ? data.size() : colon);
            uint32_t type = kRegBinary;
            if (form != "hex") {
                if (form.size() < 6 || form.compare(0, 4, "hex(") != 0 || form.back() != ')' ||
                    !ParseHexNumber(form.substr(4, form.size() - 5), type)) {
                    error = At(number, "\"" + form + "\" is not hex: or hex(N):");
                    return false;
                }
            }
            if (colon == std::string::npos) {
                error = At(number, "':' expected after " + form);
                return false;
            }
            std::string list = data.substr(colon + 1);
            int at = number;
            // Continued lines: a backslash at the end joins the next line.
            while (true) {
                size_t semicolon = list.find(';');
                if (semicolon != std::string::npos) list = list.substr(0, semicolon);
                list = TrimRight(list);
                if (list.empty() || list.back() != '\\') break;
                list.pop_back();
                if (i + 1 >= lines.size()) {
                    error = At(at, "the file ends inside a continued value");
                    return false;
                }
                ++i;
                at = lines[i].number;
                list += TrimLeft(lines[i].text);
            }
            std::string bytes;
            if (!ParseHexBytes(list, bytes, what)) {
                error = At(at, what);
                return false;
            }
            op.kind = Operation::SetValue;
            op.type = type;
            op.bytes = bytes;
        } else {
            error = At(number, "a value that is neither \"text\", dword:, hex:, hex(N): nor -");
            return false;
        }
        ops.push_back(op);
    }
    return true;
}

bool Apply(sqlite3* db, const std::vector<Operation>& ops) {
    Transaction t(db);
    if (!t.Begun()) return false;
    for (const Operation& op : ops) {
        int64_t id = RootId(db, op.root);
        if (id == 0) return false;
        if (op.kind == Operation::DeleteKey) {
            for (const std::u16string& part : op.path) {
                id = FindChild(db, id, part);
                if (id == 0) break;
            }
            if (id != 0) DeleteKeyTree(db, id);
            continue;
        }
        for (const std::u16string& part : op.path) {
            id = CreateChild(db, id, part, nullptr);
            if (id == 0) return false;
        }
        if (op.kind == Operation::SetValue && !SetValue(db, id, op.name, op.type, op.bytes))
            return false;
        if (op.kind == Operation::DeleteValue) DeleteValue(db, id, op.name);
    }
    return t.Commit();
}

}  // namespace

std::string ExportRegText() {
    std::string out = std::string(kHeader) + "\n\n";
    sqlite3* db = Connection();
    if (!db) return out;
    for (int root = 0; root < RootCount(); ++root) {
        int64_t id = RootId(db, root);
        if (id != 0) ExportKey(db, id, RootName(root), true, out);
    }
    return out;
}

bool ImportRegText(const std::string& bytes, std::string& error) {
    error.clear();
    std::vector<Line> lines;
    std::vector<Operation> ops;
    if (!SplitLines(bytes, lines, error) || !Parse(lines, ops, error)) return false;
    sqlite3* db = Connection();
    if (!db) {
        error = "the device registry cannot be opened";
        return false;
    }
    if (!Apply(db, ops)) {
        error = "the device registry could not be written; nothing was changed";
        return false;
    }
    return true;
}

}  // namespace ce::registry
