// Module - the loader's view of a device module, for the host and the rest of the layer.
//
// An HMODULE is the address of a LoadedModule. LoadLibraryW maps the device path, opens the
// file beneath the device root, copies its bytes into a memory file sealed against any
// change (at most 256 MiB), checks from those bytes that it is a module of ours
// (ModuleFile.h) before dlopen runs any of it, dlopens that same memory file, so that what
// runs is exactly what was checked whatever happens to the file meanwhile, checks its
// descriptor (ModuleDescriptor.h) and then calls a DLL's entry with reason 1; FreeLibrary
// calls it with reason 0 before dlclose. A module loaded twice is opened once and counted.
// An EXE module is loaded the same way (its entry is not called on load) and started with
// RunProgram.
#pragma once

#include <string>

#include "kernel/ModuleDescriptor.h"
#include "cehost.h"
#include "windows.h"

namespace ce::kernel {

struct LoadedModule {
    void* dl = nullptr;
    const CeModuleDescriptor* descriptor = nullptr;
    std::u16string
        devicePath;  // as the module was asked for, e.g. \Program Files\Korbintal\Korbintal.dll
    std::string linuxPath;
    std::string loadedAs;  // the name dlopen was given: /proc/self/fd/<image>
    int image = -1;        // the sealed memory file of the module's bytes
    int references = 0;
    // Screen pixels per unit of the windows this module makes: decided when the module is
    // loaded. A module without the "CEUX" / "HI_RES_AWARE" resource on a screen of more
    // than 96 dpi runs in the emulation of the 96-dpi screen (2 at 480 x 640); 1 otherwise.
    int unit = 1;
};

// The module behind a handle, or null when it is not a loaded module.
LoadedModule* FindModule(HMODULE module);

// The module whose resources FindResourceW(NULL, ...) uses and whose path
// GetModuleFileNameW(NULL, ...) gives: the program started by `todayhost start`.
void SetProcessModule(HMODULE module);
HMODULE ProcessModule();

// The unit of the windows a module makes (LoadedModule::unit; 1 for no module).
int ModuleUnit(HMODULE module);
// The unit of the process's program: what the calls that answer without a window
// (GetSystemMetrics, GetDeviceCaps of a screen context, the stock system font) scale by.
int ProgramUnit();

// RunProgram (an EXE module to its end) is declared in cehost.h.
// For tests: called once a module file's bytes have been checked, before anything of it is
// loaded, with the file's Linux path (null: none).
void SetModuleCheckedHook(void (*hook)(const std::string& linuxPath));

}  // namespace ce::kernel
