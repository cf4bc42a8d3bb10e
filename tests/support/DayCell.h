// DayCell - where the item lays out a day of the displayed month, for tests that tap a day
// or read its pixels.
#pragma once

namespace kb::test {

struct CellOrigin {
    int x, y;
};

// The top-left corner of day `day`'s cell when year/month1to12 is displayed, in the item
// window's client coordinates: the grid's right edge is the client's, columns run Monday
// to Sunday 15 units apart, rows 10 apart below the weekday header (s: pixels a unit).
CellOrigin DayCellOrigin(int year, int month1to12, int day, int clientWidth = 240, int s = 1);

}  // namespace kb::test
