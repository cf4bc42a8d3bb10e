// Resource - FindResourceW, LoadResource, LockResource, SizeofResource and LoadIconW over
// the resource table of a module's descriptor (ModuleDescriptor.h).
//
// Types and names are numbers (MAKEINTRESOURCE) or strings, compared without regard to
// case; "#123" names the number 123. An HRSRC is the address of the table row and the
// loaded data is the module's constant bytes, so LoadResource needs no release.
#include "kernel/Module.h"
#include "windows.h"

namespace {

WCHAR Upper(WCHAR c) {
    return (c >= u'a' && c <= u'z') ? WCHAR(c - u'a' + u'A') : c;
}

// Whether a table entry (number or upper-case string) is the one asked for.
bool Matches(const WCHAR* wanted, const WCHAR* entryName, WORD entryId) {
    if (IS_INTRESOURCE(wanted))
        return !entryName && entryId == WORD(reinterpret_cast<ULONG_PTR>(wanted));
    if (wanted[0] == u'#') {
        unsigned long v = 0;
        const WCHAR* p = wanted + 1;
        if (!*p) return false;
        for (; *p; ++p) {
            if (*p < u'0' || *p > u'9') return false;
            v = v * 10 + unsigned(*p - u'0');
            if (v > 0xFFFF) return false;
        }
        return !entryName && entryId == v;
    }
    if (!entryName) return false;
    size_t i = 0;
    for (; wanted[i] && entryName[i]; ++i)
        if (Upper(wanted[i]) != entryName[i]) return false;
    return wanted[i] == 0 && entryName[i] == 0;
}

const CeResource* FindIn(HMODULE module, LPCWSTR name, LPCWSTR type) {
    ce::kernel::LoadedModule* m =
        ce::kernel::FindModule(module ? module : ce::kernel::ProcessModule());
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const CeModuleDescriptor* d = m->descriptor;
    bool typeSeen = false;
    for (uint32_t i = 0; i < d->resourceCount; ++i) {
        const CeResource& r = d->resources[i];
        if (!Matches(type, r.typeName, r.typeId)) continue;
        typeSeen = true;
        if (Matches(name, r.name, r.nameId)) return &r;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return reinterpret_cast<HRSRC>(const_cast<CeResource*>(FindIn(hModule, lpName, lpType)));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* r = reinterpret_cast<const CeResource*>(hResInfo);
    return reinterpret_cast<HGLOBAL>(const_cast<BYTE*>(r->data));
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const CeResource*>(hResInfo)->size;
}

// Our resource compiler builds no icons, so an icon is never found: the caller gets null,
// as the platform answers for a module without that icon.
HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}
