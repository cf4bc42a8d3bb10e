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

// Whether some day of BYMONTHDAY falls in some month of BYMONTH. libical searches up to the
// year 2582 for a rule such as the 31st of February (0.4 s each).
bool MonthDaysCanFall(const icalrecurrencetype& r) {
    if (r.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX) return true;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int longest = 0;
    if (r.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX) longest = 31;
    for (int i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (r.by_month[i] >= 1 && r.by_month[i] <= 12)
            longest = std::max(longest, kDays[r.by_month[i] - 1]);
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX;
         ++i)
        if (r.by_month_day[i] != 0 && std::abs(r.by_month_day[i]) <= longest) return true;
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
        if (!MonthDaysCanFall(rule)) return true;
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
