// The bubble's HTML: bold and line breaks become runs and lines; nothing else is
// interpreted (a link stays text).
#include <gtest/gtest.h>

#include <ostream>

#include "shell/Notification.h"
#include "CaseNames.h"

namespace {

using ce::shell::TextRun;
using Lines = std::vector<std::vector<TextRun>>;

// One row: the html to parse and the lines it must give, each line a list of runs with their own
// text and bold flag.
struct HtmlCase {
    const char* name;
    std::u16string html;
    Lines expected;
};

using kb::test::PrintTo;

class BubbleHtml : public testing::TestWithParam<HtmlCase> {};

TEST_P(BubbleHtml, GivesTheseLines) {
    Lines got = ce::shell::ParseBubbleHtml(GetParam().html);
    // The line and run counts are asserted, not just expected, because the loops index both lists
    // with the same i and k.
    ASSERT_EQ(got.size(), GetParam().expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), GetParam().expected[i].size()) << "line " << i;
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_TRUE(got[i][k].text == GetParam().expected[i][k].text)
                << "line " << i << " run " << k;
            EXPECT_EQ(got[i][k].bold, GetParam().expected[i][k].bold)
                << "line " << i << " run " << k;
        }
    }
}

// Tags count in either case, and text between them keeps its spaces: "a <B>b</B> c" is one line
// with the runs "a ", bold "b" and " c". A break opens a new line even when nothing follows, so
// "1<br>2<br />3<BR/>" gives four lines, the last without runs. Empty html still gives one line.
const HtmlCase kCases[] = {
    {"TheItemsNotice",
     u"<b>16 march 2024</b><br/>Event saved",
     {{{u"16 march 2024", true}}, {{u"Event saved", false}}}},
    {"BoldInsideALine", u"a <B>b</B> c", {{{u"a ", false}, {u"b", true}, {u" c", false}}}},
    {"BreakForms", u"1<br>2<br />3<BR/>", {{{u"1", false}}, {{u"2", false}}, {{u"3", false}}, {}}},
    {"StrongIsBold", u"<strong>x</strong>", {{{u"x", true}}}},
    {"LinkStaysText", u"<a href=\"x\">y</a>", {{{u"<a href=\"x\">y</a>", false}}}},
    {"Entities", u"&lt;b&gt; &amp; &quot;&#65;", {{{u"<b> & \"A", false}}}},
    {"UnknownEntityStays", u"&bogus; &", {{{u"&bogus; &", false}}}},
    {"UnclosedTagStays", u"<b", {{{u"<b", false}}}},
    {"Empty", u"", {{}}},
};

INSTANTIATE_TEST_SUITE_P(Notification, BubbleHtml, testing::ValuesIn(kCases), kb::test::CaseName());

}  // namespace
