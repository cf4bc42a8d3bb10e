// ScriptParser - the script language of the emulator, read into commands before anything
// runs.
//
// One command a line; blank lines and lines whose first non-blank character is `#` are
// skipped, and on other lines a `#` that starts a word ends the line (except in `type`,
// whose text is the rest of the line as it stands). Words are separated by blanks; a word
// that starts with `"` is a JSON string and may hold blanks. The parser checks the
// arguments of the built-in commands; other names are accepted when isKnown says so, and
// their words are handed to their handler at run time.
//
// A bad line gives false and the error "script line N: what is wrong".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kb::script {

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> words;  // the arguments, JSON strings decoded
    std::string text;                // `type`: the text to type (UTF-8)
    int64_t durationMs = 0;          // `wait`
    int x = 0, y = 0;                // `tap`, `hold`, `pixel`
    int count = 0;                   // `hold`: how many recognitions; `command`: the id
};

bool ParseScript(const std::string& script, const std::function<bool(const std::string&)>& isKnown,
                 std::vector<Command>& out, std::string& error);

// A number in a script: decimal digits only (no sign, no blanks), at most max. Anything
// else, a value past max included, is false, so the line fails like any bad line.
bool ParseScriptNumber(const std::string& text, uint64_t max, uint64_t& value);
// "250ms", "10s", "2m", "1h" -> milliseconds.
bool ParseDuration(const std::string& text, int64_t& ms);
// Splits a line's arguments into words; JSON strings are decoded.
bool SplitWords(const std::string& text, std::vector<std::string>& words, std::string& error);

}  // namespace kb::script
