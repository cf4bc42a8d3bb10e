// Fuzz target: the script parser on any text. A script is refused with
// "script line N: ..." where N is one of its lines, or read into commands that each name
// a line of it; nothing else may happen (no crash, no hang, no read past the text).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "common/ScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    const int lines = int(std::count(script.begin(), script.end(), '\n')) + 1;
    // The commands that other parts register (host, dialogs) are known by name.
    auto isKnown = [](const std::string& name) {
        return name == "restart" || name == "dismiss" || name == "answer" || name == "write-file";
    };
    std::vector<kb::script::Command> commands;
    std::string error;
    if (kb::script::ParseScript(script, isKnown, commands, error)) {
        for (const auto& command : commands) {
            KB_FUZZ_CHECK(command.line >= 1 && command.line <= lines);
            KB_FUZZ_CHECK(!command.name.empty());
            if (command.name == "wait") KB_FUZZ_CHECK(command.durationMs >= 0);
        }
    } else {
        const char prefix[] = "script line ";
        KB_FUZZ_CHECK(error.compare(0, std::strlen(prefix), prefix) == 0);
        const long line = std::strtol(error.c_str() + std::strlen(prefix), nullptr, 10);
        KB_FUZZ_CHECK(line >= 1 && line <= lines);
    }
    return 0;
}
