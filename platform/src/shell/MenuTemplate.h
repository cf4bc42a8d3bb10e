// MenuTemplate - reads the platform's binary menu template (a RT_MENU resource).
//
// The stored form: a header of two WORDs (version 0, offset of the first item after the
// header), then the items. A plain item is WORD flags, WORD command id, and its UTF-16 text
// with a terminator; a pop-up (MF_POPUP) has no id and is followed by its own items. The
// item that carries MF_END is the last of its level. All WORDs are little-endian and the
// data need not be aligned. The reader never reads past the given size: a template cut
// short or nested deeper than kMaxMenuDepth is an error, not a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace ce::shell {

constexpr int kMaxMenuDepth = 8;

struct MenuItem {
    UINT id = 0;     // 0 for a pop-up
    UINT flags = 0;  // the stored flags, MF_END included
    std::u16string text;
    std::vector<MenuItem> children;  // the pop-up's items
    bool IsPopup() const { return (flags & MF_POPUP) != 0; }
};

// Fills items with the top level of the menu. Returns false with a short reason when the
// template is malformed; items is then left empty.
bool ParseMenuTemplate(const uint8_t* data, size_t size, std::vector<MenuItem>& items,
                       std::string& error);

}  // namespace ce::shell
