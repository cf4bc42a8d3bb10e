// The iCalendar import (host::ReadCalendar) on hostile files: its time grows with the bytes
// and the marks, not with what a file asks for. Counters: bytes of the file, ns per byte,
// and for the memory case the peak resident memory the read added (MB, ru_maxrss of a
// child process that reads the file once) and its ratio to the file's size.
//
//   old_counted_rules   100 events of one day a day from the year 1, COUNT=700000 (11 KB)
//   old_weekly_rules    100 events of two days a week from the year 1, COUNT=200000: every
//                       step taken up to the bounds
//   long_line/N         one SUMMARY line of N MB (cost per byte stays flat: linear)
//   summary_lines       5.5 MB of SUMMARY lines in one event (memory)
//   nested              300,000 nested BEGIN:X (4.8 MB), refused at the ninth
//   never_rules         100 rules that can give no day (the 31st of February, a 6th
//                       Monday, the 40th of a month's Mondays, ...)
//   many_dates          the largest series within the bounds: 363 events of 999 RDATEs and
//                       EXDATEs each (10 MB)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "MarkCalendar.h"

namespace {

const host::CivilDate kToday{2027, 1, 10};
const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string Events(int count, const std::string& lines) {
    std::string text = kHead;
    for (int i = 0; i < count; ++i)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\n" + lines + "END:VEVENT\r\n";
    return text + kTail;
}

void Read(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        host::CalendarReading r = host::ReadCalendar(text, kToday);
        benchmark::DoNotOptimize(r);
    }
    state.counters["bytes"] = double(text.size());
    state.counters["s_per_byte"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_OldCountedRules(benchmark::State& state) {
    Read(state, Events(100,
                       "DTSTART;VALUE=DATE:00010101\r\nRRULE:FREQ=DAILY;COUNT=700000\r\n"
                       "SUMMARY:Old\r\n"));
}
BENCHMARK(BM_OldCountedRules)->Unit(benchmark::kMillisecond);

void BM_OldWeeklyRules(benchmark::State& state) {
    Read(state, Events(100,
                       "DTSTART;VALUE=DATE:00010104\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH;"
                       "COUNT=200000\r\nSUMMARY:Old\r\n"));
}
BENCHMARK(BM_OldWeeklyRules)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NeverRules(benchmark::State& state) {
    // Rules that can give no day; each cost libical's iterator 0.4 to 1.6 s.
    const char* rules[] = {"FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=2", "FREQ=MONTHLY;BYDAY=6MO",
                           "FREQ=MONTHLY;BYSETPOS=40;BYDAY=MO",
                           "FREQ=MONTHLY;BYMONTHDAY=13;BYDAY=FR;BYMONTH=2;BYSETPOS=2",
                           "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30"};
    std::string text = kHead;
    for (int i = 0; i < 100; ++i)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
                "\r\nDTSTART;VALUE=DATE:20270101\r\nRRULE:" + rules[i % 5] +
                "\r\nSUMMARY:Never\r\nEND:VEVENT\r\n";
    Read(state, text + kTail);
}
BENCHMARK(BM_NeverRules)->Unit(benchmark::kMillisecond);

void BM_LongLine(benchmark::State& state) {
    const std::string summary = "SUMMARY:" + std::string(size_t(state.range(0)) << 20, 'x');
    Read(state, Events(1, "DTSTART;VALUE=DATE:20270301\r\n" + summary + "\r\n"));
}
BENCHMARK(BM_LongLine)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Nested(benchmark::State& state) {
    std::string text = kHead + "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270301\r\n";
    for (int i = 0; i < 300000; ++i) text += "BEGIN:X\r\n";
    for (int i = 0; i < 300000; ++i) text += "END:X\r\n";
    Read(state, text + "END:VEVENT\r\n" + kTail);
}
BENCHMARK(BM_Nested)->Unit(benchmark::kMillisecond);

void BM_ManyDates(benchmark::State& state) {
    std::string lines = "DTSTART;VALUE=DATE:20270101\r\nSUMMARY:Many\r\n";
    for (int i = 0; i < 999; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "%s;VALUE=DATE:%04d%02d%02d\r\n",
                      i % 2 ? "EXDATE" : "RDATE", 2027 + i / 336, 2 + i / 28 % 12, 1 + i % 28);
        lines += line;
    }
    Read(state, Events(363, lines));
}
BENCHMARK(BM_ManyDates)->Unit(benchmark::kMillisecond);

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

void BM_SummaryLines(benchmark::State& state) {
    std::string text = kHead + "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270301\r\n";
    while (text.size() < 5500000) text += "SUMMARY:Summary\r\n";
    text += "END:VEVENT\r\n" + kTail;
    Read(state, text);
    // The peak that one read adds, in a child process of its own.
    int pipefd[2];
    if (pipe(pipefd) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        const long before = ResidentKb();
        host::CalendarReading r = host::ReadCalendar(text, kToday);
        benchmark::DoNotOptimize(r);
        struct rusage use;
        getrusage(RUSAGE_SELF, &use);
        long added = use.ru_maxrss - before;
        (void)!write(pipefd[1], &added, sizeof added);
        _exit(0);
    }
    long added = 0;
    (void)!read(pipefd[0], &added, sizeof added);
    waitpid(child, nullptr, 0);
    close(pipefd[0]);
    close(pipefd[1]);
    state.counters["peak_added_MB"] = double(added) / 1024.0;
    state.counters["peak_per_file"] = double(added) * 1024.0 / double(text.size());
}
BENCHMARK(BM_SummaryLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
