// CalendarSeries - the days on which an event's series falls within a window of days, with
// libical's rule iterator doing the rules.
//
//   host::SeriesSteps steps;  // one per file
//   std::vector<host::DayNumber> days;
//   host::SeriesEnd end = host::SeriesDays(event, first, last, steps, days);
//
// The series is the event's start (always its first occurrence, whether or not its rule
// would give that day), each RRULE's occurrences (a COUNT counts the start as one of them),
// each RDATE (a period's start), less each EXDATE and each EXRULE's occurrences. Each
// occurrence counts on its own local date: the date as written where it is all-day,
// floating or has a time zone; the device's local date where it is in UTC.
//
// Time: a rule without a COUNT is started at the window; a daily or weekly COUNT without
// BY parts skips whole steps to it; any other rule is stepped from the start. An event takes
// at most MaxStepsPerEvent steps of its rules, and a file MaxStepsPerFile; past either the
// event gives no days and the bound it passed.
#pragma once

#include <libical/ical.h>

#include <vector>

#include "MarkCalendar.h"

namespace host {

const long MaxStepsPerEvent = 20000;
const long MaxStepsPerFile = 1000000;

// Days since 1 January 1970 (earlier days are negative).
using DayNumber = long;
DayNumber DayNumberOf(const CivilDate& d);
CivilDate DateOfDay(DayNumber day);

// The local date of a time: as written, or the device's for a time in UTC.
CivilDate LocalDate(const icaltimetype& t);

struct SeriesSteps {
    long fileLeft = MaxStepsPerFile;
};

enum class SeriesEnd { complete, pastEventBound, pastFileBound };

// The days from first to last (inclusive) on which the event's series falls, in order,
// each once.
SeriesEnd SeriesDays(icalcomponent* event, DayNumber first, DayNumber last, SeriesSteps& steps,
                     std::vector<DayNumber>& days);

}  // namespace host
