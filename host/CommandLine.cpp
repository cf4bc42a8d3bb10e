// CommandLine - see CommandLine.h.
#include "CommandLine.h"

#include "cehost.h"

namespace host {
namespace {

struct Allowed {
    bool width = false, english = false, viewOnly = false, codePage = false;
    bool clock = false, headless = false, script = false, scriptFor = false, cmdline = false;
    bool dryRun = false;
};

Allowed AllowedFor(Verb verb) {
    Allowed a;
    switch (verb) {
        case Verb::Install: a.width = a.english = a.viewOnly = a.codePage = true; break;
        case Verb::Run: a.clock = a.headless = a.script = a.scriptFor = true; break;
        case Verb::Start: a.clock = a.headless = a.script = a.scriptFor = a.cmdline = true; break;
        case Verb::MarksExport: a.clock = true; break;
        case Verb::MarksImport: a.clock = a.dryRun = true; break;
        case Verb::RegExport:
        case Verb::RegImport: break;
    }
    return a;
}

}  // namespace

const char* UsageText() {
    return "usage:\n"
           "  todayhost install [--root DIR] [--width 240|320|480] [--english] [--view-only]\n"
           "                    [--codepage utf-8|1251]\n"
           "  todayhost run [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"] [--headless]\n"
           "                [--script FILE|-] [--script-for PROGRAM=FILE]...\n"
           "  todayhost start PROGRAM [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"] [--headless]\n"
           "                [--script FILE|-] [--script-for PROGRAM=FILE]... [--cmdline TEXT]\n"
           "  todayhost marks export FILE|- [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
           "  todayhost marks import FILE|- [--root DIR] [--clock \"YYYY-MM-DD HH:MM:SS\"]\n"
           "                [--dry-run]\n"
           "  todayhost reg export|import FILE|- [--root DIR]\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    auto fail = [&](const std::string& why) {
        r.ok = false;
        r.error = why;
        return r;
    };
    if (args.empty()) return fail("no command");
    Options& o = r.options;
    size_t i = 1;
    const std::string& verb = args[0];
    if (verb == "install")
        o.verb = Verb::Install;
    else if (verb == "run")
        o.verb = Verb::Run;
    else if (verb == "start") {
        o.verb = Verb::Start;
        if (args.size() < 2 || args[1].empty() || args[1].compare(0, 2, "--") == 0)
            return fail("start needs the program's device path");
        o.program = args[1];
        i = 2;
    } else if (verb == "reg" || verb == "marks") {
        if (args.size() < 3) return fail(verb + " needs export or import and a file");
        const bool marks = verb == "marks";
        if (args[1] == "export")
            o.verb = marks ? Verb::MarksExport : Verb::RegExport;
        else if (args[1] == "import")
            o.verb = marks ? Verb::MarksImport : Verb::RegImport;
        else
            return fail(verb + " needs export or import, not " + args[1]);
        if (args[2].empty() || (args[2] != "-" && args[2].compare(0, 2, "--") == 0))
            return fail(verb + " " + args[1] + " needs a file or -");
        o.file = args[2];
        i = 3;
    } else {
        return fail("unknown command " + verb);
    }
    const Allowed allowed = AllowedFor(o.verb);
    bool rootSeen = false, clockSeen = false, scriptSeen = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--root") {
            if (rootSeen) return fail("--root is given twice");
            if (!value(v) || v.empty()) return fail("--root needs a folder");
            o.root = v;
            rootSeen = true;
        } else if (a == "--width" && allowed.width) {
            if (!value(v)) return fail("--width needs 240, 320 or 480");
            if (v == "240")
                o.width = 240;
            else if (v == "320")
                o.width = 320;
            else if (v == "480")
                o.width = 480;
            else
                return fail("--width must be 240, 320 or 480, not " + v);
        } else if (a == "--english" && allowed.english) {
            o.english = true;
        } else if (a == "--view-only" && allowed.viewOnly) {
            o.viewOnly = true;
        } else if (a == "--codepage" && allowed.codePage) {
            if (!value(v) || (v != "utf-8" && v != "1251"))
                return fail("--codepage must be utf-8 or 1251");
            o.codePage = v;
        } else if (a == "--clock" && allowed.clock) {
            if (clockSeen) return fail("--clock is given twice");
            SYSTEMTIME t;
            if (!value(v) || !ce::clock::ParseClockText(v, t))
                return fail("--clock needs \"YYYY-MM-DD HH:MM:SS\"");
            o.clock = v;
            clockSeen = true;
        } else if (a == "--headless" && allowed.headless) {
            o.headless = true;
        } else if (a == "--script" && allowed.script) {
            if (scriptSeen) return fail("--script is given twice");
            if (!value(v) || v.empty()) return fail("--script needs a file or -");
            o.script = v;
            scriptSeen = true;
        } else if (a == "--script-for" && allowed.scriptFor) {
            if (!value(v)) return fail("--script-for needs PROGRAM=FILE");
            size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                return fail("--script-for needs PROGRAM=FILE, not " + v);
            std::string script = v.substr(eq + 1);
            if (script == "-") return fail("--script-for needs a file, not standard input");
            o.scriptFor.emplace_back(v.substr(0, eq), script);
        } else if (a == "--dry-run" && allowed.dryRun) {
            o.dryRun = true;
        } else if (a == "--cmdline" && allowed.cmdline) {
            if (!value(v)) return fail("--cmdline needs a text");
            o.cmdline = v;
        } else {
            return fail("unknown or misplaced argument " + a);
        }
    }
    r.ok = true;
    return r;
}

}  // namespace host
