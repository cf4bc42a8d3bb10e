// Module - LoadLibraryW, GetProcAddressW, FreeLibrary, GetModuleFileNameW over dlopen.
#include "kernel/Module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "kernel/Beneath.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "kernel/ModuleFile.h"

namespace ce::kernel {
namespace {

// Loads device modules as shared objects and keeps them in one registry, counted by reference. A
// load goes through Open, which checks the file, dlopens it, checks its descriptor and registers
// it; LoadLibraryW or RunProgram then calls the entry that the descriptor gives. A handle is the
// address of the registry's entry, and FreeLibrary, GetProcAddressW and GetModuleFileNameW look it
// up with FindModule before they use it. When the count falls to zero, Close drops the entry and
// unloads the object, so a DLL's detach call has to come before it.
struct Registry {
    // The map owns the modules; raw pointers and handles to one are valid until Close erases its
    // entry.
    std::map<std::string, std::unique_ptr<LoadedModule>> byPath;  // Linux path -> module
    HMODULE processModule = nullptr;
    int programUnit = 1;  // the process module's unit, kept for the calls on the paint path
};

void (*checkedHook)(const std::string&) = nullptr;

Registry& Modules() {
    static Registry* registry = new Registry;  // lives to the end, past static destructors
    return *registry;
}

HMODULE Handle(LoadedModule* m) {
    return reinterpret_cast<HMODULE>(m);
}

// Whether the module says it draws for the screen's real resolution itself.
bool HighResolutionAware(HMODULE module) {
    // The probe must not show in the caller's last error, since a module without the resource is
    // an ordinary case.
    DWORD saved = GetLastError();
    bool aware = FindResourceW(module, u"HI_RES_AWARE", u"CEUX") != nullptr;
    SetLastError(saved);
    return aware;
}

// The largest file taken for a module: far beyond any of ours, small enough to copy.
constexpr off_t kMaxModuleBytes = off_t(256) << 20;

// Linux's flag for a memory file that may be mapped executable (older headers lack it).
constexpr unsigned kMemfdExec = 0x0010U;

// A memory file holding the bytes of the open file fd, sealed so that nothing can change
// them, or -1 with the error and its reason.
int SealedCopy(int fd, DWORD& error, std::string& detail) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = ERROR_BAD_FORMAT;
        detail = std::strerror(errno);
        return -1;
    }
    if (st.st_size > kMaxModuleBytes) {
        error = ERROR_BAD_FORMAT;
        detail = "larger than any module (" + std::to_string(st.st_size) + " bytes)";
        return -1;
    }
    int image = memfd_create("module", MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemfdExec);
    if (image < 0 && errno == EINVAL)  // a kernel that knows no such flag maps any memory file
        image = memfd_create("module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (image < 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        detail = std::string("no memory file for the module: ") + std::strerror(errno);
        return -1;
    }
    // Up to the end of the file as it is now, and never past the bound.
    off_t copied = 0;
    for (;;) {
        ssize_t n = sendfile(image, fd, nullptr, size_t(kMaxModuleBytes + 1 - copied));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) break;
            error = errno == ENOMEM || errno == ENOSPC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT;
            detail = std::string("the module cannot be read: ") + std::strerror(errno);
            close(image);
            return -1;
        }
        copied += n;
        if (copied > kMaxModuleBytes) {
            error = ERROR_BAD_FORMAT;
            detail = "larger than any module";
            close(image);
            return -1;
        }
    }
    if (fcntl(image, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        detail = std::string("the module's copy cannot be sealed: ") + std::strerror(errno);
        close(image);
        return -1;
    }
    return image;
}

