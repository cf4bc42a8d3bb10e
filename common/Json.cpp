// Json - see Json.h.
#include "common/Json.h"

#include <cstdint>
#include <cstdio>

#include "common/Utf8.h"

namespace kb {
namespace {

bool Hex4(const std::string& s, size_t at, uint32_t& value) {
    if (at + 4 > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return false;
        value = value * 16 + uint32_t(d);
    }
    return true;
}

}  // namespace

std::string JsonQuote(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string JsonQuoteOrNone(const std::optional<std::string>& utf8) {
    return utf8 ? JsonQuote(*utf8) : std::string("none");
}

bool ReadJsonString(const std::string& s, size_t& i, std::string& out, std::string& error) {
    ++i;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) {
            error = "control character in a string";
            return false;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= s.size()) break;
        char e = s[i++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(s, i, cp)) {
                    error = "bad \\u escape";
                    return false;
                }
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t low;
                    if (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' &&
                        Hex4(s, i + 2, low) && low >= 0xDC00 && low < 0xE000) {
                        i += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        error = "unpaired surrogate in a string";
                        return false;
                    }
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    error = "unpaired surrogate in a string";
                    return false;
                }
                AppendUtf8(out, cp);
                break;
            }
            default: error = std::string("bad escape \\") + e; return false;
        }
    }
    error = "unterminated string";
    return false;
}

}  // namespace kb
