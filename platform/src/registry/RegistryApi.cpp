// The registry calls of winreg.h over the device's RegistryStore.
//
// An opened key is a handle to a small record (database file and key id); the predefined
// roots are the platform's constant handles. Results are the platform's error codes: a
// registry that cannot be opened gives ERROR_CANTOPEN, a read that fails ERROR_CANTREAD, a
// write that fails (another process holding the lock past the wait among the causes)
// ERROR_CANTWRITE, and a write to a registry that may only be read ERROR_ACCESS_DENIED. A
// key opened in a database file that another file has since replaced at its path gives
// ERROR_KEY_DELETED: its id means nothing in the file that is there now.
//
// RegBeginSave and RegEndSave (regsave.h) bracket a save: the store's one transaction for
// every write in between.
#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "registry/ReadBatch.h"
#include "registry/RegistryStore.h"
#include "regsave.h"
#include "winreg.h"

namespace {

using namespace ce::registry;

struct OpenKey {
    std::string database;
    int64_t id;
    uint64_t replacements;  // Replacements() when it was opened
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

LONG ReadError(Status st) {
    return st == Status::NotFound ? ERROR_FILE_NOT_FOUND : ERROR_CANTREAD;
}

LONG WriteError(Status st) {
    switch (st) {
        case Status::Ok: return ERROR_SUCCESS;
        case Status::NotFound: return ERROR_FILE_NOT_FOUND;
        case Status::ReadOnly: return ERROR_ACCESS_DENIED;
        default: return ERROR_CANTWRITE;
    }
}

// The key id behind a handle, in the current device's database; ERROR_SUCCESS or the
// error to return. A call that only reads joins the read batch.
LONG Resolve(HKEY key, sqlite3*& db, int64_t& id, bool reads = false) {
    int root = PredefinedIndex(key);
    uint64_t replacements = 0;
    if (root < 0) {
        std::lock_guard<std::mutex> guard(HandleLock());
        auto* open = reinterpret_cast<OpenKey*>(key);
        if (!Handles().count(open) || open->database != DatabasePath()) return ERROR_INVALID_HANDLE;
        id = open->id;
        replacements = open->replacements;
    }
    db = Connection(nullptr, reads ? Use::Read : Use::Write);
    if (!db) return ERROR_CANTOPEN;
    if (root < 0 && replacements != Replacements()) return ERROR_KEY_DELETED;
    if (reads) JoinReadBatch(db);
    if (root >= 0) {
        id = RootId(db, root);
        if (id == 0) return ERROR_CANTREAD;
    }
    return ERROR_SUCCESS;
}

HKEY NewHandle(int64_t id) {
    auto* open = new OpenKey{DatabasePath(), id, Replacements()};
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

// A name into a caller's buffer of *capacity characters (terminator included): on success
// *capacity becomes the length without terminator; ERROR_MORE_DATA when it does not fit.
LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD capacity) {
    if (!out || !capacity) return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *capacity) return ERROR_MORE_DATA;
    std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
    out[name.size()] = 0;
    *capacity = DWORD(name.size());
    return ERROR_SUCCESS;
}

// Type and bytes of a value found into the caller's out-parameters, as RegQueryValueExW
// and RegEnumValueW give them.
LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (type) *type = value.type;
    if (!size) return ERROR_SUCCESS;
    DWORD stored = DWORD(value.size);
    if (data) {
        if (*size < stored) {
            *size = stored;
            return ERROR_MORE_DATA;
        }
        if (stored) std::memcpy(data, value.bytes.data(), stored);
    }
    *size = stored;
    return ERROR_SUCCESS;
}

// How many bytes of a value the caller can take: none when it asks for the size alone.
size_t Wanted(LPBYTE data, LPDWORD size) {
    return data && size ? size_t(*size) : 0;
}

}  // namespace

LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/,
                          PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    sqlite3* db;
    int64_t id;
    if (LONG r = Resolve(hKey, db, id, true)) return r;
    for (const std::u16string& part : SplitPath(lpSubKey)) {
        Status st = FindChild(db, id, part, id);
        if (st != Status::Ok) return ReadError(st);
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
    if (LONG r = Resolve(hKey, db, id)) return r;
    std::vector<std::u16string> parts = SplitPath(lpSubKey);
    bool createdLast = false;
    {
        Transaction t(db);
        if (!t.Begun()) return WriteError(t.BeginStatus());
        size_t depth = 0;
        if (Status st = KeyDepth(db, id, depth); st != Status::Ok) return WriteError(st);
        if (depth + parts.size() > MaxKeyDepth) return ERROR_INVALID_PARAMETER;
        for (const std::u16string& part : parts) {
            Status st = CreateChild(db, id, part, id, &createdLast);
            if (st != Status::Ok) return WriteError(st);
        }
        if (!t.Commit()) return ERROR_CANTWRITE;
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
    if (LONG r = Resolve(hKey, db, id, true)) return r;
    Value value;
    Status st = GetValue(db, id, Text(lpValueName), value, Wanted(lpData, lpcbData));
    if (st != Status::Ok) return ReadError(st);
    return CopyData(value, lpType, lpData, lpcbData);
}

LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                          LPDWORD /*lpReserved*/, LPWSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    sqlite3* db;
    int64_t id;
    if (LONG r = Resolve(hKey, db, id, true)) return r;
    Key child;
    Status st = ChildAt(db, id, dwIndex, child);
    if (st == Status::NotFound) return ERROR_NO_MORE_ITEMS;
    if (st != Status::Ok) return ERROR_CANTREAD;
    if (LONG r = CopyName(child.name, lpName, lpcchName)) return r;
    // Keys here have no class and no time of their own.
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    sqlite3* db;
    int64_t id;
    if (LONG r = Resolve(hKey, db, id, true)) return r;
    Value value;
    Status st = ValueAt(db, id, dwIndex, value, Wanted(lpData, lpcbData));
    if (st == Status::NotFound) return ERROR_NO_MORE_ITEMS;
    if (st != Status::Ok) return ERROR_CANTREAD;
    if (LONG r = CopyName(value.name, lpValueName, lpcchValueName)) return r;
    return CopyData(value, lpType, lpData, lpcbData);
}

LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                           const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    sqlite3* db;
    int64_t id;
    if (LONG r = Resolve(hKey, db, id)) return r;
    Status exists = KeyExists(db, id);
    if (exists == Status::NotFound) return ERROR_INVALID_HANDLE;
    if (exists != Status::Ok) return ERROR_CANTREAD;
    std::string bytes(
        reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")), cbData);
    return WriteError(SetValue(db, id, Text(lpValueName), dwType, bytes));
}

LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    sqlite3* db;
    int64_t id;
    if (LONG r = Resolve(hKey, db, id)) return r;
    return WriteError(DeleteValue(db, id, Text(lpValueName)));
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    if (PredefinedIndex(hKey) >= 0) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(HandleLock());
    auto* open = reinterpret_cast<OpenKey*>(hKey);
    if (!Handles().erase(open)) return ERROR_INVALID_HANDLE;
    delete open;
    if (Handles().empty()) LastKeyClosed();
    return ERROR_SUCCESS;
}

LONG WINAPI RegBeginSave(void) {
    if (SaveOpen()) return ERROR_BUSY;
    if (!Connection(nullptr, Use::Write)) return ERROR_CANTOPEN;
    switch (BeginSave()) {
        case Status::Ok: return ERROR_SUCCESS;
        case Status::ReadOnly: return ERROR_ACCESS_DENIED;
        default: return ERROR_CANTWRITE;
    }
}

LONG WINAPI RegEndSave(BOOL commit) {
    switch (EndSave(commit != FALSE)) {
        case Status::Ok: return ERROR_SUCCESS;
        case Status::NotFound: return ERROR_INVALID_FUNCTION;
        default: return ERROR_CANTWRITE;
    }
}
