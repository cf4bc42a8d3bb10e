// Script - see Script.h.
#include "host/Script.h"

#include <sstream>

namespace kbhost {
namespace {

// Turns script text into a list of checked commands, so that whoever runs them can use the fields
// without testing them again. ParseScript takes one line at a time, splits off the name, fills
// words and lets the branch for that name check its arguments and fill the numeric or text fields.
// Number and Duration accept a word only when the whole of it fits, and ReadJsonString decodes the
// quoted arguments of write-file. The first bad line ends the parse with an error.
bool Number(const std::string& word, long long& out) {
    // Twelve characters at most keep v far below the limit of long long, so the loop needs no
    // overflow check.
    if (word.empty() || word.size() > 12) return false;
    size_t start = word[0] == '-' ? 1 : 0;
    if (start == word.size()) return false;
    long long v = 0;
    for (size_t i = start; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        v = v * 10 + (word[i] - '0');
    }
    out = start ? -v : v;
    return true;
}

// Tries each unit as an ending and the rest as the number: 10s does not end in ms, then matches s
// and gives 10 * 1000 = 10000. A negative number or a bare unit matches nothing and returns false.
bool Duration(const std::string& word, long long& ms) {
    static const struct {
        const char* unit;
        long long scale;
    } kUnits[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}};
    for (const auto& u : kUnits) {
        std::string unit = u.unit;
        if (word.size() > unit.size() &&
            word.compare(word.size() - unit.size(), unit.size(), unit) == 0) {
            long long n;
            std::string digits = word.substr(0, word.size() - unit.size());
            if (!Number(digits, n) || n < 0) continue;
            if (unit == "m" && digits.back() == 'm') continue;
            ms = n * u.scale;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadJsonString(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape, so the string is unfinished.
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                // Checked before the loop, which reads four characters without looking at the end.
                if (i + 4 > s.size()) return false;
                unsigned v = 0;
                for (int k = 0; k < 4; ++k) {
                    char h = s[i++];
                    int d = (h >= '0' && h <= '9')   ? h - '0'
                            : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                            : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                     : -1;
                    if (d < 0) return false;
                    v = v * 16 + unsigned(d);
                }
                // Characters of the Basic Multilingual Plane only, as UTF-8.
                if (v < 0x80) {
                    out.push_back(char(v));
                } else if (v < 0x800) {
                    out.push_back(char(0xC0 | (v >> 6)));
                    out.push_back(char(0x80 | (v & 0x3F)));
                } else {
                    out.push_back(char(0xE0 | (v >> 12)));
                    out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
                    out.push_back(char(0x80 | (v & 0x3F)));
                }
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Commands parsed before a bad line stay in out, so the result counts only when true is returned.
// Blank and comment lines are numbered too, which keeps the reported number equal to the line in
// the file.
bool ParseScript(const std::string& text, std::vector<Command>& out, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#') continue;
        std::string line = raw.substr(first);
        Command c;
        c.line = number;
        size_t space = line.find(' ');
        c.name = line.substr(0, space);
        // Only the one space after the name is dropped. The type command needs the rest as it
        // stands, with further and trailing spaces, which words does not keep.
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::istringstream words(rest);
        for (std::string w; words >> w;) c.words.push_back(w);
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why;
            return false;
        };
        long long a = 0, b = 0, n = 0;
        const std::string& name = c.name;
        if (name == "wait") {
            if (c.words.size() != 1 || !Duration(c.words[0], c.durationMs))
                return fail("wait needs a duration such as 250ms, 10s, 2m or 1h");
        } else if (name == "tap" || name == "pixel") {
            if (c.words.size() != 2 || !Number(c.words[0], a) || !Number(c.words[1], b))
                return fail(name + " needs X Y");
            c.x = int(a), c.y = int(b);
        } else if (name == "hold") {
            if (c.words.size() != 3 || !Number(c.words[0], a) || !Number(c.words[1], b) ||
                !Number(c.words[2], n) || n < 1 || n > 2)
                return fail("hold needs X Y N (N 1 or 2)");
            c.x = int(a), c.y = int(b), c.count = int(n);
        } else if (name == "key") {
            static const char* const kKeys[] = {"left", "right", "up", "down", "action"};
            bool known = false;
            // A missing word or a second one leaves known false.
            for (const char* k : kKeys) known = known || (c.words.size() == 1 && c.words[0] == k);
            if (!known) return fail("key needs left, right, up, down or action");
        } else if (name == "type") {
            c.text = rest;
        } else if (name == "command" || name == "dismiss") {
            if (c.words.size() != 1 || !Number(c.words[0], n) || n < 0)
                return fail(name + " needs a number");
            c.count = int(n);
        } else if (name == "shot") {
            if (c.words.size() != 1) return fail("shot needs a file");
        } else if (name == "write-file") {
            // Read from rest and not from words, because a quoted path or text may hold spaces.
            size_t i = rest.find('"');
            std::string path, body;
            if (i == std::string::npos || !ReadJsonString(rest, i, path))
                return fail("write-file needs PATH TEXT as JSON strings");
            while (i < rest.size() && rest[i] == ' ') ++i;
            if (!ReadJsonString(rest, i, body))
                return fail("write-file needs PATH TEXT as JSON strings");
            // The pieces split at spaces give way to the two decoded strings, so words[0] is the
            // path and words[1] the content.
            c.words = {path, body};
        } else if (name == "answer" || name == "restart" || name == "stats" || name == "quit") {
        } else {
            return fail("unknown command '" + name + "'");
        }
        out.push_back(c);
    }
    return true;
}

}  // namespace kbhost
