// CommandLine - see CommandLine.h.
#include "CommandLine.h"

#include <getopt.h>

#include <cstring>

#include "cehost.h"

#ifndef KB_VERSION
// Used when the build passes no KB_VERSION. A definition given by the build must be a string too,
// since VersionText appends it to a std::string.
#define KB_VERSION "unknown"
#endif

namespace host {
namespace {

// The long options' codes: above every character, so that getopt_long's optopt tells a
// long option from a short one.
enum Code : int {
    // The later codes count up from here, so --headless is 263. ParseCommandLine relies on the 256
    // boundary when it decides how to name a refused option.
    kRoot = 256,
    kWidth,
    kEnglish,
    kRussian,
    kViewOnly,
    kCodePage,
    kClock,
    kHeadless,
    kScript,
    kScriptFor,
    kCmdline,
    kDryRun,
    kHelp,
};

// One row of the option table: the name without its dashes, getopt's argument kind, and the code.
// The code serves both as the value getopt_long returns and as the key that Takes and Needs switch
// on.
struct OptionInfo {
    const char* name;
    int hasArg;
    Code code;
};

// A row here is not enough for a new option: Takes must grant it to a command, or it never enters
// that command's table and is refused as unknown. It also needs a case in ParseCommandLine's
// switch, a line in Needs if it requires a value, and its place in the usage and help texts.
constexpr OptionInfo kAllOptions[] = {
    {"root", required_argument, kRoot},
    {"width", required_argument, kWidth},
    {"english", no_argument, kEnglish},
    {"russian", no_argument, kRussian},
    {"view-only", no_argument, kViewOnly},
    {"codepage", required_argument, kCodePage},
    {"clock", required_argument, kClock},
    {"headless", no_argument, kHeadless},
    {"script", required_argument, kScript},
    {"script-for", required_argument, kScriptFor},
    {"cmdline", required_argument, kCmdline},
    {"dry-run", no_argument, kDryRun},
    {"help", no_argument, kHelp},
};

// Which options a command takes; --root and --help go with every command.
bool Takes(Verb verb, Code code) {
    // A code with no case here falls through to the final false, so no command takes it.
    switch (code) {
        case kRoot:
        case kHelp: return true;
        case kWidth:
        case kEnglish:
        case kRussian:
        case kViewOnly:
        case kCodePage: return verb == Verb::Install;
        case kHeadless:
        case kScript:
        case kScriptFor: return verb == Verb::Run || verb == Verb::Start;
        case kClock:
            // The marks commands take a clock because it sets the device's today for them; the reg
            // commands do not.
            return verb == Verb::Run || verb == Verb::Start || verb == Verb::MarksExport ||
                   verb == Verb::MarksImport;
        case kCmdline: return verb == Verb::Start;
        // Export and import are told apart here, so the verb must already be settled by the
        // operand when the table is built. With that, `marks export FILE --dry-run` is refused.
        case kDryRun: return verb == Verb::MarksImport;
    }
    return false;
}

// What a required value's absence says.
const char* Needs(int code) {
    // The code comes from getopt's optopt, which holds a long option's own code when its value is
    // missing. `run --clock` with nothing after it therefore gives the --clock text.
    switch (code) {
        case kRoot: return "--root needs a folder";
        case kWidth: return "--width needs 240, 320 or 480";
        case kCodePage: return "--codepage must be utf-8 or 1251";
        case kClock: return "--clock needs \"YYYY-MM-DD HH:MM:SS\"";
        case kScript: return "--script needs a file or -";
        case kScriptFor: return "--script-for needs PROGRAM=FILE";
        case kCmdline: return "--cmdline needs a text";
    }
    // Reached for a code without a text of its own, so a new option with a required value still
    // gets a reason.
    return "an option needs a value";
}

// This text is shown alone by CommandUsage and also opens the command's page in HelpText.
// UsageText holds its own copy of the same lines, so a change to an option has to be made in both
// places.
constexpr char kInstallUsage[] =
    "usage: todayhost install [--root DIR] [--width 240|320|480] [--english|--russian]\n"
    "                         [--view-only] [--codepage utf-8|1251]\n";
constexpr char kRunUsage[] =
    "usage: todayhost run [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"] [--headless]\n"
    "                     [--script FILE|-] [--script-for PROGRAM=FILE]...\n";
constexpr char kStartUsage[] =
    "usage: todayhost start PROGRAM [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"] [--headless]\n"
    "                     [--script FILE|-] [--script-for PROGRAM=FILE]... [--cmdline TEXT]\n";
constexpr char kMarksUsage[] =
    "usage: todayhost marks export FILE|- [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
    "       todayhost marks import FILE|- [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
    "                                     [--dry-run]\n";
