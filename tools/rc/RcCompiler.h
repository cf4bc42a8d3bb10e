// RcCompiler - compiles a resource script in the platform's .rc syntax into resources.
//
// The subset the device modules need:
//   // and /* */ comments; #pragma code_page(65001|1251|1252); #define NAME number;
//   #include <...> (system headers, ignored);
//   LANGUAGE primary, sub (numbers or LANG_/SUBLANG_ names) before or inside a resource;
//   NAME TYPE [memory flags] BEGIN ... END (or { }), where NAME is a number, an identifier
//   or a string, and TYPE is MENU or a user-defined type (a number, an identifier or a
//   string such as "CEUX");
//   user-defined data: numbers (WORDs; a trailing L makes a DWORD), "narrow" strings (the
//   script's bytes, no terminator) and L"wide" strings (UTF-16, no terminator), commas
//   optional;
//   MENU: MENUITEM "text", id [, GRAYED | CHECKED | INACTIVE | MENUBREAK | MENUBARBREAK],
//   MENUITEM SEPARATOR, POPUP "text" [, flags] BEGIN ... END.
// A MENU is stored as the platform's menu template: WORD version 0, WORD header size 0,
// then per item WORD flags (MF_POPUP for a pop-up, MF_END on the last item of a level),
// WORD id (not for a pop-up), the UTF-16 text with its terminator; a pop-up is followed by
// its own items. String names and string types are stored in upper case.
// Any error stops the compilation with "file:line: what is wrong".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb::rc {

struct ResourceId {
    bool isName = false;
    uint16_t id = 0;
    std::u16string name;  // upper case, when isName
    bool operator==(const ResourceId&) const = default;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

constexpr uint16_t kTypeMenu = 4;

struct CompileResult {
    bool ok = false;
    std::vector<Resource> resources;
    std::string error;  // "file:line: message" when !ok
};

// `fileName` is only used in messages.
CompileResult CompileRc(const std::string& fileName, const std::string& text);

}  // namespace kb::rc
