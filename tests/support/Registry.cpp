// Registry - see Registry.h.
#include "Registry.h"

#include "Files.h"
#include "HostRun.h"

namespace kb::test {

// Builds .reg text, feeds it to a todayhost process on standard input, and takes the registry back
// from that program's standard output. The exported text then goes to RegValue, a plain line scan
// that starts no process.
std::string RegText(const std::string& key, const std::vector<std::string>& valueLines) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[" + key + "]\n";
    for (const std::string& line : valueLines) text += line + "\n";
    return text;
}

bool ImportReg(const std::string& root, const std::string& regText, std::string& error) {
    HostRun r = Run({"reg", "import", "-", "--root", root}, regText);
    error = r.err;
    return r.exitCode == 0;
}

bool ExportReg(const std::string& root, std::string& regText) {
    HostRun r = Run({"reg", "export", "-", "--root", root});
    regText = r.out;
    return r.exitCode == 0;
}

std::string RegValue(const std::string& regText, const std::string& key, const std::string& name) {
    const std::string header = "[" + key + "]";
    const std::string wanted = "\"" + name + "\"=";
    bool inKey = false;
    for (std::string line : Lines(regText)) {
        // Lines may end in CR LF; a CR left on would make the header comparison fail and would
        // stay on the returned value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inKey = line == header;
            continue;
        }
        // The closing quote and = are part of the match, so a name that is only the beginning of a
        // longer one finds nothing.
        if (inKey && line.compare(0, wanted.size(), wanted) == 0) return line.substr(wanted.size());
    }
    return {};
}

}  // namespace kb::test
