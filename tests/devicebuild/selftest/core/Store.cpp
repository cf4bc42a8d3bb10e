// A device-style source of the self-test: files, code pages and the registry as the device
// code uses them. Compiles as it stands.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int ReadFirstByte(LPCWSTR path) {
    FILE* file = _wfopen(path, TEXT("rb"));
    if (file == NULL) return -1;
    int byte = fgetc(file);
    fclose(file);
    return byte;
}

DWORD ReadDword(HKEY key, LPCWSTR name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    RegQueryValueExW(key, name, NULL, &type, (LPBYTE)&value, &size);
    return value;
}

size_t NarrowLength(const WCHAR* text) {
    return wcstombs(NULL, text, 0);
}
