// DayCell - see DayCell.h.
#include "DayCell.h"

#include <chrono>

namespace kb::test {

CellOrigin DayCellOrigin(int year, int month1to12, int day, int clientWidth, int s) {
    using namespace std::chrono;
    const year_month_day first{std::chrono::year(year), std::chrono::month(unsigned(month1to12)),
                               std::chrono::day(1)};
    const int firstColumn = int(weekday(sys_days(first)).iso_encoding()) - 1;  // Monday 0
    // Cells count from the Monday of the first week. For 14 March 2024 the 1st is a Friday, so 4 +
    // 14 - 1 = 17: row 3, column 3, corner (179, 35) with the default width and scale.
    const int cell = firstColumn + day - 1;
    const int row = 1 + cell / 7;
    const int column = cell % 7;
    return {clientWidth - 106 * s + column * 15 * s, 5 * s + 10 * s * row};
}

}  // namespace kb::test
