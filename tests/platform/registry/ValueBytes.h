// ValueBytes - writing registry values with the layer's calls, for the registry tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "winreg.h"

namespace kb::test {

// The bytes of a UTF-16 text as a REG_SZ value holds them.
inline std::string Utf16Bytes(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Creates the key under HKEY_LOCAL_MACHINE as needed and sets the value to exactly these bytes.
inline void SetValue(const WCHAR* path, const WCHAR* name, DWORD type, const std::string& bytes) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             DWORD(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace kb::test
