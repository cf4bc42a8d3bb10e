// Days.txt inputs that the fuzzers found: each is read, written and read again, and must
// give sound records that survive the round trip (and, under the sanitizer build, no
// undefined behaviour on the way).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzDevice.h"
#include "MarkedDays.h"
#include "CaseNames.h"

namespace {

const WCHAR kInstallation[] = TEXT("\\Program Files\\Korbintal");

struct Found {
    const char* name;
    const char* file;      // under the crashes folder
    int count;             // records read
    bool monthBelowRange;  // the first record's month lies below 0 (a month that matches nothing)
};

using kb::test::PrintTo;

// A month written as -99999999999 is read as the smallest int; taking one off for the
// stored 0-11 form must not overflow (wrapping round to the largest int), the month stays
// below the range, and writing it back gives the same record again.
const Found kFound[] = {
    {"month_far_below_the_int_range", "marked_days_utf8/month_minimum_int.txt", 2, true},
};

class FoundDaysFile : public ::testing::TestWithParam<Found> {};

TEST_P(FoundDaysFile, ReadsSoundlyAndRoundTrips) {
    kb::test::UseDevice();
    std::ifstream in(std::string(KB_FUZZ_CRASHES) + "/" + GetParam().file, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string days = kb::test::InstallFolder() + "/Days.txt";
    kb::test::WriteBytes(days, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    auto table = std::make_unique<MarkedDayTable>();
    std::memset(table.get(), 0, sizeof *table);
    ReadMarkedDays(*table, kInstallation);
    ASSERT_EQ(MarkedDayCount(*table), GetParam().count);
    if (GetParam().monthBelowRange) {
        EXPECT_LT(Record(*table, 0).month, 0);
    }
    for (int month = 0; month < 12; ++month)
        EXPECT_EQ(LookupMarkedDay(*table, Record(*table, 0).year, month, Record(*table, 0).day),
                  MarkNone);

    // A today before the marks' years, so that the write's purge keeps both.
    SYSTEMTIME today{};
    today.wYear = 1999;
    today.wMonth = 1;
    today.wDay = 1;
    const MarkedDay first = Record(*table, 0);
    WriteMarkedDays(*table, kInstallation, today, nullptr);
    ReadMarkedDays(*table, kInstallation);
    ASSERT_EQ(MarkedDayCount(*table), GetParam().count);
    EXPECT_EQ(Record(*table, 0).month, first.month);
    EXPECT_EQ(Record(*table, 0).year, first.year);
    FreeMarkedDayRest(*table);
}

INSTANTIATE_TEST_SUITE_P(Found, FoundDaysFile, ::testing::ValuesIn(kFound), kb::test::CaseName());

}  // namespace
