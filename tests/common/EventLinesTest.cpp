// The event lines' forms that both hosts print: each form exactly, with the edges a caller's
// types could bend (a 32-bit id or duration past the int range, text that needs escapes,
// no text at all).
#include <gtest/gtest.h>

#include "common/EventLines.h"
#include "CaseNames.h"

namespace {

namespace ev = kb::events;

struct FormCase {
    const char* name;
    std::string line;
    std::string expected;
};

using kb::test::PrintTo;

class EventForms : public testing::TestWithParam<FormCase> {};

TEST_P(EventForms, AreWrittenExactly) {
    EXPECT_EQ(GetParam().line, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventForms,
    testing::Values(
        FormCase{"ProcessStartWithoutCommandLine",
                 ev::ProcessStart("\\Windows\\clock.exe", std::nullopt),
                 "process start path=\"\\\\Windows\\\\clock.exe\" cmdline=none"},
        FormCase{"ProcessStartWithCommandLine", ev::ProcessStart("\\a b.exe", "-x \"y\""),
                 "process start path=\"\\\\a b.exe\" cmdline=\"-x \\\"y\\\"\""},
        FormCase{"NotifyAddLargestIdAndDuration",
                 ev::NotifyAdd(4294967295u, 4294967295u, "T\tab", std::nullopt),
                 "notify add id=4294967295 duration=4294967295 title=\"T\\tab\" html=none"},
        FormCase{"NotifyAddControlCharacters", ev::NotifyAdd(1, 10, "\x01", "<b>\r\n</b>"),
                 "notify add id=1 duration=10 title=\"\\u0001\" html=\"<b>\\r\\n</b>\""},
        FormCase{"NotifyRemove", ev::NotifyRemove(40), "notify remove id=40"},
        FormCase{"GestureHoldNegativePoint", ev::GestureHold(-3, 20, true),
                 "gesture hold x=-3 y=20 result=1"},
        FormCase{"SipOff", ev::Sip(false), "sip off"},
        FormCase{"HostSelection", ev::HostSelection("owner"), "host selection item=owner"},
        FormCase{"HostTookSelection", ev::HostTookSelection(), "host took-selection"},
        FormCase{"PixelKeepsTheLowTwentyFourBits", ev::Pixel(0, 319, 0xFF0A0B0C),
                 "pixel 0 319 0A0B0C"}),
    kb::test::CaseName());

}  // namespace
