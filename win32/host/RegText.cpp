// RegText - see RegText.h.
#include "host/RegText.h"

#include <windows.h>

#include <vector>

#include "common/RegText.h"

namespace kbhost {
namespace {

using kb::reg::Operation;

// The desktop registry's bound on key nesting.
constexpr size_t kMaxKeyDepth = 512;

// Wine and Windows use a 16-bit WCHAR, so the cast keeps the text as it is. The pointer is into s
// and lasts only as long as s does.
const WCHAR* W(const std::u16string& s) {
    return reinterpret_cast<const WCHAR*>(s.c_str());
}

HKEY RootKey(int root) {
    switch (root) {
        case kb::reg::ClassesRoot: return HKEY_CLASSES_ROOT;
        case kb::reg::CurrentUser: return HKEY_CURRENT_USER;
        case kb::reg::Users: return HKEY_USERS;
        default: return HKEY_LOCAL_MACHINE;
    }
}

// Joins the parts with backslashes and puts none in front: "Software" and "Microsoft" give
// Software\Microsoft. No parts give an empty path, which names the root itself.
std::u16string Path(const Operation& op) {
    std::u16string path;
    for (const std::u16string& part : op.path) path += (path.empty() ? u"" : u"\\") + part;
    return path;
}

// One key operation; key is then the open key its values go to (NULL for a deletion).
LONG ApplyKey(const Operation& op, HKEY& key) {
    // The previous key is closed first, so an import holds at most one open key.
    if (key) RegCloseKey(key);
    key = NULL;
    const std::u16string path = Path(op);
    if (op.kind == Operation::DeleteKey) {
        LONG r = RegDeleteTreeW(RootKey(op.root), W(path));
        // A key that is already absent counts as deleted, so the same text can be applied again.
        return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
    }
    // Opens the key if it exists, keeping its values, and otherwise creates it with any missing
    // parents.
    return RegCreateKeyExW(RootKey(op.root), W(path), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
}

LONG ApplyValue(const Operation& op, HKEY key) {
    // A NULL name selects the key's default value.
    const WCHAR* name = op.name.empty() ? NULL : W(op.name);
    if (op.kind == Operation::DeleteValue) {
        LONG r = RegDeleteValueW(key, name);
        return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
    }
    return RegSetValueExW(key, name, 0, op.type,
                          op.bytes.empty() ? NULL : reinterpret_cast<const BYTE*>(op.bytes.data()),
                          DWORD(op.bytes.size()));
}

}  // namespace

// Operations run in text order, because a value goes to the key that the last key operation
// opened. A write that fails midway leaves the earlier ones in place.
bool ImportRegText(const std::string& text, std::string& error) {
    std::vector<Operation> ops;
    if (!kb::reg::ParseRegText(text, kMaxKeyDepth, ops, error)) return false;
    HKEY key = NULL;
    for (const Operation& op : ops) {
        const bool isKey = op.kind == Operation::CreateKey || op.kind == Operation::DeleteKey;
        LONG r = isKey ? ApplyKey(op, key) : ApplyValue(op, key);
        if (r != ERROR_SUCCESS) {
            error = std::string(isKey ? "cannot write the key " : "cannot write a value of ") +
                    "(error " + std::to_string(r) + ")";
            if (key) RegCloseKey(key);
            return false;
        }
    }
    if (key) RegCloseKey(key);
    return true;
}

// Lines are appended to out; a key without values adds nothing and still returns true.
bool ExportRegValues(const std::wstring& path, std::string& out) {
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD nameLength = 512, type = 0, size = 0;
        LONG r = RegEnumValueW(key, i, name, &nameLength, NULL, &type, NULL, &size);
        if (r != ERROR_SUCCESS) break;
        std::vector<BYTE> bytes(size);
        // The size query has overwritten nameLength with the name's length, so the full capacity
        // is restored for the second call.
        nameLength = 512;
        if (RegEnumValueW(key, i, name, &nameLength, NULL, &type, bytes.data(), &size) !=
            ERROR_SUCCESS)
            break;
        const std::u16string valueName(reinterpret_cast<const char16_t*>(name), nameLength);
        const std::string data(reinterpret_cast<const char*>(bytes.data()), size);
        out += kb::reg::ValueLine(valueName, type, data, false) + "\n";
    }
    RegCloseKey(key);
    return true;
}

}  // namespace kbhost
