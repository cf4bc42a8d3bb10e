// CommandLine - the `todayhost` command line as plain records.
//
//   todayhost install [--root DIR] [--width 240|320|480] [--english] [--view-only]
//                     [--codepage utf-8|1251]
//   todayhost run   [--root DIR] [--clock "YYYY-MM-DD HH:MM:SS"] [--headless]
//                   [--script FILE|-] [--script-for PROGRAM=FILE]...
//   todayhost start PROGRAM [--root DIR] [--clock ...] [--headless] [--script FILE|-]
//                   [--script-for PROGRAM=FILE]... [--cmdline TEXT]
//   todayhost marks export FILE|- [--root DIR] [--clock ...]
//   todayhost marks import FILE|- [--root DIR] [--clock ...] [--dry-run]
//   todayhost reg export|import FILE|- [--root DIR]
//
// ParseCommandLine never exits: a bad line gives ok = false and the reason; main prints
// the usage and exits with code 2.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

enum class Verb { Install, Run, Start, MarksExport, MarksImport, RegExport, RegImport };

struct Options {
    Verb verb = Verb::Run;
    std::string root = "./device";
    // install
    std::optional<int> width;  // 240, 320 or 480
    bool english = false;
    bool viewOnly = false;
    std::optional<std::string> codePage;  // "utf-8" or "1251"
    // run / start
    std::optional<std::string> clock;  // checked by ParseClockText
    bool headless = false;
    std::string script;                                          // empty: none; "-": standard input
    std::vector<std::pair<std::string, std::string>> scriptFor;  // program file name, script
    std::string program;                                         // start
    std::optional<std::string> cmdline;  // start: the program's command line
    // marks import
    bool dryRun = false;
    // marks, reg
    std::string file;
};

struct ParseResult {
    bool ok = false;
    Options options;
    std::string error;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

const char* UsageText();

}  // namespace host
