// RegText - export and import of the device registry as .reg text.
#include "registry/RegText.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "registry/RegistryStore.h"

namespace ce::registry {
namespace {

// Written as the first line of an export and demanded by Parse, which also takes REGEDIT4.
const char kHeader[] = "Windows Registry Editor Version 5.00";
// The value types that have a notation of their own in the text; others are written as hex(N):.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// ---- export ---------------------------------------------------------------------------

std::string Quote(const std::u16string& text) {
    // Escapes byte by byte. That is sound in UTF-8, where the bytes of a multi-byte character are
    // all 0x80 or above and cannot equal a backslash or a quote. ParseQuoted undoes exactly these
    // two escapes.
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
        // Bytes are stored low byte first. The casts to uint8_t keep a char above 0x7F from being
        // sign-extended into the other half.
        char16_t c = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        // A line break would split the line on import, and a zero would not fit a plain quoted
        // text. A REG_SZ stored with its terminator is therefore exported as hex(1):, which keeps
        // its bytes exact.
        if (c == 0 || c == u'\r' || c == u'\n') return false;
        text += c;
    }
    // Surrogates must come in proper pairs, since a lone one has no valid UTF-8 form and could not
    // be read back unchanged.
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
    // With the lead "@=hex:" (6 characters) the first line holds 23 bytes, and each full line
    // after it, indented by 2, holds 24.
    std::string out = lead;
    size_t column = lead.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", unsigned(uint8_t(bytes[i])));
        bool last = i + 1 == bytes.size();
        // The test on i keeps the first byte on the lead's line, however long the value name is.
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

// Picks the most readable form that loses nothing. A REG_SZ that is no plain text, or a dword that
// is not 4 bytes long, falls through to hex(N): with its own type, so import restores the same
// bytes.
std::string ValueLine(const Value& v) {
    // The unnamed value of a key is written as @, which Parse turns back into an empty name.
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
    // The type number is written in hexadecimal, as Parse reads it: type 16 becomes "hex(10):".
    std::snprintf(type, sizeof type, "hex(%x):", v.type);
    return HexLines(lead + type, v.bytes);
}

// Every key below the root in pre-order (children in name order), walked with a stack of
// its own so that no depth of the tree can exhaust the call stack. A key seen twice (only
// a damaged file can make keys loop) is passed over.
Status ExportTree(sqlite3* db, int64_t rootId, const std::string& rootPath, std::string& out) {
    struct Pending {
        int64_t id;
        std::string path;
        // Set for the starting key only, whose header line is left out when it has no values.
        bool isRoot;
    };
    std::vector<Pending> stack{{rootId, rootPath, true}};
    // Ids of the keys already written; a repeated id is skipped before its values or children are
    // read.
    std::unordered_set<int64_t> seen;
    std::vector<Value> values;
    std::vector<Key> children;
    while (!stack.empty()) {
        // Taken off the stack before the children are pushed, since a push may move the stack's
        // storage.
        Pending key = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(key.id).second) continue;
        if (Status st = Values(db, key.id, values); st != Status::Ok) return st;
        // A key below the root is written even when it has no values; otherwise empty keys would
        // be lost on import.
        if (!key.isRoot || !values.empty()) {
            out += "[" + key.path + "]\n";
            for (const Value& v : values) out += ValueLine(v) + "\n";
            out += "\n";
        }
        if (Status st = Children(db, key.id, children); st != Status::Ok) return st;
        // Pushed last to first, so that the first child is popped next and its whole subtree is
        // written before its sibling.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back({child->id, key.path + "\\" + ToUtf8(child->name), false});
    }
    return Status::Ok;
}

// ---- import ---------------------------------------------------------------------------

struct Operation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    int root = 0;                      // keys
    // The names below the root, outermost first; empty when the line names the root itself.
    std::vector<std::u16string> path;  // keys
    size_t keyOp = 0;                  // values: the index of their key's operation
    std::u16string name;
    uint32_t type = 0;
    std::string bytes;
};

// A line of the file without its line ending, with its number counted from 1 for error messages.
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
    // FF FE marks UTF-16 with the low byte first. Text without a mark is taken as UTF-8.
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
    // The <= yields a last, empty line for text that ends in a line break, and one empty line for
    // an empty file, so lines is not empty on success.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the verdict matters here. Because every line is checked, the later FromUtf8 calls
        // on pieces of it do not test their result.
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

// The result is the number given to RootId in Apply, so it must agree with the numbering that
// ExportRegText walks. An unknown name gives -1.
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
        // Both sides are folded, so the file's spelling need only match after FoldName.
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
            // A backslash that ends the line escapes nothing: the text is not closed.
            if (pos + 1 >= s.size()) {
                pos = s.size();
                break;
            }
            char e = s[pos + 1];
            // Only the two escapes that Quote writes are accepted; something like \n is an error
            // rather than a guess.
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

