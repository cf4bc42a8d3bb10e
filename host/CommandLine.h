// CommandLine - the `todayhost` command line as plain records.
//
//   todayhost install [--root DIR] [--width 240|320|480] [--english|--russian] [--view-only]
//                     [--codepage utf-8|1251]
//   todayhost run   [--root DIR] [--clock "YYYY-MM-DD HH:MM:SS"] [--headless]
//                   [--script FILE|-] [--script-for PROGRAM=FILE]...
//   todayhost start PROGRAM [--root DIR] [--clock ...] [--headless] [--script FILE|-]
//                   [--script-for PROGRAM=FILE]... [--cmdline TEXT]
//   todayhost marks export FILE|- [--root DIR] [--clock ...]
//   todayhost marks import FILE|- [--root DIR] [--clock ...] [--dry-run]
//   todayhost reg export|import FILE|- [--root DIR]
//   todayhost help [COMMAND] | --help | -h | --version;  todayhost COMMAND --help | -h
//
// The command and its operands (PROGRAM, export|import, FILE) come first; the options
// after them are read by getopt_long, so each takes its value as the next word or after
// `=` (`--root=DIR`), and a long option may be shortened to any unambiguous prefix.
//
// ParseCommandLine never exits: a bad line gives ok = false and the reason; main prints
// the usage and exits with code 2. A request for help or the version is a line of its own
// verb (Help, Version), which main answers on standard output with exit code 0.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

enum class Verb {
    Install,
    Run,
    Start,
    MarksExport,
    MarksImport,
    RegExport,
    RegImport,
    Help,
    Version
};

struct Options {
    Verb verb = Verb::Run;
    std::string root = "./device";
    // install
    std::optional<int> width;  // 240, 320 or 480
    bool english = false;      // --english: the device in English
    bool russian = false;      // --russian: back to Russian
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
    // help: the command asked about ("install", "run", "start", "marks", "reg"), or empty
    // for the list of commands
    std::string helpTopic;
};

struct ParseResult {
    bool ok = false;
    Options options;
    std::string error;
    // On a refused line: the command it was for ("run", "marks", ...), or empty when the
    // command itself was missing or unknown; main prints that command's usage.
    std::string command;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// Every command's usage lines, each beginning "usage:".
const char* UsageText();
// One command's usage lines ("run", "marks", ...), or UsageText() for any other word.
std::string CommandUsage(const std::string& command);
// The help for one command (its usage and what each option does), or the list of the
// commands for an empty or unknown topic.
std::string HelpText(const std::string& topic);
// "todayhost VERSION".
std::string VersionText();

}  // namespace host
