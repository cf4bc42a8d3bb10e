// RcCompiler - see RcCompiler.h. A hand-written lexer and a recursive-descent parser.
#include "RcCompiler.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "windows.h"

namespace kb::rc {
namespace {

// Turns a resource script into resource data in one pass. CompileRc builds a Parser, whose Lexer
// hands it one token at a time; the parser decides on the current token and then asks for the
// next. Directives never reach the parser: the lexer handles them in place, so a code page or a
// defined number counts from that point of the script on. Menus are gathered as a tree before they
// are written, because an item's flags depend on whether it ends its level. Parsing steps return
// an optional Failure, and the first one stops the compilation.
enum class CodePage { None, Utf8, Cp1251 };

// `{` and BEGIN both become Begin, and `}` and END both become EndBlock, so the parser does not
// care which form a script uses.
enum class Tok { End, Number, String, Ident, Comma, Begin, EndBlock, Pipe };

// Which fields hold something depends on `kind`: a string fills `text` and `utf16`, an identifier
// `text` and `upper`, a number `number`. Next() resets the whole token first, so nothing is left
// over from the one before.
struct Token {
    Tok kind = Tok::End;
    int line = 0;
    std::string text;  // identifier (upper-cased copy in `upper`) or raw string bytes
    std::string upper;
    uint32_t number = 0;
    bool isLong = false;   // number with L suffix
    bool wide = false;     // L"..." string
    std::u16string utf16;  // the string decoded through the code page
    CodePage codePage = CodePage::None;
};

// Travels in a std::optional where an empty value means success. It carries no file name;
// CompileRc puts that in front.
struct Failure {
    int line;
    std::string message;
};

// Decodes a string's bytes through the layer's strict conversion; false when a byte
// sequence has no character in the code page.
bool Decode(UINT codePage, const std::string& bytes, std::u16string& out) {
    out.clear();
    // An empty string is handled here because MultiByteToWideChar treats a length of 0 as an
    // error, which would look like a bad byte sequence.
    if (bytes.empty()) return true;
    // The first call only measures: it returns the number of UTF-16 units needed. The second call
    // must then fill exactly that many.
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                      int(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(size_t(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                               reinterpret_cast<WCHAR*>(out.data()), n) == n;
}

// Keeps a reference to the script, not a copy, so the string passed in must outlive the lexer.
class Lexer {
public:
    Lexer(const std::string& text) : text_(text) {
        if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
            codePage_ = CodePage::Utf8;
        }
    }

    // Puts the next token into `tok`. At the end of the text it gives an End token, and does so
    // again on each further call.
    std::optional<Failure> Next(Token& tok) {
        for (;;) {
            SkipSpaceAndComments();
            if (pos_ >= text_.size()) {
                tok = Token{};
                tok.line = line_;
                return std::nullopt;
            }
            // A directive yields no token, so the loop goes round again until it meets a real
            // token or the end. A `#` further along a line is not a directive and ends up as an
            // unexpected character.
            if (text_[pos_] == '#' && AtLineStart()) {
                if (auto f = Directive()) return f;
                continue;
            }
            break;
        }
        tok = Token{};
        tok.line = line_;
        char c = text_[pos_];
        if (c == ',') {
            ++pos_;
            tok.kind = Tok::Comma;
            return std::nullopt;
        }
        if (c == '{') {
            ++pos_;
            tok.kind = Tok::Begin;
            return std::nullopt;
        }
        if (c == '}') {
            ++pos_;
            tok.kind = Tok::EndBlock;
            return std::nullopt;
        }
        if (c == '|') {
            ++pos_;
            tok.kind = Tok::Pipe;
            return std::nullopt;
        }
        // The prefix counts as part of a string only when the quote follows at once; otherwise the
        // L starts an ordinary identifier.
        if (c == '"' ||
            ((c == 'L' || c == 'l') && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"')) {
            tok.wide = c != '"';
            if (tok.wide) ++pos_;
            return String(tok);
        }
        // A minus sign is accepted only directly before a digit; there are no expressions in this
        // syntax.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < text_.size() &&
             std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            return Number(tok);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
                ++pos_;
            }
            tok.kind = Tok::Ident;
            tok.text = text_.substr(start, pos_ - start);
            tok.upper = tok.text;
            // Keywords are compared through `upper`, so they work in any letter case, while `text`
            // keeps the spelling for messages.
            for (char& ch : tok.upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            if (tok.upper == "BEGIN") tok.kind = Tok::Begin;
            if (tok.upper == "END") tok.kind = Tok::EndBlock;
            // Defined names are looked up by their exact spelling, unlike keywords. A match turns
            // the identifier into a number here, so the parser never sees the name. This comes
            // after the BEGIN and END checks, so a define wins over them.
            auto def = defines_.find(tok.text);
            if (def != defines_.end()) {
                tok.kind = Tok::Number;
                tok.number = def->second;
            }
            return std::nullopt;
        }
        // Control characters and bytes outside ASCII are shown by their value, since printing them
        // raw could garble the message.
        std::string shown =
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
                ? "a byte " + std::to_string(static_cast<unsigned char>(c))
                : std::string("'") + c + "'";
        return Failure{line_, "unexpected " + shown};
    }

private:
    // Looks back from `pos_` over blanks and tabs only, so an indented directive is allowed but
    // one that follows a comment on the same line is not.
    bool AtLineStart() const {
        for (size_t p = pos_; p > 0; --p) {
            char b = text_[p - 1];
            if (b == '\n') return true;
            if (b != ' ' && b != '\t') return false;
        }
        return true;
    }

    void SkipSpaceAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                pos_ += 2;
                while (pos_ < text_.size() &&
                       !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
                    // Lines inside a block comment must be counted too, or the line numbers of
                    // later messages would be too small.
                    if (text_[pos_] == '\n') ++line_;
                    ++pos_;
                }
                pos_ = pos_ < text_.size() ? pos_ + 2 : pos_;
            } else {
                break;
            }
        }
    }

