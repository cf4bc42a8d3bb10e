// Selection - see Selection.h.
#include "Selection.h"

namespace host {

// Moves an index by one and holds it within 0 to count - 1: with 3 items, Down from 2 stays at 2.
int MoveSelection(int current, int count, NavKey key) {
    if (count <= 0) return -1;
    const bool forward = key == NavKey::Down || key == NavKey::Right;
    if (current < 0 || current >= count) return forward ? 0 : count - 1;
    if (forward) return current + 1 < count ? current + 1 : current;
    return current > 0 ? current - 1 : current;
}

}  // namespace host
