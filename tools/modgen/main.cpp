// kbmodgen - the build step that makes a device module's descriptor source.
//
//   kbmodgen --kind DLL|EXE [--rc FILE.rc] [--def FILE.def] --out FILE.cpp
//
// Compiles the resource script and reads the export list; any error is printed as
// "file:line: message" and the exit code is 1, which fails the build.
#include <fstream>
#include <iostream>
#include <sstream>

#include "ModuleGen.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int Usage() {
    std::cerr << "usage: kbmodgen --kind DLL|EXE [--rc FILE.rc] [--def FILE.def] --out FILE.cpp\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind, rcPath, defPath, outPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string v = argv[++i];
        if (a == "--kind")
            kind = v;
        else if (a == "--rc")
            rcPath = v;
        else if (a == "--def")
            defPath = v;
        else if (a == "--out")
            outPath = v;
        else
            return Usage();
    }
    if ((kind != "DLL" && kind != "EXE") || outPath.empty()) return Usage();

    std::vector<kb::rc::Resource> resources;
    if (!rcPath.empty()) {
        std::string text;
        if (!ReadFile(rcPath, text)) {
            std::cerr << rcPath << ": cannot be read\n";
            return 1;
        }
        kb::rc::CompileResult r = kb::rc::CompileRc(rcPath, text);
        if (!r.ok) {
            std::cerr << r.error << "\n";
            return 1;
        }
        resources = std::move(r.resources);
    }
    std::vector<kb::modgen::Export> exports;
    if (!defPath.empty()) {
        std::string text;
        if (!ReadFile(defPath, text)) {
            std::cerr << defPath << ": cannot be read\n";
            return 1;
        }
        kb::modgen::DefParse d = kb::modgen::ParseDef(defPath, text);
        if (!d.ok) {
            std::cerr << d.error << "\n";
            return 1;
        }
        exports = std::move(d.exports);
    }
    std::string source = kb::modgen::GenerateDescriptor(
        kind == "DLL" ? kb::modgen::Kind::Dll : kb::modgen::Kind::Exe, exports, resources);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out) {
        std::cerr << outPath << ": cannot be written\n";
        return 1;
    }
    return 0;
}
