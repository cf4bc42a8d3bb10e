// EventLog - writing the emulator's event lines to standard output.
#include "kernel/EventLog.h"

#include <unistd.h>

#include <cstdio>

namespace ce {

// Writes event lines to standard output and converts text to and from JSON string literals. A line
// goes straight to the descriptor, after a flush of whatever stdio still holds, so earlier printed
// text keeps its place before it. Quoting escapes what JSON forbids inside a literal, and reading
// undoes this while moving the caller's index through a longer text.
void LogEvent(std::string_view line) {
    std::string whole(line);
    whole.push_back('\n');
    // One write call per line keeps lines whole when several processes share stdout.
    fflush(stdout);
    size_t done = 0;
    // A write may take only part of the line, so the loop resumes at done. An error ends it, and
    // the rest of the line is dropped without a report.
    while (done < whole.size()) {
        ssize_t n = ::write(STDOUT_FILENO, whole.data() + done, whole.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
}

std::string JsonQuoteWide(const WCHAR* text) {
    return kb::JsonQuoteOrNone(EventText(text));
}

kb::events::Text EventText(const WCHAR* text) {
    if (!text) return std::nullopt;
    return Utf8FromWide(text);
}

}  // namespace ce
