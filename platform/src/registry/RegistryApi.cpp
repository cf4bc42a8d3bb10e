// The registry calls of winreg.h over the device's RegistryStore.
//
// An opened key is a handle to a small record (database file and key id); the predefined
// roots are the platform's constant handles. Results are the platform's error codes.
#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "registry/RegistryStore.h"
#include "winreg.h"

namespace {

using namespace ce::registry;

struct OpenKey {
    std::string database;
    int64_t id;
};

std::mutex& HandleLock() {
    static std::mutex m;
    return m;
}

std::set<OpenKey*>& Handles() {
    static std::set<OpenKey*> handles;
    return handles;
}

int PredefinedIndex(HKEY key) {
    auto v = reinterpret_cast<uintptr_t>(key);
    uint32_t low = uint32_t(v);
    if ((v >> 32) != 0 && (v >> 32) != 0xFFFFFFFFu) return -1;
    if (low >= 0x80000000u && low <= 0x80000003u) return int(low - 0x80000000u);
    return -1;
}

// The key id behind a handle, in the current device's database; false for a bad handle.
bool Resolve(HKEY key, sqlite3*& db, int64_t& id) {
    db = Connection();
    if (!db) return false;
    int root = PredefinedIndex(key);
    if (root >= 0) {
        id = RootId(db, root);
        return id != 0;
    }
    std::lock_guard<std::mutex> guard(HandleLock());
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (!Handles().count(open) || open->database != DatabasePath()) return false;
    id = open->id;
    return true;
}

HKEY NewHandle(int64_t id) {
    auto* open = new OpenKey{DatabasePath(), id};
    std::lock_guard<std::mutex> guard(HandleLock());
    Handles().insert(open);
    return reinterpret_cast<HKEY>(open);
}

std::u16string Text(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string();
}

// The components of a subkey path; empty components (doubled or edge backslashes) are
// passed over.
std::vector<std::u16string> SplitPath(LPCWSTR path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (const WCHAR* p = path; p && *p; ++p) {
        if (*p == u'\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/,
                          PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    sqlite3* db;
    int64_t id;
    if (!Resolve(hKey, db, id)) return ERROR_INVALID_HANDLE;
    for (const std::u16string& part : SplitPath(lpSubKey)) {
        id = FindChild(db, id, part);
        if (id == 0) return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = NewHandle(id);
    return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                            DWORD /*dwOptions*/, REGSAM /*samDesired*/,
                            LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    sqlite3* db;
    int64_t id;
    if (!Resolve(hKey, db, id)) return ERROR_INVALID_HANDLE;
    bool createdLast = false;
    {
        Transaction t(db);
        if (!t.Begun()) return ERROR_ACCESS_DENIED;
        for (const std::u16string& part : SplitPath(lpSubKey)) {
            id = CreateChild(db, id, part, &createdLast);
            if (id == 0) return ERROR_ACCESS_DENIED;
        }
        if (!t.Commit()) return ERROR_ACCESS_DENIED;
    }
    if (lpdwDisposition)
        *lpdwDisposition = createdLast ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(id);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    sqlite3* db;
    int64_t id;
    if (!Resolve(hKey, db, id)) return ERROR_INVALID_HANDLE;
    Value value;
    if (!GetValue(db, id, Text(lpValueName), value)) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = value.type;
    DWORD size = DWORD(value.bytes.size());
    if (!lpcbData) return ERROR_SUCCESS;
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(lpData, value.bytes.data(), size);
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                           const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    sqlite3* db;
    int64_t id;
    if (!Resolve(hKey, db, id)) return ERROR_INVALID_HANDLE;
    if (!KeyExists(db, id)) return ERROR_INVALID_HANDLE;
    std::string bytes(
        reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")), cbData);
    return SetValue(db, id, Text(lpValueName), dwType, bytes) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    sqlite3* db;
    int64_t id;
    if (!Resolve(hKey, db, id)) return ERROR_INVALID_HANDLE;
    return DeleteValue(db, id, Text(lpValueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    if (PredefinedIndex(hKey) >= 0) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(HandleLock());
    auto* open = reinterpret_cast<OpenKey*>(hKey);
    if (!Handles().erase(open)) return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}
