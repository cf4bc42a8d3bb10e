// LayerScan - reads our layer's public headers and writes the two halves of the header
// agreement check:
//
//   layer_signatures.inc  one static_assert for each function the headers declare with the
//                         platform's calling convention, saying that the desktop's
//                         declaration of the same name has exactly our type, spelled in
//                         the platform's type names (LPCWSTR, DWORD, ...).
//   layer_values.cpp      a Linux program that, compiled against our headers, prints
//                         static_asserts of every record's size and field offsets, every
//                         plain type's size and signedness and every plain constant's
//                         value, as our layer has them.
//
// Both are then compiled by the desktop cross compiler against its own headers (check.sh),
// so that a declaration, record, type or constant of ours that differs from the desktop's
// fails there. Every function, record and type of ours must exist there: the handheld's
// own come from tests/devicebuild/include/handheld.h, and the few places where the
// handheld itself differs from the desktop are listed in kPlatformDifferences. A constant
// the desktop lacks is left out.
//
//   LayerScan OUTPUT_DIR HEADER...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where the handheld differs from the desktop on purpose; our layer follows the handheld.
const std::set<std::string> kPlatformDifferences = {
    "GetProcAddressW",       // the handheld's wide-named lookup; the desktop has only LPCSTR names
    "sizeof OPENFILENAMEW",  // the desktop's record has three more fields at its end
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string StripComments(const std::string& text) {
    static const std::regex lineComment("//[^\n]*");
    static const std::regex blockComment("/\\*[\\s\\S]*?\\*/");
    return std::regex_replace(std::regex_replace(text, blockComment, " "), lineComment, "");
}

std::string Squeeze(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// The text without preprocessor lines, so that declarations read as plain C.
std::string WithoutDirectives(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool continued = false;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        const bool directive = continued || (first != std::string::npos && line[first] == '#');
        continued = directive && !line.empty() && line.back() == '\\';
        if (!directive) out += line + "\n";
    }
    return out;
}

struct Function {
    std::string result, convention, name, params;
};

std::vector<Function> Functions(const std::string& text) {
    static const std::regex decl(
        "(?:^|[;{}])\\s*([A-Za-z_][\\w\\s\\*]*?)\\s+(WINAPIV|WINAPI|APIENTRY)\\s+(\\w+)\\s*"
        "\\(([^;{}()]*)\\)\\s*(?=;)");
    std::vector<Function> found;
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
        Function f{Squeeze((*it)[1]), (*it)[2], (*it)[3], Squeeze((*it)[4])};
        if (f.result.rfind("typedef", 0) == 0) continue;
        found.push_back(f);
    }
    return found;
}

struct Record {
    std::string name;
    std::vector<std::string> fields;
};

std::vector<Record> Records(const std::string& text) {
    static const std::regex rec("typedef\\s+struct\\s+\\w*\\s*\\{([\\s\\S]*?)\\}\\s*(\\w+)");
    static const std::regex field("(\\w+)\\s*(\\[[^\\]]*\\])?\\s*$");
    std::vector<Record> found;
    for (std::sregex_iterator it(text.begin(), text.end(), rec), end; it != end; ++it) {
        Record r{(*it)[2], {}};
        std::string body = (*it)[1];
        std::istringstream members(body);
        std::string member;
        while (std::getline(members, member, ';')) {
            // A member that opens or closes a nested union is left out; the members inside
            // it are still plain fields of the record.
            if (member.find('{') != std::string::npos || member.find('}') != std::string::npos)
                continue;
            std::istringstream parts(member);
            std::string part;
            bool first = true;
            while (std::getline(parts, part, ',')) {
                std::smatch m;
                std::string p = Squeeze(part);
                if (p.empty() || (first && p.find(' ') == std::string::npos)) break;
                first = false;
                if (std::regex_search(p, m, field)) r.fields.push_back(m[1]);
            }
        }
        found.push_back(r);
    }
    return found;
}

// Plain type names: typedef BASE NAME; (no records, enums or function types), with BASE.
std::vector<std::pair<std::string, std::string>> TypeNames(const std::string& text) {
    static const std::regex alias("typedef\\s+([A-Za-z_][\\w \\t\\*]*?)\\s*\\b(\\w+)\\s*;");
    std::vector<std::pair<std::string, std::string>> found;
    for (std::sregex_iterator it(text.begin(), text.end(), alias), end; it != end; ++it) {
        std::string base = Squeeze((*it)[1]);
        if (base.rfind("struct", 0) == 0 || base.rfind("enum", 0) == 0) continue;
        found.push_back({(*it)[2], base});
    }
    return found;
}

struct Constant {
    std::string name, value;
};