    // Handles one directive line, with `pos_` on the `#`.
    std::optional<Failure> Directive() {
        size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) end = text_.size();
        std::string line = text_.substr(pos_ + 1, end - pos_ - 1);
        // Stops on the newline rather than after it, so that SkipSpaceAndComments counts the line.
        // Failures below therefore still report the directive's own line.
        pos_ = end;
        if (auto cut = line.find("//"); cut != std::string::npos) line.erase(cut);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        line = p == std::string::npos ? "" : line.substr(p);
        // Cuts the first word off `rest` and skips the blanks after it. A `(` also ends a word but
        // stays in `rest`: `code_page(1251)` gives the word `code_page` and leaves `(1251)`.
        auto word = [&](std::string& rest) {
            size_t e = rest.find_first_of(" \t(");
            std::string w = rest.substr(0, e);
            rest = e == std::string::npos ? "" : rest.substr(e);
            size_t s = rest.find_first_not_of(" \t");
            rest = s == std::string::npos ? "" : rest.substr(s);
            return w;
        };
        std::string rest = line;
        std::string name = word(rest);
        if (name == "pragma") {
            std::string what = word(rest);
            if (what != "code_page") return Failure{line_, "unknown #pragma " + what};
            if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')')
                return Failure{line_, "#pragma code_page needs (number)"};
            std::string arg = rest.substr(1, rest.size() - 2);
            if (arg == "65001")
                codePage_ = CodePage::Utf8;
            else if (arg == "1251")
                codePage_ = CodePage::Cp1251;
            else
                return Failure{line_, "code page " + arg + " is not supported (65001 or 1251)"};
            return std::nullopt;
        }
        if (name == "define") {
            std::string id = word(rest);
            if (id.empty() || rest.empty())
                return Failure{line_, "#define needs a name and a number"};
            char* endp = nullptr;
            unsigned long v = std::strtoul(rest.c_str(), &endp, 0);
            // The number must take up the whole rest of the line, apart from one L suffix: `0x10L`
            // is accepted as 16, while `(16)` or the name of another define is refused.
            if (*endp != '\0' && !(std::toupper(*endp) == 'L' && endp[1] == '\0'))
                return Failure{line_, "#define " + id + " is not a number"};
            defines_[id] = uint32_t(v);
            return std::nullopt;
        }
        if (name == "include") {
            // Headers in angle brackets are skipped without being opened, so constants they would
            // define must be given in the script by #define.
            if (!rest.empty() && rest.front() == '<') return std::nullopt;
            return Failure{line_, "#include of " + rest + " is not supported"};
        }
        if (name.empty()) return std::nullopt;
        return Failure{line_, "unknown directive #" + name};
    }

    // Called with `pos_` on the opening quote. Keeps the bytes as written for narrow data and also
    // decodes them to UTF-16 for menus, names and wide strings.
    std::optional<Failure> String(Token& tok) {
        ++pos_;  // the opening quote
        std::string bytes;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                return Failure{tok.line, "string is not closed"};
            char c = text_[pos_++];
            if (c == '"') {
                // A doubled quote stands for one quote inside the string; a single one ends it.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    bytes.push_back('"');
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == '\\' && pos_ < text_.size()) {
                char e = text_[pos_++];
                switch (e) {
                    case 'n': bytes.push_back('\n'); break;
                    case 't': bytes.push_back('\t'); break;
                    case 'r': bytes.push_back('\r'); break;
                    case 'a': bytes.push_back('\b'); break;
                    case '0': bytes.push_back('\0'); break;
                    case '\\': bytes.push_back('\\'); break;
                    case '"': bytes.push_back('"'); break;
                    default: return Failure{tok.line, std::string("unknown escape \\") + e};
                }
                continue;
            }
            bytes.push_back(c);
        }
        tok.kind = Tok::String;
        tok.text = bytes;
        tok.codePage = codePage_;
        bool ascii = true;
        for (unsigned char b : bytes) ascii = ascii && b < 0x80;
        if (ascii) {
            tok.utf16.assign(bytes.begin(), bytes.end());
        } else if (codePage_ == CodePage::Utf8) {
            if (!Decode(CP_UTF8, bytes, tok.utf16))
                return Failure{tok.line, "string is not valid UTF-8"};
        } else if (codePage_ == CodePage::Cp1251) {
            // 0x98 is the one byte that code page 1251 leaves without a character.
            if (!Decode(1251, bytes, tok.utf16))
                return Failure{tok.line, "byte 0x98 has no character in code page 1251"};
        } else {
            return Failure{tok.line, "text outside ASCII needs #pragma code_page"};
        }
        return std::nullopt;
    }

    // Base 0 lets strtoul read the prefix: `0x10` is 16 and `010` is 8. The minus sign is stepped
    // over first and applied at the end.
    std::optional<Failure> Number(Token& tok) {
        const char* start = text_.c_str() + pos_;
        char* endp = nullptr;
        bool negative = *start == '-';
        unsigned long v = std::strtoul(negative ? start + 1 : start, &endp, 0);
        size_t len = size_t(endp - start);
        pos_ += len;
        if (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l')) {
            tok.isLong = true;
            ++pos_;
        }
        // Catches digits that strtoul left behind: in `08` it reads the octal 0 and stops at the
        // 8, which would otherwise become a second number.
        if (pos_ < text_.size() &&
            (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            return Failure{line_, "malformed number"};
        if (v > 0xFFFFFFFFul) return Failure{line_, "number is too large"};
        tok.kind = Tok::Number;
        // A negative number is kept as its 32-bit two's complement, so -1 becomes 0xFFFFFFFF.
        // UserData relies on this form in its range check.
        tok.number = negative ? uint32_t(-int64_t(v)) : uint32_t(v);
        return std::nullopt;
    }

    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    CodePage codePage_ = CodePage::None;
    std::map<std::string, uint32_t> defines_;
};

// The sublanguage takes the upper 6 bits and the primary language the lower 10: 0x19 and 0x01 give
// 0x0419. Language() checks both ranges beforehand, because nothing is masked here.
constexpr uint16_t MakeLangId(uint16_t primary, uint16_t sub) {
    return uint16_t((sub << 10) | primary);
}

// Primary languages and sublanguages share one table; LangPart looks up either with the same call.
const std::map<std::string, uint16_t>& LanguageNames() {
    static const std::map<std::string, uint16_t> names = {
        {"LANG_NEUTRAL", 0x00},
        {"LANG_ENGLISH", 0x09},
        {"LANG_RUSSIAN", 0x19},
        {"LANG_GERMAN", 0x07},
        {"LANG_FRENCH", 0x0C},
        {"SUBLANG_NEUTRAL", 0x00},
        {"SUBLANG_DEFAULT", 0x01},
        {"SUBLANG_SYS_DEFAULT", 0x02},
        {"SUBLANG_ENGLISH_US", 0x01},
        {"SUBLANG_ENGLISH_UK", 0x02},
        {"SUBLANG_RUSSIAN_RUSSIA", 0x01},
    };
    return names;
}

// These words are accepted before a block and then dropped; a Resource has no field for them.
bool IsMemoryFlag(const std::string& upper) {
    return upper == "PRELOAD" || upper == "LOADONCALL" || upper == "FIXED" || upper == "MOVEABLE" ||
           upper == "DISCARDABLE" || upper == "PURE" || upper == "IMPURE" || upper == "SHARED" ||
           upper == "NONSHARED";
}

// Resource types of the platform that this compiler does not build.
bool IsUnsupportedStandardType(const std::string& upper) {
    // Without this list, a type such as ICON would pass as a user-defined type with that name, and
    // the script would compile into a resource of the wrong type.
    static const char* const kTypes[] = {
        "DIALOG", "DIALOGEX",    "ICON",   "BITMAP", "CURSOR", "STRINGTABLE",  "ACCELERATORS",
        "MENUEX", "VERSIONINFO", "RCDATA", "FONT",   "HTML",   "MESSAGETABLE", "TOOLBAR"};
    for (const char* t : kTypes)
        if (upper == t) return true;
    return false;
}

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the
// low 16 are dropped, so callers check or split larger values.
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

// Changes only a to z. Other letters, such as Cyrillic ones, keep their case, so two names that
// differ only in the case of those letters stay different.
std::u16string Upper(const std::u16string& s) {
    std::u16string r = s;
    for (char16_t& c : r)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return r;
}

// Widens each char on its own, which is right only for ASCII; the caller passes identifiers.
std::u16string Ascii16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Names a token for the "found ..." part of error messages.
std::string Describe(const Token& t) {
    switch (t.kind) {
        case Tok::End: return "the end of the file";
        case Tok::Number: return "the number " + std::to_string(t.number);
        case Tok::String: return "a string";
        case Tok::Ident: return "'" + t.text + "'";
        case Tok::Comma: return "','";
        case Tok::Begin: return "BEGIN";
        case Tok::EndBlock: return "END";
        case Tok::Pipe: return "'|'";
    }
    return "?";
}

// One menu entry before it is written. The MF_POPUP bit in `flags` tells whether `children` or
// `id` applies; a node left at its defaults is a separator.
struct MenuNode {
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string text;
    std::vector<MenuNode> children;
};

// Works with one token of lookahead in `cur_`. A parsing method starts with `cur_` on the first
// token of its construct and, on success, leaves it on the first token after it.
class Parser {
public:
    Parser(const std::string& text) : lexer_(text) {}

    std::optional<Failure> Run(std::vector<Resource>& out) {
        if (auto f = Advance()) return f;
        while (cur_.kind != Tok::End) {
            // A LANGUAGE statement between resources sets the default for those that follow, until
            // the next such statement.
            if (cur_.kind == Tok::Ident && cur_.upper == "LANGUAGE") {
                if (auto f = Language(language_)) return f;
                continue;
            }
            if (auto f = OneResource(out)) return f;
        }
        return std::nullopt;
    }

private:
    std::optional<Failure> Advance() { return lexer_.Next(cur_); }

    std::optional<Failure> Expect(Tok kind, const std::string& what) {
        if (cur_.kind != kind)
            return Failure{cur_.line, "expected " + what + ", found " + Describe(cur_)};
        return Advance();
    }

    // Accepts up to 0x3FF, the 10 bits of a primary language; Language() applies the narrower
    // limit for the sublanguage itself.
    std::optional<Failure> LangPart(uint16_t& v) {
        if (cur_.kind == Tok::Number) {
            if (cur_.number > 0x3FF) return Failure{cur_.line, "language number out of range"};
            v = uint16_t(cur_.number);
        } else if (cur_.kind == Tok::Ident) {
            auto it = LanguageNames().find(cur_.upper);
            if (it == LanguageNames().end())
                return Failure{cur_.line, "unknown language name " + cur_.text};
            v = it->second;
        } else {
            return Failure{cur_.line, "expected a language, found " + Describe(cur_)};
        }
        return Advance();
    }

    // Writes to `into` only once both parts are valid. The target is a parameter so that the same
    // code serves the script's default and a single resource's own language.
    std::optional<Failure> Language(uint16_t& into) {
        if (auto f = Advance()) return f;  // LANGUAGE
        uint16_t primary = 0, sub = 0;
        if (auto f = LangPart(primary)) return f;
        if (auto f = Expect(Tok::Comma, "',' between the language and the sublanguage")) return f;
        if (auto f = LangPart(sub)) return f;
        if (sub > 0x3F) return Failure{cur_.line, "sublanguage out of range"};
        into = MakeLangId(primary, sub);
        return std::nullopt;
    }

    // Reads a name or a type from a token without advancing. Identifiers and strings both become
    // upper-case names, so `main` and "MAIN" are the same resource, whereas the string "4" is a
    // name and not the number 4.
    std::optional<Failure> IdFrom(const Token& t, ResourceId& id, const char* what) {
        if (t.kind == Tok::Number) {
            if (t.number == 0 || t.number > 0xFFFF)
                return Failure{t.line, std::string(what) + " number must be 1..65535"};
            id.isName = false;
            id.id = uint16_t(t.number);
        } else if (t.kind == Tok::Ident) {
            id.isName = true;
            id.name = Upper(Ascii16(t.text));
        } else if (t.kind == Tok::String) {
            if (t.utf16.empty()) return Failure{t.line, std::string(what) + " is empty"};
            id.isName = true;
            id.name = Upper(t.utf16);
        } else {
            return Failure{t.line, std::string("expected a ") + what + ", found " + Describe(t)};
        }
        return std::nullopt;
    }

    std::optional<Failure> OneResource(std::vector<Resource>& out) {
        Resource res;
        // Kept for errors found only after the block has been read, when `cur_` is already past
        // the resource.
        int line = cur_.line;
        if (auto f = IdFrom(cur_, res.name, "resource name")) return f;
        if (auto f = Advance()) return f;
        Token typeTok = cur_;
        if (typeTok.kind == Tok::End) return Failure{typeTok.line, "resource without a type"};
        if (typeTok.kind == Tok::Ident && IsUnsupportedStandardType(typeTok.upper))
            return Failure{typeTok.line, "resource type " + typeTok.text + " is not supported"};
        bool isMenu = typeTok.kind == Tok::Ident && typeTok.upper == "MENU";
        if (isMenu) {
            res.type = ResourceId{false, kTypeMenu, {}};
        } else if (auto f = IdFrom(typeTok, res.type, "resource type")) {
            return f;
        }
        if (auto f = Advance()) return f;
        // Starts from the script's default; a LANGUAGE statement below changes only this
        // resource's copy.
        res.language = language_;
        // Optional statements between the type and the block.
        for (;;) {
            if (cur_.kind == Tok::Ident && IsMemoryFlag(cur_.upper)) {
                if (auto f = Advance()) return f;
            } else if (cur_.kind == Tok::Ident && cur_.upper == "LANGUAGE") {
                if (auto f = Language(res.language)) return f;
            } else {
                break;
            }
        }
        // A string in this place is the file name form of a resource. It gets its own message
        // here, as the check for BEGIN would only say that a string was found.
        if (cur_.kind == Tok::String && !isMenu)
            return Failure{cur_.line, "resource data from a file is not supported"};
        if (cur_.kind != Tok::Begin)
            return Failure{cur_.line,
                           "expected BEGIN or { after the resource type, found " + Describe(cur_)};
        if (auto f = Advance()) return f;
        if (isMenu) {
            std::vector<MenuNode> items;
            if (auto f = MenuItems(items)) return f;
            // An empty menu could not be stored: the end of a level is marked on its last item,
            // and there would be none.
            if (items.empty()) return Failure{line, "a menu needs at least one item"};
            PutWord(res.data, 0);
            PutWord(res.data, 0);
            WriteMenu(items, res.data);
        } else {
            if (auto f = UserData(res.data)) return f;
        }
        // The same type and name may occur again in another language; only a match in all three is
        // refused. Names are already in upper case here, so a plain comparison is enough.
        for (const Resource& other : out) {
            if (other.type == res.type && other.name == res.name && other.language == res.language)
                return Failure{line, "a resource of this type, name and language is defined twice"};
        }
        out.push_back(std::move(res));
        return std::nullopt;
    }

    // Appends the items up to END with no padding between them: `"abc", 1` gives 61 62 63 01 00.
    // An empty block gives empty data.
    std::optional<Failure> UserData(std::vector<uint8_t>& data) {
        for (;;) {
            if (cur_.kind == Tok::EndBlock) return Advance();
            if (cur_.kind == Tok::End)
                return Failure{cur_.line, "END missing at the end of the file"};
            if (cur_.kind == Tok::Comma) {
                if (auto f = Advance()) return f;
                continue;
            }
            if (cur_.kind == Tok::Number) {
                if (cur_.isLong) {
                    // The low word goes first, so 0x12345678L is stored as 78 56 34 12.
                    PutWord(data, cur_.number & 0xFFFF);
                    PutWord(data, cur_.number >> 16);
                } else {
                    // Allows 0 to 65535 and, in their 32-bit form, -32768 to -1. For example, -1
                    // is 0xFFFFFFFF and is stored as FF FF, while 65536 and -32769 are refused.
                    if (cur_.number > 0xFFFF && cur_.number < 0xFFFF8000u)
                        return Failure{cur_.line, "number does not fit a WORD (add L for a DWORD)"};
                    PutWord(data, cur_.number & 0xFFFF);
                }
            } else if (cur_.kind == Tok::String) {
                if (cur_.wide) {
                    for (char16_t c : cur_.utf16) PutWord(data, c);
                } else {
                    data.insert(data.end(), cur_.text.begin(), cur_.text.end());
                }
            } else {
                return Failure{cur_.line, "expected a number or a string, found " + Describe(cur_)};
            }
            if (auto f = Advance()) return f;
        }
    }

    // Adds to the flags already set, so a pop-up keeps its MF_POPUP bit. Commas and `|` are
    // treated alike: `GRAYED | CHECKED` gives 0x09.
    std::optional<Failure> ItemFlags(uint16_t& flags) {
        static const std::map<std::string, uint16_t> kFlags = {
            {"GRAYED", 0x01},       {"INACTIVE", 0x02},  {"CHECKED", 0x08},
            {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}, {"HELP", 0x4000}};
        while (cur_.kind == Tok::Comma || cur_.kind == Tok::Pipe ||
               (cur_.kind == Tok::Ident && kFlags.count(cur_.upper))) {
            if (cur_.kind == Tok::Ident) flags |= kFlags.at(cur_.upper);
            if (auto f = Advance()) return f;
            // Reports a misspelt option as such. MENUITEM and POPUP are let through because they
            // begin the next entry.
            if (cur_.kind == Tok::Ident && !kFlags.count(cur_.upper) && cur_.upper != "MENUITEM" &&
                cur_.upper != "POPUP")
                return Failure{cur_.line, "unknown menu option " + cur_.text};
        }
        return std::nullopt;
    }

    // Reads one level of a menu. The caller has already consumed BEGIN; this method consumes the
    // matching END.
    std::optional<Failure> MenuItems(std::vector<MenuNode>& items) {
        for (;;) {
            if (cur_.kind == Tok::EndBlock) return Advance();
            if (cur_.kind == Tok::End)
                return Failure{cur_.line, "END missing at the end of the file"};
            if (cur_.kind != Tok::Ident || (cur_.upper != "MENUITEM" && cur_.upper != "POPUP"))
                return Failure{cur_.line, "expected MENUITEM or POPUP, found " + Describe(cur_)};
            bool popup = cur_.upper == "POPUP";
            if (auto f = Advance()) return f;
            MenuNode node;
            if (!popup && cur_.kind == Tok::Ident && cur_.upper == "SEPARATOR") {
                if (auto f = Advance()) return f;
                items.push_back(node);
                continue;
            }
            if (cur_.kind != Tok::String)
                return Failure{cur_.line, std::string("expected the ") +
                                              (popup ? "pop-up" : "item") + " text, found " +
                                              Describe(cur_)};
            node.text = cur_.utf16;
            // The stored text ends at the first zero word, so a `\0` inside it would make a reader
            // take the rest of the text for the next item.
            if (node.text.find(u'\0') != std::u16string::npos)
                return Failure{cur_.line, "menu text holds a NUL character"};
            if (auto f = Advance()) return f;
            if (popup) {
                node.flags = 0x10;  // MF_POPUP
                if (auto f = ItemFlags(node.flags)) return f;
                if (cur_.kind != Tok::Begin)
                    return Failure{cur_.line,
                                   "expected BEGIN after POPUP, found " + Describe(cur_)};
                if (auto f = Advance()) return f;
                // Limits the recursion here and, through the tree's depth, in WriteMenu: eight
                // pop-ups may be nested, the ninth fails. The count goes down again after each
                // one, so pop-ups side by side do not add up.
                if (++depth_ > 8) return Failure{cur_.line, "pop-ups nested too deep"};
                if (auto f = MenuItems(node.children)) return f;
                --depth_;
                if (node.children.empty())
                    return Failure{cur_.line, "a pop-up needs at least one item"};
            } else {
                if (auto f = Expect(Tok::Comma, "',' and the item's id")) return f;
                if (cur_.kind != Tok::Number)
                    return Failure{cur_.line, "expected the item's id, found " + Describe(cur_)};
                if (cur_.number > 0xFFFF) return Failure{cur_.line, "menu id must be 0..65535"};
                node.id = uint16_t(cur_.number);
                if (auto f = Advance()) return f;
                if (auto f = ItemFlags(node.flags)) return f;
            }
            items.push_back(std::move(node));
        }
    }

    // Writes a level depth first, each pop-up followed at once by its children. A menu with one
    // pop-up "File" holding "Exit" with id 100 gives 0x90, "File", 0, then 0x80, 100, "Exit", 0.
    static void WriteMenu(const std::vector<MenuNode>& items, std::vector<uint8_t>& out) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuNode& n = items[i];
            uint16_t flags = n.flags;
            // Each level has its own last item, so a pop-up that ends its level and the last of
            // its children both carry the mark.
            if (i + 1 == items.size()) flags |= 0x80;  // MF_END
            PutWord(out, flags);
            if (!(n.flags & 0x10)) PutWord(out, n.id);
            for (char16_t c : n.text) PutWord(out, c);
            PutWord(out, 0);
            if (n.flags & 0x10) WriteMenu(n.children, out);
        }
    }

    Lexer lexer_;
    Token cur_;
    uint16_t language_ = 0;
    int depth_ = 0;
};

}  // namespace

CompileResult CompileRc(const std::string& fileName, const std::string& text) {
    CompileResult result;
    Parser parser(text);
    if (auto f = parser.Run(result.resources)) {
        // Resources finished before the error are thrown away, so a failed result never holds a
        // partial list.
        result.resources.clear();
        result.error = fileName + ":" + std::to_string(f->line) + ": " + f->message;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace kb::rc