// dlclose, then the memory file. The loader knows a module by the name it was loaded
// under, /proc/self/fd/N: while the loader still holds it (a module that cannot be
// unloaded), N stays open, so that no later module is loaded under that name and taken
// for it.
void Unload(void* dl, const std::string& loadedAs, int image) {
    dlclose(dl);
    if (void* still = dlopen(loadedAs.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        return;
    }
    close(image);
}

// Opens the module file; a file that is no module of ours fails with ERROR_BAD_FORMAT.
LoadedModule* Open(const WCHAR* devicePath, DWORD& error, std::string& detail) {
    std::string linuxPath;
    if (!devicePath || !MapDevicePath(devicePath, linuxPath)) {
        error = ERROR_MOD_NOT_FOUND;
        detail = "the path does not map onto the device";
        return nullptr;
    }
    // The file is opened beneath the root and checked before dlopen, which would run its
    // static constructors.
    int fd = OpenRegularDeviceFile(linuxPath, O_RDONLY);
    if (fd < 0) {
        error = ERROR_MOD_NOT_FOUND;
        detail = errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
        return nullptr;
    }
    Registry& r = Modules();
    auto it = r.byPath.find(linuxPath);
    if (it != r.byPath.end()) {
        close(fd);
        ++it->second->references;
        return it->second.get();
    }
    // What is checked and loaded is a sealed copy of the file's bytes, not the file: another
    // process may change the file or put another at its path at any time.
    int image = SealedCopy(fd, error, detail);
    close(fd);
    if (image < 0) return nullptr;
    if (!IsDeviceModuleFile(image, detail)) {
        close(image);
        error = ERROR_BAD_FORMAT;
        return nullptr;
    }
    if (checkedHook) checkedHook(linuxPath);
    const std::string loadedAs = "/proc/self/fd/" + std::to_string(image);
    void* dl = dlopen(loadedAs.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        close(image);
        error = ERROR_BAD_FORMAT;
        const char* why = dlerror();
        detail = why ? why : "dlopen failed";
        return nullptr;
    }
    auto* descriptor = static_cast<const CeModuleDescriptor*>(dlsym(dl, CE_MODULE_SYMBOL));
    if (!descriptor || descriptor->magic != kCeModuleMagic ||
        descriptor->version != kCeModuleVersion) {
        Unload(dl, loadedAs, image);
        error = ERROR_BAD_FORMAT;
        detail = "no module descriptor";
        return nullptr;
    }
    auto m = std::make_unique<LoadedModule>();
    m->dl = dl;
    m->descriptor = descriptor;
    m->devicePath = devicePath;
    m->linuxPath = linuxPath;
    m->loadedAs = loadedAs;
    m->image = image;
    m->references = 1;
    LoadedModule* raw = m.get();
    r.byPath[linuxPath] = std::move(m);
    raw->unit = HighResolutionAware(Handle(raw)) ? 1 : ScaleUnit();
    return raw;
}

void Close(LoadedModule* m) {
    Registry& r = Modules();
    void* dl = m->dl;
    if (r.processModule == Handle(m)) {
        r.processModule = nullptr;
        r.programUnit = 1;
    }
    const std::string loadedAs = m->loadedAs;
    const int image = m->image;
    r.byPath.erase(m->linuxPath);
    Unload(dl, loadedAs, image);
}

}  // namespace

void SetModuleCheckedHook(void (*hook)(const std::string& linuxPath)) {
    checkedHook = hook;
}

LoadedModule* FindModule(HMODULE module) {
    if (!module) return nullptr;
    // The handle is compared as an address and not read, so a value that belongs to no loaded
    // module gives null.
    for (auto& [path, m] : Modules().byPath)
        if (Handle(m.get()) == module) return m.get();
    return nullptr;
}

// Takes no reference. The unit is computed here once, so ProgramUnit needs no search of the
// registry; null gives unit 1.
void SetProcessModule(HMODULE module) {
    Modules().processModule = module;
    Modules().programUnit = ModuleUnit(module);
}
HMODULE ProcessModule() {
    return Modules().processModule;
}

int ModuleUnit(HMODULE module) {
    LoadedModule* m = FindModule(module);
    return m ? m->unit : 1;
}

int ProgramUnit() {
    return Modules().programUnit;
}