constexpr char kRegUsage[] = "usage: todayhost reg export|import FILE|- [--root DIR]\n";

constexpr char kRootHelp[] =
    "  --root DIR       the device's folder (default: ./device, in the current folder)\n";

}  // namespace

// The fallback to UsageText doubles as a test: ParseCommandLine takes a topic whose usage equals
// UsageText to be no command. A new command needs its line here, or `help COMMAND` refuses it.
std::string CommandUsage(const std::string& command) {
    if (command == "install") return kInstallUsage;
    if (command == "run") return kRunUsage;
    if (command == "start") return kStartUsage;
    if (command == "marks") return kMarksUsage;
    if (command == "reg") return kRegUsage;
    return UsageText();
}

const char* UsageText() {
    return "usage: todayhost install [--root DIR] [--width 240|320|480] [--english|--russian]\n"
           "                         [--view-only] [--codepage utf-8|1251]\n"
           "       todayhost run [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"] [--headless]\n"
           "                     [--script FILE|-] [--script-for PROGRAM=FILE]...\n"
           "       todayhost start PROGRAM [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
           "                     [--headless] [--script FILE|-] [--script-for PROGRAM=FILE]...\n"
           "                     [--cmdline TEXT]\n"
           "       todayhost marks export|import FILE|- [--root DIR]\n"
           "                     [--clock \"YYYY-MM-DD HH:MM:SS\"] [--dry-run]\n"
           "       todayhost reg export|import FILE|- [--root DIR]\n"
           "       todayhost help [COMMAND] | --help | --version\n";
}

// Each page is built from the command's usage, a description, the shared --root lines and its
// options. The usage is made a std::string first because two character arrays cannot be joined
// with +.
std::string HelpText(const std::string& topic) {
    if (topic == "install")
        return std::string(kInstallUsage) +
               "\nLays out an emulated device: its screen, the item Korbintal.dll, Options.exe,\n"
               "the digit images and the registry. Installing again keeps Days.txt and the\n"
               "settings; only what the line says is changed.\n\n" +
               kRootHelp +
               "  --width W        the screen: 240 (240 x 320), 320 (320 x 240) or 480\n"
               "                   (480 x 640, 192 dpi); default 240, or what the device has\n"
               "  --english        the item and its options in English\n"
               "  --russian        back to Russian (the default of a new device)\n"
               "  --view-only      the view-only build of the item (no editor)\n"
               "  --codepage CP    the device's multibyte code page: utf-8 (default) or 1251\n"
               "  -h, --help       this help\n";
    if (topic == "run")
        return std::string(kRunUsage) +
               "\nStarts the Today screen with the installed item: in a window (the mouse is the\n"
               "stylus; the arrow keys and Enter are the hardware keys; F12 saves a\n"
               "screenshot), or headless. Where no window can be shown, the run goes on\n"
               "headless, as --headless, and says so. The event log goes to standard output.\n\n" +
               kRootHelp +
               "  --clock TIME     the emulated local time to start from (it runs on)\n"
               "  --headless       draw into memory only; no window\n"
               "  --script FILE    drive the run by a script (- for standard input); the\n"
               "                   time is then virtual and moves only through `wait`\n"
               "  --script-for PROGRAM=FILE\n"
               "                   with --headless --script: run the started program of that\n"
               "                   file name (such as Options.exe) under its own script\n"
               "  -h, --help       this help\n"
               "\nThe script language and the event log: docs/todayhost.md.\n";
    if (topic == "start")
        return std::string(kStartUsage) +
               "\nRuns one device program (a device path such as\n"
               "'\\Program Files\\Korbintal\\Options.exe') under the emulator.\n\n" +
               kRootHelp +
               "  --clock TIME     the emulated local time to start from\n"
               "  --headless       draw into memory only; no window\n"
               "  --script FILE    drive the program by a script (- for standard input)\n"
               "  --script-for PROGRAM=FILE\n"
               "                   a script for a program this one starts\n"
               "  --cmdline TEXT   the program's command line\n"
               "  -h, --help       this help\n";
    if (topic == "marks")
        return std::string(kMarksUsage) +
               "\nThe device's marks (Days.txt) as an iCalendar file, and the events of an\n"
               "iCalendar file added as marks. FILE - is standard output or input.\n\n" +
               kRootHelp +
               "  --clock TIME     the device's today (default: the real local time)\n"
               "  --dry-run        import: say what would be added, change nothing\n"
               "  -h, --help       this help\n";
    if (topic == "reg")
        return std::string(kRegUsage) +
               "\nThe device registry as .reg text (\"Windows Registry Editor Version 5.00\").\n"
               "FILE - is standard output or input.\n\n" +
               kRootHelp + "  -h, --help       this help\n";
    return "usage: todayhost COMMAND [ARGUMENTS] [OPTIONS]\n"
           "\n"
           "The Today host emulator: an emulated Windows CE device with the Korbintal item.\n"
           "\n"
           "commands:\n"
           "  install    lay out a device (default ./device)\n"
           "  run        show the device's Today screen with the item\n"
           "  start      run one device program, such as Options.exe\n"
           "  marks      export or import the device's marks as iCalendar\n"
           "  reg        export or import the device's registry as .reg text\n"
           "  help       this list; `todayhost help COMMAND` or `todayhost COMMAND --help`\n"
           "             for a command's options\n"
           "\n"
           "  --version  the version\n";
}

