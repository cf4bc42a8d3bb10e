// Script - the script language of todayhost, read for the Win32 Today host: one command a
// line, `#` starts a comment. Read here: wait, tap, hold, key, type, command, answer,
// dismiss, restart, write-file, shot, pixel, stats, quit. The commands are checked as
// todayhost checks them; a fault names its line.
#pragma once

#include <string>
#include <vector>

namespace kbhost {

struct Command {
    int line = 0;
    std::string name;
    std::vector<std::string> words;  // what follows the name, split at spaces
    std::string text;                // `type`: the rest of the line as it is
    int x = 0, y = 0, count = 0;     // tap, hold, pixel, command, dismiss
    long long durationMs = 0;        // wait
};

bool ParseScript(const std::string& text, std::vector<Command>& out, std::string& error);

// A JSON string at s[i] (which is the opening quote) into UTF-8; i ends past the closing
// quote.
bool ReadJsonString(const std::string& s, size_t& i, std::string& out);

}  // namespace kbhost
