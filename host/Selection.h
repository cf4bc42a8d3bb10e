// Selection - where the Today screen's selection goes for a navigation key.
//
// Items are numbered from the top (0 is the host's own date and owner line). No selection
// is -1. Up and left go to the item above, down and right to the item below; the
// selection stops at the first and the last item. From no selection, down (and right)
// take the first item, up (and left) the last. With no items, nothing is selected.
#pragma once

namespace host {

enum class NavKey { Up, Down, Left, Right };

int MoveSelection(int current, int count, NavKey key);

}  // namespace host