// Takes 1 to 8 digits, which is what fits 32 bits, so the shift loses nothing. Blanks and signs
// are refused.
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

// Appends to out, so the caller passes an empty string. An empty list is valid and gives a value
// of no bytes.
bool ParseHexBytes(const std::string& s, std::string& out, std::string& what) {
    std::string t = TrimRight(TrimLeft(s));
    if (t.empty()) return true;
    size_t pos = 0;
    while (true) {
        size_t comma = t.find(',', pos);
        std::string item = TrimRight(
            TrimLeft(t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        bool lastItem = comma == std::string::npos;
        // "01,02," is accepted, but a lone "," or "01,,02" is not, because there an empty item
        // stands before a comma.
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

// Low byte first and without a terminator, matching what PlainText accepts: "A" becomes 41 00.
std::string Utf16Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// Reads the header, then key and value lines, into ops. It stops at the first error with the line
// number in the message; ops may then be partly filled, and the caller must not apply it.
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
    // True while values may follow: after a created key, but not before the first key or after a
    // deleted one.
    bool inKey = false;
    // An index rather than a pointer, because ops may move its elements as it grows.
    size_t keyOp = 0;
    for (; i < lines.size(); ++i) {
        const int number = lines[i].number;
        std::string s = TrimLeft(lines[i].text);
        if (s.empty() || s[0] == ';') continue;
        if (s[0] == '[') {
            // The last ']' closes the line, so a key name may itself contain one: [HKCU\a]b] names
            // the key "a]b".
            size_t close = s.rfind(']');
            if (close == std::string::npos || !OnlyTrailer(s, close + 1)) {
                error = At(number, "a key line without its closing ']'");
                return false;
            }
            bool remove = s.size() > 1 && s[1] == '-';
            // Skips "[" or "[-", so [-HKCU\Demo] leaves the path HKCU\Demo and parts HKCU and
            // Demo.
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
                // Catches a doubled backslash as well as one at the end of the path.
                if (parts[k].empty()) {
                    error = At(number, "an empty key name in the path");
                    return false;
                }
                std::u16string name;
                FromUtf8(parts[k], name);
                op.path.push_back(name);
            }
            // Checked here, so a path that is too deep is reported with its line and before
            // anything is written.
            if (op.path.size() > MaxKeyDepth) {
                error =
                    At(number, "a key " + std::to_string(op.path.size()) +
                                   " levels deep (at most " + std::to_string(MaxKeyDepth) + ")");
                return false;
            }
            // Apply relies on this: for a deletion with an empty path it would hand the root's own
            // id to DeleteKeyTree.
            if (remove && op.path.empty()) {
                error = At(number, "a root key cannot be deleted");
                return false;
            }
            // Taken before the push, so it is the position that the new operation gets.
            keyOp = ops.size();
            ops.push_back(std::move(op));
            inKey = !remove;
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
        Operation op;
        op.keyOp = keyOp;
        size_t pos = 0;
        std::string what;
        // For @ the name stays empty, which stands for the key's unnamed value.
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
            // After the '-' of a deletion only blanks or a comment may follow, so "=-1" is an
            // error.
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
            // Digits cannot contain a semicolon, so the first one starts a comment. Blanks before
            // it are trimmed, but a blank right after "dword:" is an error.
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
            // Low byte first, as ValueLine reads it: dword:12345678 is stored as 78 56 34 12.
            op.bytes = std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                                   char(v >> 24)};
        } else if (data.compare(0, 3, "hex") == 0) {
            size_t colon = data.find(':');
            std::string form = data.substr(0, colon == std::string::npos ? data.size() : colon);
            uint32_t type = kRegBinary;
            if (form != "hex") {
                // The shortest valid form is 6 characters, as in "hex(7)", where the digits are
                // the size - 5 characters from position 4. "hex()" is refused.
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
            // Continued lines: a backslash at the end joins the next line. Each line's piece
            // is cut and checked alone, so a long value costs in proportion to its length.
            std::string list;
            std::string piece = data.substr(colon + 1);
            int at = number;
            while (true) {
                // The comment is cut first, then the blanks, so a backslash followed by a comment
                // still continues the value.
                size_t semicolon = piece.find(';');
                if (semicolon != std::string::npos) piece.resize(semicolon);
                while (!piece.empty() && IsBlank(piece.back())) piece.pop_back();
                bool continued = !piece.empty() && piece.back() == '\\';
                if (continued) piece.pop_back();
                list += piece;
                if (!continued) break;
                if (i + 1 >= lines.size()) {
                    error = At(at, "the file ends inside a continued value");
                    return false;
                }
                // Advances the outer loop's own index, so that continuation lines are not read
                // again as lines of their own.
                ++i;
                at = lines[i].number;
                const std::string& next = lines[i].text;
                size_t lead = 0;
                while (lead < next.size() && IsBlank(next[lead])) ++lead;
                piece.assign(next, lead, std::string::npos);
            }
            std::string bytes;
            if (!ParseHexBytes(list, bytes, what)) {
                // Bytes are checked after joining, so a bad one is reported at the value's last
                // line, wherever it stands.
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
        ops.push_back(std::move(op));
    }
    return true;
}

// Runs all operations in one transaction. Each early return leaves before Commit, so a failure
// part way does not commit the steps already done.
Status Apply(sqlite3* db, const std::vector<Operation>& ops) {
    Transaction t(db);
    if (!t.Begun()) return t.BeginStatus();
    // One slot per operation; only key operations fill theirs. A value's keyOp lies before the
    // value itself, so its slot is filled by the time it is read.
    std::vector<int64_t> keyIds(ops.size(), 0);
    for (size_t n = 0; n < ops.size(); ++n) {
        const Operation& op = ops[n];
        Status st = Status::Ok;
        if (op.kind == Operation::SetValue) {
            st = SetValue(db, keyIds[op.keyOp], op.name, op.type, op.bytes);
        } else if (op.kind == Operation::DeleteValue) {
            st = DeleteValue(db, keyIds[op.keyOp], op.name);
            // Deleting what is not there counts as done, so the same file can be imported again.
            if (st == Status::NotFound) st = Status::Ok;
        } else {
            int64_t id = RootId(db, op.root);
            if (id == 0) return Status::Failed;
            // Goes down one name at a time, each id found becoming the parent for the next. An
            // empty path leaves the root's id, so values can be set on the root itself.
            for (const std::u16string& part : op.path) {
                st = op.kind == Operation::DeleteKey ? FindChild(db, id, part, id)
                                                     : CreateChild(db, id, part, id, nullptr);
                // When deleting, a missing part ends the walk with NotFound; the id then belongs
                // to a parent, which must not be deleted.
                if (st != Status::Ok) break;
            }
            if (op.kind == Operation::DeleteKey) {
                if (st == Status::Ok) st = DeleteKeyTree(db, id);
                if (st == Status::NotFound) st = Status::Ok;  // nothing to delete
            }
            keyIds[n] = id;
        }
        if (st != Status::Ok) return st;
    }
    return t.Commit() ? Status::Ok : Status::Failed;
}

// Puts the status into words that ImportRegText sets in brackets inside its own message.
std::string Problem(Status st) {
    switch (st) {
        case Status::Busy: return "another program is writing to it";
        case Status::ReadOnly: return "it may only be read";
        default: return "it failed";
    }
}

}  // namespace

bool ExportRegText(std::string& text, std::string& error) {
    text = std::string(kHeader) + "\n\n";
    sqlite3* db = Connection(&error);
    if (!db) return false;
    // One snapshot for the whole walk: a write meanwhile is either all in or all out.
    ReadSnapshot snapshot(db);
    for (int root = 0; root < RootCount(); ++root) {
        int64_t id = RootId(db, root);
        // An id of 0 means that the root could not be found, which is treated as a read error and
        // not as an empty root.
        Status st = id == 0 ? Status::Failed : ExportTree(db, id, RootName(root), text);
        if (st != Status::Ok) {
            error = "the device registry " + DatabasePath() + " cannot be read";
            // Drops the part already written, so that half an export cannot be mistaken for a
            // whole one.
            text.clear();
            return false;
        }
    }
    return true;
}

// For callers that need no reason: a failure gives an empty text, while a successful export has at
// least the header.
std::string ExportRegText() {
    std::string text, error;
    return ExportRegText(text, error) ? text : std::string();
}

bool ImportRegText(const std::string& bytes, std::string& error) {
    error.clear();
    std::vector<Line> lines;
    std::vector<Operation> ops;
    // The whole file is read and checked before the database is opened, so a mistake on its last
    // line changes nothing.
    if (!SplitLines(bytes, lines, error) || !Parse(lines, ops, error)) return false;
    sqlite3* db = Connection(&error);
    if (!db) return false;
    if (Status st = Apply(db, ops); st != Status::Ok) {
        error =
            "the device registry could not be written (" + Problem(st) + "); nothing was changed";
        return false;
    }
    // The imported values go into the database file itself, not only its journal.
    Checkpoint();
    return true;
}

}  // namespace ce::registry
