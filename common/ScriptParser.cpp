// ScriptParser - see ScriptParser.h.
#include "common/ScriptParser.h"

#include <cstdlib>

#include "common/Json.h"

namespace kb::script {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool ParseInt(const std::string& s, long min, long max, int& out) {
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < min || v > max) return false;
    for (char c : s)
        if (!(c == '-' || (c >= '0' && c <= '9'))) return false;
    out = int(v);
    return true;
}

std::string LineError(int line, const std::string& what) {
    return "script line " + std::to_string(line) + ": " + what;
}

bool CheckBuiltIn(Command& c, std::string& what) {
    const auto& w = c.words;
    auto argc = [&](size_t n) {
        if (w.size() == n) return true;
        what = c.name + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
        return false;
    };
    auto coordinate = [&](const std::string& s, int& v) {
        if (ParseInt(s, -32768, 32767, v)) return true;
        what = "bad coordinate '" + s + "'";
        return false;
    };
    if (c.name == "wait") {
        if (!argc(1)) return false;
        if (!ParseDuration(w[0], c.durationMs)) {
            what = "bad duration '" + w[0] + "' (use 250ms, 10s, 2m or 1h)";
            return false;
        }
        return true;
    }
    if (c.name == "tap" || c.name == "pixel") {
        return argc(2) && coordinate(w[0], c.x) && coordinate(w[1], c.y);
    }
    if (c.name == "hold") {
        if (!argc(3) || !coordinate(w[0], c.x) || !coordinate(w[1], c.y)) return false;
        if (!ParseInt(w[2], 1, 2, c.count)) {
            what = "hold count must be 1 or 2";
            return false;
        }
        return true;
    }
    if (c.name == "key") {
        if (!argc(1)) return false;
        static const char* kKeys[] = {"left", "right", "up", "down", "action"};
        for (const char* k : kKeys)
            if (w[0] == k) return true;
        what = "unknown key '" + w[0] + "' (left, right, up, down or action)";
        return false;
    }
    if (c.name == "command") {
        if (!argc(1)) return false;
        if (!ParseInt(w[0], 0, 65535, c.count)) {
            what = "bad command id '" + w[0] + "'";
            return false;
        }
        return true;
    }
    if (c.name == "shot") {
        if (!argc(1)) return false;
        if (w[0].empty()) {
            what = "shot needs a file name";
            return false;
        }
        return true;
    }
    if (c.name == "stats" || c.name == "quit") return argc(0);
    if (c.name == "write-file") return argc(2);
    return true;
}

bool IsBuiltIn(const std::string& name) {
    static const char* kNames[] = {"wait", "tap",   "hold",  "key",  "type",      "command",
                                   "shot", "pixel", "stats", "quit", "write-file"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

}  // namespace

bool ParseScriptNumber(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool ParseDuration(const std::string& text, int64_t& ms) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) return false;
    int64_t n = std::atoll(text.substr(0, digits).c_str());
    std::string unit = text.substr(digits);
    if (unit == "ms")
        ms = n;
    else if (unit == "s")
        ms = n * 1000;
    else if (unit == "m")
        ms = n * 60 * 1000;
    else if (unit == "h")
        ms = n * 3600 * 1000;
    else
        return false;
    return true;
}

bool SplitWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '#') break;
        std::string word;
        if (text[i] == '"') {
            if (!kb::ReadJsonString(text, i, word, error)) return false;
            if (i < text.size() && !IsBlank(text[i])) {
                error = "text after a closing quote";
                return false;
            }
        } else {
            while (i < text.size() && !IsBlank(text[i])) word.push_back(text[i++]);
        }
        words.push_back(std::move(word));
    }
    return true;
}

bool ParseScript(const std::string& script, const std::function<bool(const std::string&)>& isKnown,
                 std::vector<Command>& out, std::string& error) {
    out.clear();
    size_t start = 0;
    int line = 0;
    if (script.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string text = script.substr(start, end - start);
        ++line;
        start = end + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find('\0') != std::string::npos) {
            error = LineError(line, "NUL character");
            return false;
        }
        size_t i = 0;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size() || text[i] == '#') {
            if (end == script.size()) break;
            continue;
        }
        Command c;
        c.line = line;
        while (i < text.size() && !IsBlank(text[i])) c.name.push_back(text[i++]);
        std::string rest = text.substr(i);
        if (c.name == "type") {
            // One blank separates the command from its text; the rest is typed as it stands.
            if (!rest.empty()) rest.erase(0, 1);
            if (rest.empty()) {
                error = LineError(line, "type needs a text");
                return false;
            }
            c.text = rest;
        } else {
            std::string what;
            if (!SplitWords(rest, c.words, what)) {
                error = LineError(line, what);
                return false;
            }
            if (IsBuiltIn(c.name)) {
                if (!CheckBuiltIn(c, what)) {
                    error = LineError(line, what);
                    return false;
                }
            } else if (!isKnown || !isKnown(c.name)) {
                error = LineError(line, "unknown command '" + c.name + "'");
                return false;
            }
        }
        out.push_back(std::move(c));
        if (end == script.size()) break;
    }
    return true;
}

}  // namespace kb::script
