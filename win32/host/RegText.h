// RegText - the registry as text for the Win32 Today host, in todayhost's `.reg` forms, so
// that both sides start from the same values and can be compared byte for byte:
// `"name"="text"` is a REG_SZ of the UTF-16 characters without a terminator, `dword:` a
// REG_DWORD, `hex(N):` any other bytes (on one line here; continued lines are read too).
#pragma once

#include <string>

namespace kbhost {

// Makes the keys under HKEY_LOCAL_MACHINE and sets their values; false with a reason.
bool ImportRegText(const std::string& text, std::string& error);
// The values of one key under HKEY_LOCAL_MACHINE, one `"name"=...` line each.
bool ExportRegValues(const std::wstring& key, std::string& out);

}  // namespace kbhost