bool RunProgram(const std::u16string& devicePath, const std::u16string& commandLine, int& exitCode,
                std::string& error) {
    DWORD code = 0;
    LoadedModule* m = Open(reinterpret_cast<const WCHAR*>(devicePath.c_str()), code, error);
    if (!m) return false;
    if (m->descriptor->kind != CeModuleExe || !m->descriptor->exeEntry) {
        error = "not a program";
        // Open does not call a DLL's entry, so no detach call is due when this drops the last
        // count. A DLL that was loaded before stays loaded with its earlier count.
        if (--m->references == 0) Close(m);
        return false;
    }
    HMODULE previous = ProcessModule();
    SetProcessModule(Handle(m));
    // WinMain takes a writable command line, so it gets a copy that lives until it returns.
    std::u16string cmd = commandLine;
    exitCode = m->descriptor->exeEntry(reinterpret_cast<HINSTANCE>(Handle(m)), nullptr,
                                       reinterpret_cast<LPWSTR>(cmd.data()), SW_SHOW);
    // The previous program is put back before the release, so that Close does not find this module
    // as the process module and reset the unit.
    SetProcessModule(previous);
    if (--m->references == 0) Close(m);
    return true;
}

}  // namespace ce::kernel

using ce::kernel::FindModule;
using ce::kernel::LoadedModule;

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    DWORD error = 0;
    std::string detail;
    LoadedModule* m = ce::kernel::Open(lpLibFileName, error, detail);
    if (!m) {
        if (error == ERROR_BAD_FORMAT)
            std::fprintf(stderr, "LoadLibraryW %s: %s\n", ce::JsonQuoteWide(lpLibFileName).c_str(),
                         detail.c_str());
        SetLastError(error);
        return nullptr;
    }
    HMODULE handle = reinterpret_cast<HMODULE>(m);
    // A count of 1 means that this call loaded the module. A further load of a held module comes
    // back with 2 or more and does not attach again.
    if (m->references == 1 && m->descriptor->kind == CeModuleDll && m->descriptor->dllEntry) {
        if (!m->descriptor->dllEntry(reinterpret_cast<HANDLE>(handle), DLL_PROCESS_ATTACH,
                                     nullptr)) {
            // A DLL that refuses to attach is unloaded without a detach call, and its handle is
            // not given out.
            ce::kernel::Close(m);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return handle;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    LoadedModule* m = FindModule(hLibModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->references > 0) return TRUE;
    // The detach call comes before Close because its code is still needed, and the handle still
    // resolves while the DLL cleans up.
    if (m->descriptor->kind == CeModuleDll && m->descriptor->dllEntry)
        m->descriptor->dllEntry(reinterpret_cast<HANDLE>(hLibModule), DLL_PROCESS_DETACH, nullptr);
    ce::kernel::Close(m);
    return TRUE;
}

FARPROC WINAPI GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
    LoadedModule* m = FindModule(hModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const CeModuleDescriptor* d = m->descriptor;
    // A pointer value below 0x10000 is an ordinal, not an address: the value 3 finds the row whose
    // ordinal is 3. Null matches in neither branch and ends in ERROR_PROC_NOT_FOUND.
    if (lpProcName && IS_INTRESOURCE(lpProcName)) {
        WORD ordinal = WORD(reinterpret_cast<ULONG_PTR>(lpProcName));
        for (uint32_t i = 0; i < d->exportCount; ++i)
            if (d->exports[i].ordinal == ordinal) return d->exports[i].proc;
    } else if (lpProcName) {
        // Names are compared exactly, case included; NONAME rows have a null name and are passed
        // over.
        std::string name = ce::Utf8FromWide(lpProcName);
        for (uint32_t i = 0; i < d->exportCount; ++i)
            if (d->exports[i].name && name == d->exports[i].name) return d->exports[i].proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string path;
    // Null stands for the program that runs; it stays null when there is none, and the branch
    // below then answers for the shell.
    if (!hModule) hModule = ce::kernel::ProcessModule();
    if (LoadedModule* m = FindModule(hModule)) {
        path = m->devicePath;
    } else if (!hModule) {
        path = u"\\Windows\\shell32.exe";  // the Today screen's own process
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equality counts as too small, because the terminator needs a place. A path of 6 characters
    // with nSize 6 gives 5 characters, a terminator and the return value 6; with nSize 7 it fits
    // and also returns 6, so the last error tells the two apart.
    if (path.size() >= nSize) {
        // Cut to the buffer with a terminator, as the platform does, and say so.
        for (DWORD i = 0; i + 1 < nSize; ++i) lpFilename[i] = path[i];
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    for (size_t i = 0; i < path.size(); ++i) lpFilename[i] = path[i];
    lpFilename[path.size()] = 0;
    return DWORD(path.size());
}
