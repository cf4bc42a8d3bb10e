// ModuleDescriptor - what a device module (an item DLL or a program EXE) tells the loader.
//
// On the device a module is a PE image with an export table and a resource section. Our
// Linux build links the module's code into a shared object that exports exactly one symbol
// by name, `CeModule`, of this type. The build generates it from the module's .def file
// (the ordinal table) and its compiled .rc file (the resource table), so the loader never
// looks up any other symbol with dlsym. Everything here is constant data of the module.
#pragma once

#include <cstdint>

#include "windows.h"

extern "C" {

enum CeModuleKind : uint32_t { CeModuleDll = 1, CeModuleExe = 2 };

typedef BOOL(WINAPI* CeDllEntry)(HANDLE module, DWORD reason, LPVOID reserved);
typedef int(WINAPI* CeExeEntry)(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine,
                                int show);

// One row of the export table. `name` is null for an export marked NONAME, which can
// only be found by its ordinal.
struct CeExport {
    WORD ordinal;
    const char* name;
    FARPROC proc;
};

// One resource. A type or name is either a number (`typeId`/`nameId`, the string null) or
// an upper-case UTF-16 string with a terminator (the id then 0).
struct CeResource {
    const WCHAR* typeName;
    WORD typeId;
    const WCHAR* name;
    WORD nameId;
    WORD language;
    const BYTE* data;
    DWORD size;
};

constexpr uint32_t kCeModuleMagic = 0x4D454543;  // "CEEM"
constexpr uint32_t kCeModuleVersion = 1;

struct CeModuleDescriptor {
    uint32_t magic;    // kCeModuleMagic
    uint32_t version;  // kCeModuleVersion
    CeModuleKind kind;
    CeDllEntry dllEntry;  // CeModuleDll: DllMain
    CeExeEntry exeEntry;  // CeModuleExe: WinMain
    const CeExport* exports;
    uint32_t exportCount;
    const CeResource* resources;
    uint32_t resourceCount;
};

}  // extern "C"

// The name of the one symbol a module exports.
#define CE_MODULE_SYMBOL "CeModule"
