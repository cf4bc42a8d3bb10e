// The one UTF-8 codec under the layer, the event lines, the script reader and the .reg
// text: what the strict reading refuses, and what the lenient one makes of the same bytes.
#include <gtest/gtest.h>

#include "common/Utf8.h"
#include "CaseNames.h"

namespace {

struct DecodeCase {
    const char* name;
    // Built from plain literals, so a case ends at its first NUL byte; none of these holds one.
    std::string bytes;
    bool strictTakes;
    // Also the strict result wherever strictTakes is true.
    std::u16string lenient;
};

using kb::test::PrintTo;

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, StrictRefusesWhatLenientReplaces) {
    const DecodeCase& c = GetParam();
    std::u16string strict;
    EXPECT_EQ(kb::Utf16FromUtf8Strict(c.bytes, strict), c.strictTakes);
    // What a refused strict call leaves in its output is not checked.
    if (c.strictTakes) {
        EXPECT_EQ(strict, c.lenient);
    }
    EXPECT_EQ(kb::Utf16FromUtf8(c.bytes), c.lenient);
}

// The number of U+FFFD depends on the fault: C0 80, overlong but complete, gives one, while E2 82,
// cut before its third byte, gives one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    testing::Values(DecodeCase{"Ascii", "a=b", true, u"a=b"},
                    DecodeCase{"Cyrillic", "\xD0\xBF\xD1\x80", true, u"пр"},
                    DecodeCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", true, u"\uFFFD"},
                    DecodeCase{"FourBytesToASurrogatePair", "\xF0\x9F\x98\x80", true,
                               u"\U0001F600"},
                    DecodeCase{"StrayContinuationByte", "a\x80z", false, u"a\uFFFDz"},
                    DecodeCase{"OverlongNul", "a\xC0\x80z", false, u"a\uFFFDz"},
                    DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", false, u"\uFFFD"},
                    DecodeCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", false, u"\uFFFD"},
                    DecodeCase{"CutSequence", "\xE2\x82", false, u"\uFFFD\uFFFD"},
                    DecodeCase{"LeadByteF8", "\xF8", false, u"\uFFFD"}),
    kb::test::CaseName());

TEST(Utf8Encode, UnpairedSurrogatesBecomeTheReplacementCharacter) {
    // D800 is followed by a letter and DC00 has no high half before it, so neither forms a pair.
    const std::u16string text = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    // The literal is split before the b because a hex escape takes every hex digit after it, and b
    // is one.
    EXPECT_EQ(kb::Utf8FromUtf16(text),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(kb::Utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
