// Wide text as UTF-8 for comparisons that print readably when they fail.
#pragma once

#include <string>

#include "kernel/Utf8.h"
#include "windef.h"

namespace kb::test {

inline std::string Utf8(const WCHAR* s, size_t n = std::string::npos) {
    return ce::Utf8FromWide(s, n == std::string::npos ? size_t(-1) : n);
}

inline std::string Utf8(const std::u16string& s) {
    return Utf8(s.c_str(), s.size());
}

}  // namespace kb::test
