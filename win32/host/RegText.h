// RegText - the registry as text for the Win32 Today host, in todayhost's `.reg` forms
// (common/RegText), so that both sides start from the same values and can be compared
// byte for byte.
#pragma once

#include <string>

namespace kbhost {

// Applies a .reg text to the registry; false with "line N: ..." for a malformed text
// (then nothing is changed) or with the reason a key or value could not be written.
bool ImportRegText(const std::string& text, std::string& error);
// The values of one key under HKEY_LOCAL_MACHINE, one `"name"=...` line each (a hex value
// on one line).
bool ExportRegValues(const std::wstring& key, std::string& out);

}  // namespace kbhost