std::string VersionText() {
    return std::string("todayhost ") + KB_VERSION + "\n";
}

// Expects the words after the program's name, so args[0] is the command. It settles help and
// version first, then the command, a help request among its words, its operands, and last its
// options through getopt_long. Each failure returns at once with the first reason found. getopt
// keeps its state in process-wide variables, so two calls must not overlap in different threads.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    // Returns a copy of r as filled so far. The command is in it only if it was recognised before
    // the failure, which decides whose usage main can print.
    auto fail = [&](const std::string& why) {
        r.ok = false;
        r.error = why;
        return r;
    };
    // Must come before args[0] is read.
    if (args.empty()) return fail("no command");
    Options& o = r.options;
    const std::string& verb = args[0];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        if (args.size() > 2) return fail("help takes one command, not " + args[2]);
        o.verb = Verb::Help;
        if (args.size() == 2) {
            o.helpTopic = args[1];
            if (CommandUsage(o.helpTopic) == UsageText())
                return fail("no help for " + o.helpTopic + ": it is no command");
        }
        r.ok = true;
        return r;
    }
    if (verb == "--version") {
        if (args.size() > 1) return fail("unknown or misplaced argument " + args[1]);
        o.verb = Verb::Version;
        r.ok = true;
        return r;
    }
    // A help request anywhere after a command answers for that command.
    auto asksForHelp = [&](size_t from) {
        for (size_t k = from; k < args.size(); ++k) {
            if (args[k] == "--") return false;
            if (args[k] == "--help" || args[k] == "-h") return true;
        }
        return false;
    };
    size_t first = 1;  // the first word after the command and its operands
    // For reg and marks this sets a provisional verb; the export or import operand below settles
    // it.
    if (verb == "install")
        o.verb = Verb::Install;
    else if (verb == "run")
        o.verb = Verb::Run;
    else if (verb == "start")
        o.verb = Verb::Start;
    else if (verb == "reg" || verb == "marks")
        o.verb = verb == "marks" ? Verb::MarksExport : Verb::RegExport;
    else
        return fail("unknown command " + verb);
    // Set only once the command is known, so a line with a missing or unknown command leaves it
    // empty.
    r.command = verb;
    // Asked before the operands are checked, so `marks --help` or `start -h` answers with help
    // instead of complaining of a missing file or program. The search starts after the command and
    // stops at a bare `--`.
    if (asksForHelp(1)) {
        o.verb = Verb::Help;
        o.helpTopic = verb;
        r.ok = true;
        return r;
    }
    if (verb == "start") {
        // Catches a forgotten operand: in `start --headless` the option would otherwise be taken
        // for the program's path.
        if (args.size() < 2 || args[1].empty() || args[1].compare(0, 2, "--") == 0)
            return fail("start needs the program's device path");
        o.program = args[1];
        first = 2;
    } else if (verb == "reg" || verb == "marks") {
        // The command, the direction and the file make three words; this check is what allows
        // args[1] and args[2] to be read below.
        if (args.size() < 3) return fail(verb + " needs export or import and a file");
        const bool marks = verb == "marks";
        if (args[1] == "export")
            o.verb = marks ? Verb::MarksExport : Verb::RegExport;
        else if (args[1] == "import")
            o.verb = marks ? Verb::MarksImport : Verb::RegImport;
        else
            return fail(verb + " needs export or import, not " + args[1]);
        // A lone - passes, as standard input or output, while a word beginning with -- means the
        // file was left out, as in `reg export --root DIR`.
        if (args[2].empty() || (args[2] != "-" && args[2].compare(0, 2, "--") == 0))
            return fail(verb + " " + args[1] + " needs a file or -");
        o.file = args[2];
        first = 3;
    }

    // The options, through getopt_long over this command's own table.
    std::vector<option> table;
    // Only the options this command takes go in, so getopt_long itself refuses the others. It also
    // judges shortened names against this table alone: --c is enough for --codepage with install,
    // but is ambiguous with start, between --clock and --cmdline.
    for (const OptionInfo& info : kAllOptions)
        if (Takes(o.verb, info.code)) table.push_back({info.name, info.hasArg, nullptr, info.code});
    // getopt_long finds the end of the table by this all-zero row.
    table.push_back({nullptr, 0, nullptr, 0});
    std::vector<std::string> words;
    // getopt skips the first word as the program's name, so something must stand there.
    words.push_back("todayhost");
    // The operand checks above ensure that first does not pass the end of args. For `marks import
    // a.ics --dry-run` first is 3, and words becomes todayhost and --dry-run.
    words.insert(words.end(), args.begin() + long(first), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not grow or change while argv
    // is in use.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // A second --root, --clock or --script is refused. The flags are needed because the value
    // cannot tell: --root may name the default folder. Other single values are overwritten, so
    // `--width 240 --width 480` gives 480, and --script-for adds up.
    bool rootSeen = false, clockSeen = false, scriptSeen = false;
    optind = 0;  // a fresh scan (GNU), also of a line parsed before
    // Keeps getopt from printing its own messages; the reason goes back in the result instead.
    opterr = 0;
    for (;;) {
        // "+": options stop at the first word that is none, which is then refused.
        int code = getopt_long(int(words.size()), argv.data(), "+:", table.data(), nullptr);
        // Also returned at a word that is no option and after a bare `--`, so words may remain;
        // they are refused after the loop.
        if (code == -1) break;
        // The colon in the option string makes getopt report a missing value this way, apart from
        // an unknown option.
        if (code == ':') return fail(Needs(optopt));
        if (code == '?') {
            // For a bad short option optopt holds its letter, so -x5 is reported as -x. An unknown
            // long option leaves optopt at 0 and an unwanted value leaves a code of 256 or more;
            // both are named by the word getopt has just passed.
            std::string word = optopt > 0 && optopt < 256 ? std::string("-") + char(optopt)
                                                          : std::string(argv[optind - 1]);
            // An option given a value it does not take (--headless=yes) names the option.
            return fail("unknown or misplaced argument " + word);
        }
        // optarg is null for an option without a value.
        const std::string v = optarg ? optarg : "";
        switch (code) {
            case kRoot:
                if (rootSeen) return fail("--root is given twice");
                // `--root=` counts as a given value for getopt, so an empty one has to be caught
                // here.
                if (v.empty()) return fail("--root needs a folder");
                o.root = v;
                rootSeen = true;
                break;
            case kWidth:
                // Comparing the text first means that std::stoi sees only these three numbers and
                // cannot throw.
                if (v == "240" || v == "320" || v == "480")
                    o.width = std::stoi(v);
                else
                    return fail("--width must be 240, 320 or 480, not " + v);
                break;
            case kEnglish: o.english = true; break;
            case kRussian: o.russian = true; break;
            case kViewOnly: o.viewOnly = true; break;
            case kCodePage:
                if (v != "utf-8" && v != "1251") return fail("--codepage must be utf-8 or 1251");
                o.codePage = v;
                break;
            case kClock: {
                if (clockSeen) return fail("--clock is given twice");
                SYSTEMTIME t;
                // The parsed time serves only as a check and is dropped; the options keep the
                // text.
                if (!ce::clock::ParseClockText(v, t))
                    return fail("--clock needs \"YYYY-MM-DD HH:MM:SS\"");
                o.clock = v;
                clockSeen = true;
                break;
            }
            case kHeadless: o.headless = true; break;
            case kScript:
                if (scriptSeen) return fail("--script is given twice");
                // An empty script name means no script in Options, so it cannot be accepted as a
                // value.
                if (v.empty()) return fail("--script needs a file or -");
                o.script = v;
                scriptSeen = true;
                break;
            case kScriptFor: {
                // Splits at the first =, so the file name may contain one: Options.exe=a=b.txt
                // gives Options.exe and a=b.txt. Both sides must be non-empty.
                size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                    return fail("--script-for needs PROGRAM=FILE, not " + v);
                std::string script = v.substr(eq + 1);
                if (script == "-") return fail("--script-for needs a file, not standard input");
                o.scriptFor.emplace_back(v.substr(0, eq), script);
                break;
            }
            case kDryRun: o.dryRun = true; break;
            // May be empty: `--cmdline=` sets an empty text, which the optional keeps distinct
            // from no --cmdline at all.
            case kCmdline: o.cmdline = v; break;
            default: return fail("unknown or misplaced argument " + std::string(argv[optind - 1]));
        }
    }
    // Operands belong before the options, so a word left here is refused, as in `run --headless
    // extra`.
    if (optind < int(words.size()))
        return fail("unknown or misplaced argument " + std::string(argv[optind]));
    // Checked after the loop, so the order of the two options does not matter.
    if (o.english && o.russian) return fail("--english and --russian exclude each other");
    r.ok = true;
    return r;
}

}  // namespace host
