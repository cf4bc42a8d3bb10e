// CalendarSeries - see CalendarSeries.h.
#include "CalendarSeries.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace host {

// Days from civil dates and back in the proleptic Gregorian calendar, by eras of 400 years.
DayNumber DayNumberOf(const CivilDate& d) {
    const long y = d.year - (d.month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate DateOfDay(DayNumber day) {
    day += 719468;
    const long era = (day >= 0 ? day : day - 146096) / 146097;
    const long doe = day - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int dayOfMonth = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{int(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, dayOfMonth};
}

CivilDate LocalDate(const icaltimetype& t) {
    if (!t.is_date && icaltime_is_utc(t)) {
        time_t at = icaltime_as_timet(t);
        struct tm local;
        localtime_r(&at, &local);
        return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }
    return CivilDate{t.year, t.month, t.day};
}

namespace {

// The day of a time of the series: a time in UTC given for a start in a zone counts on
// the date it has in that zone, as the occurrences do.
DayNumber DayOf(const icaltimetype& t, const icaltimetype& start) {
    if (!t.is_date && icaltime_is_utc(t) && start.zone && !icaltime_is_utc(start) &&
        !start.is_date) {
        icaltimetype there = icaltime_convert_to_zone(t, const_cast<icaltimezone*>(start.zone));
        return DayNumberOf(CivilDate{there.year, there.month, there.day});
    }
    return DayNumberOf(LocalDate(t));
}

bool HasNoParts(const icalrecurrencetype& r) {
    const short* lists[] = {r.by_second,   r.by_minute,  r.by_hour,  r.by_day,    r.by_month_day,
                            r.by_year_day, r.by_week_no, r.by_month, r.by_set_pos};
    for (const short* list : lists)
        if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return false;
    return true;
}

std::vector<int> Values(const short* list, int size) {
    std::vector<int> values;
    for (int i = 0; i < size && list[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        values.push_back(list[i]);
    return values;
}

bool Has(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether the day d of a month of `length` days passes BYMONTHDAY and, where ordinals count
// within the month, the ordinals of BYDAY ("the 2nd Monday" lies in days 8 to 14).
bool DayPasses(int d, int length, const std::vector<int>& monthDays, const std::vector<int>& days,
               bool ordinalsInMonth) {
    if (!monthDays.empty() && !Has(monthDays, d) && !Has(monthDays, d - length - 1)) return false;
    if (days.empty() || !ordinalsInMonth) return true;
    for (int day : days) {
        const int n = icalrecurrencetype_day_position(short(day));
        if (n == 0 || (n > 0 && d > 7 * (n - 1) && d <= 7 * n) ||
            (n < 0 && d > length + 7 * n && d <= length + 7 * (n + 1)))
            return true;
    }
    return false;
}

// Whether the rule can give a day at all, as far as its months, month days, weekday
// ordinals and BYSETPOS tell. For a rule that cannot (the 31st of February, a 6th Monday,
// the second of a set of one), libical searches up to the year 2582: 0.4 to 1.6 s each.
bool CanFall(const icalrecurrencetype& r) {
    const std::vector<int> months = Values(r.by_month, ICAL_BY_MONTH_SIZE);
    const std::vector<int> monthDays = Values(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const std::vector<int> days = Values(r.by_day, ICAL_BY_DAY_SIZE);
    const std::vector<int> setPositions = Values(r.by_set_pos, ICAL_BY_SETPOS_SIZE);
    const bool monthly = r.freq == ICAL_MONTHLY_RECURRENCE;
    const bool ordinalsInMonth = monthly || (r.freq == ICAL_YEARLY_RECURRENCE && !months.empty());
    // The most days a weekday list lets into one month.
    int weekdayBound = days.empty() ? 31 : 0;
    for (int day : days) weekdayBound += icalrecurrencetype_day_position(short(day)) == 0 ? 5 : 1;
    static const int kLongest[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int largestSet = 0;  // in one month
    int yearSet = 0;     // in one year
    for (int m = 1; m <= 12; ++m) {
        if (!months.empty() && !Has(months, m)) continue;
        const int shortest = m == 2 ? 28 : kLongest[m - 1];
        int monthSet = 0;
        for (int length = shortest; length <= kLongest[m - 1]; ++length) {
            int set = 0;
            for (int d = 1; d <= length; ++d)
                if (DayPasses(d, length, monthDays, days, ordinalsInMonth)) ++set;
            monthSet = std::max(monthSet, std::min(set, weekdayBound));
        }
        largestSet = std::max(largestSet, monthSet);
        yearSet += monthSet;
    }
    if (largestSet == 0) return false;
    // A weekday comes at most 53 times a year.
    int yearWeekdays = days.empty() ? 366 : 0;
    for (int day : days) yearWeekdays += icalrecurrencetype_day_position(short(day)) == 0 ? 53 : 1;
    const int setBound = monthly                            ? largestSet
                         : r.freq == ICAL_YEARLY_RECURRENCE ? std::min(yearSet, yearWeekdays)
                                                            : 0;
    if (setBound == 0 || setPositions.empty()) return true;
    for (int p : setPositions)
        if (p != 0 && std::abs(p) <= setBound) return true;
    return false;
}

struct Stepper {
    DayNumber first, last;
    SeriesSteps& steps;
    long eventLeft = MaxStepsPerEvent;
    SeriesEnd end = SeriesEnd::complete;

    bool Step() {
        if (eventLeft <= 0) {
            end = SeriesEnd::pastEventBound;
            return false;
        }
        if (steps.fileLeft <= 0) {
            end = SeriesEnd::pastFileBound;
            return false;
        }
        --eventLeft;
        --steps.fileLeft;
        return true;
    }

    // The days of one rule's occurrences from first to last, added to days.
    bool Run(icalrecurrencetype rule, const icaltimetype& start, std::vector<DayNumber>& days) {
        if (!CanFall(rule)) return true;
        const DayNumber from = first - 2;  // a day of margin for UTC on the device each way
        icaltimetype at = start;
        // Whether the start counts as one of COUNT when the rule does not give it.
        bool startCounts = rule.count > 0;
        if (rule.count > 0 && HasNoParts(rule) &&
            (rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE)) {
            if (!SkipWholeSteps(rule, at, from)) return true;
            startCounts = false;  // each step lands on the start's weekday and time
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, at);
        if (!it) return true;
        if (rule.count == 0 && DayOf(at, at) < from)
            icalrecur_iterator_set_start(it, WithDay(at, from));
        const bool ok = Take(it, rule.count > 0 ? rule.count : -1, startCounts, start, days);
        icalrecur_iterator_free(it);
        return ok;
    }

    // The iterator's occurrences up to the window's end, at most limit of them (-1: no
    // limit), one fewer where the start counts and the rule does not give it.
    bool Take(icalrecur_iterator* it, long limit, bool startCounts, const icaltimetype& start,
              std::vector<DayNumber>& days) {
        for (long given = 0;; ++given) {
            if (!Step()) return false;
            const icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t)) return true;
            if (given == 0 && startCounts && icaltime_compare(t, start) != 0) --limit;
            if (limit >= 0 && given >= limit) return true;
            const DayNumber day = DayOf(t, start);
            if (day > last + 2) return true;
            if (day >= first && day <= last) days.push_back(day);
        }
    }

    // A COUNT whose steps all have one length: moves the start over the whole steps before
    // from and takes them off the count; false when none is left.
    static bool SkipWholeSteps(icalrecurrencetype& rule, icaltimetype& start, DayNumber from) {
        const long step =
            long(std::max<short>(rule.interval, 1)) * (rule.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
        const long skipped =
            std::min<long>(std::max<long>((from - DayOf(start, start)) / step, 0), rule.count);
        if (skipped >= rule.count) return false;
        // (icaltime_adjust drifts by days over thousands of years.)
        start = WithDay(
            start, DayNumberOf(CivilDate{start.year, start.month, start.day}) + skipped * step);
        rule.count -= int(skipped);
        return true;
    }

    // The time on another day.
    static icaltimetype WithDay(icaltimetype t, DayNumber day) {
        const CivilDate d = DateOfDay(day);
        t.year = d.year;
        t.month = d.month;
        t.day = d.day;
        return t;
    }
};

void AddDay(const icaltimetype& t, const icaltimetype& start, DayNumber first, DayNumber last,
            std::vector<DayNumber>& days) {
    if (icaltime_is_null_time(t)) return;
    const DayNumber day = DayOf(t, start);
    if (day >= first && day <= last) days.push_back(day);
}

void Sort(std::vector<DayNumber>& days) {
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
}

}  // namespace

SeriesEnd SeriesDays(icalcomponent* event, DayNumber first, DayNumber last, SeriesSteps& steps,
                     std::vector<DayNumber>& days) {
    days.clear();
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start)) return SeriesEnd::complete;
    Stepper stepper{first, last, steps};
    std::vector<DayNumber> out;
    AddDay(start, start, first, last, days);
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
        if (!stepper.Run(icalproperty_get_rrule(p), start, days)) return stepper.end;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        AddDay(icaltime_is_null_time(value.time) ? value.period.start : value.time, start, first,
               last, days);
    }
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXRULE_PROPERTY))
        if (!stepper.Run(icalproperty_get_exrule(p), start, out)) return stepper.end;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        AddDay(icalproperty_get_exdate(p), start, first, last, out);
    Sort(days);
    Sort(out);
    std::vector<DayNumber> kept;
    std::set_difference(days.begin(), days.end(), out.begin(), out.end(), std::back_inserter(kept));
    days.swap(kept);
    return SeriesEnd::complete;
}

}  // namespace host
