// ModuleGen - turns a module's .def file and compiled resources into the C++ source of its
// module descriptor (platform/src/kernel/ModuleDescriptor.h).
//
// The .def subset: `;` comments, LIBRARY/NAME/DESCRIPTION/VERSION lines (ignored), and an
// EXPORTS section of lines `Name [@ordinal] [NONAME] [PRIVATE] [DATA]`. An export without
// an ordinal gets the lowest ordinal not otherwise used. Exported functions must have C
// linkage (`extern "C"`); the module is linked with --no-undefined, so a name that is not
// defined fails the build. The entry (DllMain or WinMain) keeps its ordinary C++ linkage.
#pragma once

#include <string>
#include <vector>

#include "../rc/RcCompiler.h"

namespace kb::modgen {

struct Export {
    std::string name;
    int ordinal = 0;
    bool noName = false;
    bool data = false;
};

struct DefParse {
    bool ok = false;
    std::vector<Export> exports;
    std::string error;  // "file:line: message"
};

DefParse ParseDef(const std::string& fileName, const std::string& text);

enum class Kind { Dll, Exe };

std::string GenerateDescriptor(Kind kind, const std::vector<Export>& exports,
                               const std::vector<rc::Resource>& resources);

}  // namespace kb::modgen