std::vector<Constant> Constants(const std::string& text, std::set<std::string>& functionLike) {
    static const std::regex def("^[ \\t]*#[ \\t]*define[ \\t]+(\\w+)(\\(?)([^\n]*)$",
                                std::regex::multiline);
    static const std::regex upper("^[A-Z][A-Z0-9_]*$");
    static const std::regex handleCast("\\(\\s*(H[A-Z]+|LP[A-Z]+|P[A-Z]+)\\s*\\)");
    static const std::regex lowerWord("^\\s*[a-z_]\\w*\\s*$");
    std::vector<Constant> found;
    for (std::sregex_iterator it(text.begin(), text.end(), def), end; it != end; ++it) {
        std::string name = (*it)[1];
        if (!std::string((*it)[2]).empty()) {
            functionLike.insert(name);
            continue;
        }
        std::string value = Squeeze((*it)[3]);
        // Left out: empty and keyword values (WINAPI, NULL), texts, and values that are
        // pointers (handle casts, resource ids), which the compiler cannot compare.
        if (value.empty() || !std::regex_match(name, upper) || name.rfind("CE_", 0) == 0 ||
            value.find('"') != std::string::npos ||
            value.find("MAKEINTRESOURCE") != std::string::npos ||
            std::regex_search(value, handleCast) || std::regex_match(value, lowerWord))
            continue;
        found.push_back({name, value});
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: LayerScan OUTPUT_DIR HEADER...\n";
        return 2;
    }
    const std::string outDir = argv[1];
    std::vector<Function> functions;
    std::vector<Record> records;
    std::vector<Constant> constants;
    std::vector<std::pair<std::string, std::string>> typeNames;
    std::set<std::string> functionLike;
    std::vector<std::string> headerNames;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        headerNames.push_back(path.substr(path.find_last_of('/') + 1));
        std::string text = StripComments(ReadFile(path));
        for (auto& f : Functions(WithoutDirectives(text))) functions.push_back(f);
        for (auto& r : Records(WithoutDirectives(text))) records.push_back(r);
        for (auto& c : Constants(text, functionLike)) constants.push_back(c);
        for (auto& t : TypeNames(WithoutDirectives(text))) typeNames.push_back(t);
    }
    if (functions.empty() || records.empty() || constants.empty()) {
        std::cerr << "LayerScan: found " << functions.size() << " functions, " << records.size()
                  << " records, " << constants.size() << " constants: nothing to compare\n";
        return 1;
    }

    std::ofstream sig(outDir + "/layer_signatures.inc");
    for (const auto& f : functions) {
        if (kPlatformDifferences.count(f.name)) continue;
        sig << "static_assert(std::is_same_v<decltype(&::" << f.name << "), " << f.result << " ("
            << f.convention << "*)(" << f.params << ")>, \"our " << f.name
            << " is declared differently from the platform's\");\n";
    }

    std::ofstream val(outDir + "/layer_values.cpp");
    for (const auto& h : headerNames) val << "#include \"" << h << "\"\n";
    val << "#include <cstddef>\n#include <cstdio>\n#include <type_traits>\n\n"
           "int main(int argc, char** argv) {\n"
           "    if (argc != 2 || !std::freopen(argv[1], \"w\", stdout)) return 1;\n";
    for (const auto& r : records) {
        if (!kPlatformDifferences.count("sizeof " + r.name))
            val << "    std::printf(\"static_assert(sizeof(" << r.name << ") == %zu, \\\"" << r.name
                << ": our size is %zu\\\");\\n\", sizeof(" << r.name << "), sizeof(" << r.name
                << "));\n";
        for (const auto& fld : r.fields)
            val << "    std::printf(\"static_assert(offsetof(" << r.name << ", " << fld
                << ") == %zu, \\\"" << r.name << "." << fld
                << ": ours is at %zu\\\");\\n\", offsetof(" << r.name << ", " << fld
                << "), offsetof(" << r.name << ", " << fld << "));\n";
    }
    std::set<std::string> recordNames;
    for (const auto& r : records) recordNames.insert(r.name);
    for (const auto& [t, base] : typeNames) {
        // Another name of a record is checked with the record; void has no size.
        if (recordNames.count(base) || base == "void") continue;
        val << "    std::printf(\"static_assert(sizeof(" << t << ") == %zu && std::is_signed_v<"
            << t << "> == %d, \\\"" << t << ": ours has %zu bytes, signed %d\\\");\\n\", sizeof("
            << t << "), (int)std::is_signed_v<" << t << ">, sizeof(" << t
            << "), (int)std::is_signed_v<" << t << ">);\n";
    }
    for (const auto& c : constants) {
        if (functionLike.count(c.value)) continue;  // an alias of a function-like macro
        val << "    std::printf(\"#ifdef " << c.name << "\\nstatic_assert((long long)(" << c.name
            << ") == %lldLL, \\\"" << c.name << ": ours is %lld\\\");\\n#endif\\n\", (long long)("
            << c.name << "), (long long)(" << c.name << "));\n";
    }
    val << "    return std::fclose(stdout) == 0 ? 0 : 1;\n}\n";
    return sig && val ? 0 : 1;
}
