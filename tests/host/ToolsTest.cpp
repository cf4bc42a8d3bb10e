// The build tools: the resource compiler's output bytes, its refusals (with file and
// line), the .def reader, and the digit images.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <sstream>

#include "digits/DigitImages.h"
#include "modgen/ModuleGen.h"
#include "rc/RcCompiler.h"
#include "CaseNames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays each value out as 16 bits, low byte first, as the compiled resources hold them: 406 (0x196)
// becomes 96 01. Bits above the sixteenth are dropped, so a 32-bit value has to be passed as two
// words, low one first.
Bytes Words(std::initializer_list<unsigned> words) {
    Bytes b;
    for (unsigned w : words) {
        b.push_back(uint8_t(w & 0xFF));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

// Writes a string as UTF-16, low byte first, with the zero word that ends a menu text. An empty
// string therefore still gives two bytes. Strings in a raw data block have no such end and are
// spelled out with Words or Bytes instead.
Bytes Text(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c & 0xFF));
        b.push_back(uint8_t(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Puts the parts one after the other with no padding between them, so an expected block can be
// read in the order of its fields.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A script and the single resource it must compile to. The type and the name are each either a
// number or a text; the flag says which, and the field for the other form is not compared, so rows
// fill it with 0 or an empty string.
struct Compiled {
    const char* name;
    std::string script;
    bool typeIsName;
    uint16_t typeId;
    std::u16string typeName;
    bool nameIsName;
    uint16_t nameId;
    std::u16string nameText;
    uint16_t language;
    Bytes data;
};

using kb::test::PrintTo;

class RcCompiles : public testing::TestWithParam<Compiled> {};

TEST_P(RcCompiles, ToTheseBytes) {
    const Compiled& c = GetParam();
    kb::rc::CompileResult r = kb::rc::CompileRc("t.rc", c.script);
    ASSERT_TRUE(r.ok) << r.error;
    // Stops here on any other count, since the next line takes the first resource by index.
    ASSERT_EQ(r.resources.size(), 1u);
    const kb::rc::Resource& res = r.resources[0];
    EXPECT_EQ(res.type.isName, c.typeIsName);
    if (c.typeIsName)
        EXPECT_TRUE(res.type.name == c.typeName);
    else
        EXPECT_EQ(res.type.id, c.typeId);
    EXPECT_EQ(res.name.isName, c.nameIsName);
    if (c.nameIsName)
        EXPECT_TRUE(res.name.name == c.nameText);
    else
        EXPECT_EQ(res.name.id, c.nameId);
    // The language is one number made of both parts of the LANGUAGE statement: the sublanguage
    // times 1024 plus the language. "LANGUAGE 9, 1" gives 1024 + 9 = 1033, Russian gives 1024 + 25
    // = 1049, and a script without the statement gives 0.
    EXPECT_EQ(res.language, c.language);
    EXPECT_EQ(res.data, c.data);
}

// Menu rows start with two zero words; then each item has its flags, its id and its text. The last
// item at each level carries 0x80. A POPUP has 0x10 and no id, GRAYED with CHECKED gives 1 + 8 =
// 0x09, and a separator is an item with id 0 and empty text. In raw data a plain number takes one
// word, 2L takes two, "ab" takes two bytes and L"c" one word. Type and name texts come out in
// capitals, quoted or not.
const Compiled kCompiled[] = {
    {"HiResAware", "HI_RES_AWARE CEUX\nBEGIN\n 0x0001\nEND\n", true, 0, u"CEUX", true, 0,
     u"HI_RES_AWARE", 0, Words({1})},
    {"QuotedTypeAndBraces", "LANGUAGE 9, 1\nhi_res_aware \"ceux\" { 1 }", true, 0, u"CEUX", true, 0,
     u"HI_RES_AWARE", 1033, Words({1})},
    {"NumbersWordsLongsAndStrings", "7 300 PRELOAD DISCARDABLE { 1, 0x10 2L \"ab\" L\"c\" -1 }",
     false, 300, u"", false, 7, u"", 0,
     Join({Words({1, 0x10, 2, 0}), Bytes{'a', 'b'}, Words({'c', 0xFFFF})})},
    {"DefinedNumbers",
     "#define IDM_MENU 500\n#define IDC 406\nIDM_MENU MENU { MENUITEM \"C\", IDC }", false, 4, u"",
     false, 500, u"", 0, Join({Words({0, 0, 0x80, 406}), Text(u"C")})},
    {"RussianMenuUtf8",
     "#pragma code_page(65001)\nLANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\n500 MENU\nBEGIN\n"
     "  MENUITEM \"Отмена\", 406\n  MENUITEM \"Сохранить\", 407\nEND\n",
     false, 4, u"", false, 500, u"", 1049,
     Join({Words({0, 0, 0, 406}), Text(u"Отмена"), Words({0x80, 407}), Text(u"Сохранить")})},
    {"Cp1251Text", "#pragma code_page(1251)\n1 MENU { MENUITEM \"\xCE\xEA\", 2 }", false, 4, u"",
     false, 1, u"", 0, Join({Words({0, 0, 0x80, 2}), Text(u"Ок")})},
    {"Cp1251UpperHalf", "#pragma code_page(1251)\n1 MENU { MENUITEM \"\x88\xA8\xB9\xFF\", 2 }",
     false, 4, u"", false, 1, u"", 0, Join({Words({0, 0, 0x80, 2}), Text(u"€Ё№я")})},
    {"Utf8OutsideTheBasicPlane",
     "#pragma code_page(65001)\n1 MENU { MENUITEM \"\xF0\x9F\x93\x85\", 2 }", false, 4, u"", false,
     1, u"", 0, Join({Words({0, 0, 0x80, 2}), Text(u"\U0001F4C5")})},
    {"PopupSeparatorAndFlags",
     "1 MENU { POPUP \"F\" { MENUITEM \"A\", 5, GRAYED CHECKED\n MENUITEM SEPARATOR } MENUITEM "
     "\"\"\"q\"\"\", 6 }",
     false, 4, u"", false, 1, u"", 0,
     Join({Words({0, 0, 0x10}), Text(u"F"), Words({0x09, 5}), Text(u"A"), Words({0x80, 0}),
           Text(u""), Words({0x80, 6}), Text(u"\"q\"")})},
    {"CommentsEverywhere", "// a\n/* b\n c */ 2 /* d */ MENU // e\n{ MENUITEM \"x\", 1 } // f",
     false, 4, u"", false, 2, u"", 0, Join({Words({0, 0, 0x80, 1}), Text(u"x")})},
};

INSTANTIATE_TEST_SUITE_P(Rc, RcCompiles, testing::ValuesIn(kCompiled), kb::test::CaseName());

// A script that must be refused, with the place and a part of the reason its message must give.
struct RcFault {
    const char* name;
    std::string script;
    std::string where;  // "t.rc:N:"
    std::string what;   // a piece of the message
};

class RcRefuses : public testing::TestWithParam<RcFault> {};

TEST_P(RcRefuses, NamingFileLineAndFault) {
    kb::rc::CompileResult r = kb::rc::CompileRc("t.rc", GetParam().script);
    EXPECT_FALSE(r.ok);
    // A refused script must leave no resources behind, not even those read before the fault.
    EXPECT_TRUE(r.resources.empty());
    EXPECT_EQ(r.error.rfind(GetParam().where, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(GetParam().what), std::string::npos) << r.error;
}

const RcFault kFaults[] = {
    {"UnclosedBlock", "1 MENU\nBEGIN\n MENUITEM \"a\", 1\n", "t.rc:4:", "END missing"},
    {"UnclosedString", "1 MENU {\n MENUITEM \"a, 1 }", "t.rc:2:", "not closed"},
    {"MissingId", "1 MENU {\n MENUITEM \"a\" }", "t.rc:2:", "','"},
    {"EmptyMenu", "\n1 MENU { }", "t.rc:2:", "at least one item"},
    {"UnknownMenuWord", "1 MENU {\n ITEM \"a\", 1 }", "t.rc:2:", "MENUITEM or POPUP"},
    {"UnsupportedType", "1 DIALOG { }", "t.rc:1:", "not supported"},
    {"NonAsciiWithoutCodePage", "1 MENU { MENUITEM \"\xD0\x9E\", 1 }", "t.rc:1:", "code_page"},
    {"BadUtf8", "#pragma code_page(65001)\n1 MENU { MENUITEM \"\xFF\", 1 }", "t.rc:2:", "UTF-8"},
    {"OverlongUtf8", "#pragma code_page(65001)\n1 MENU { MENUITEM \"\xC0\xAF\", 1 }",
     "t.rc:2:", "UTF-8"},
    {"EncodedSurrogate", "#pragma code_page(65001)\n1 MENU { MENUITEM \"\xED\xA0\x80\", 1 }",
     "t.rc:2:", "UTF-8"},
    {"CutUtf8", "#pragma code_page(65001)\n1 MENU { MENUITEM \"a\xD0\", 1 }", "t.rc:2:", "UTF-8"},
    {"UndefinedCp1251Byte", "#pragma code_page(1251)\n1 MENU { MENUITEM \"\xCE\x98\", 1 }",
     "t.rc:2:", "0x98"},
    {"UnknownCodePage", "#pragma code_page(1252)", "t.rc:1:", "1252"},
    {"WordTooLarge", "X Y { 70000 }", "t.rc:1:", "WORD"},
    {"NameZero", "0 Y { 1 }", "t.rc:1:", "1..65535"},
    {"Duplicate", "1 MENU { MENUITEM \"a\", 1 }\n1 MENU { MENUITEM \"b\", 2 }", "t.rc:2:", "twice"},
    {"UserIncludeRefused", "#include \"resource.h\"", "t.rc:1:", "#include"},
    {"StrayCharacter", "1 MENU { MENUITEM \"a\", 1 } $", "t.rc:1:", "'$'"},
    {"TypeMissing", "1", "t.rc:1:", "without a type"},
    {"UnknownLanguage", "LANGUAGE LANG_KLINGON, 1", "t.rc:1:", "LANG_KLINGON"},
};

INSTANTIATE_TEST_SUITE_P(Rc, RcRefuses, testing::ValuesIn(kFaults), kb::test::CaseName());

// Reads in binary so that the compiler gets the script's exact bytes, line ends and Cyrillic text
// included. A file that can't be opened reads as an empty string, with no error from here.
std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(KB_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiles the real scripts from the source tree, so a change to a resource name, menu id, command
// id or button text there has to be repeated here.
TEST(Rc, TheProductScriptsCompileToWhatTheirReadersExpect) {
    kb::rc::CompileResult item =
        kb::rc::CompileRc("Korbintal.rc", ReadSource("resources/Korbintal.rc"));
    ASSERT_TRUE(item.ok) << item.error;
    ASSERT_EQ(item.resources.size(), 1u);
    EXPECT_TRUE(item.resources[0].type.name == u"CEUX");
    EXPECT_TRUE(item.resources[0].name.name == u"HI_RES_AWARE");
    EXPECT_EQ(item.resources[0].language, 1033);
    EXPECT_EQ(item.resources[0].data, Words({1}));

    kb::rc::CompileResult options =
        kb::rc::CompileRc("Options.rc", ReadSource("resources/Options.rc"));
    ASSERT_TRUE(options.ok) << options.error;
    // The resources are compared by position, so the order in the script counts: first menu 500 in
    // Russian, then 501 in English. Both use the commands 406 and 407 and differ only in their
    // texts.
    ASSERT_EQ(options.resources.size(), 2u);
    EXPECT_EQ(options.resources[0].name.id, 500);
    EXPECT_EQ(options.resources[0].data, Join({Words({0, 0, 0, 406}), Text(u"Отмена"),
                                               Words({0x80, 407}), Text(u"Сохранить")}));
    EXPECT_EQ(options.resources[1].name.id, 501);
    EXPECT_EQ(options.resources[1].data,
              Join({Words({0, 0, 0, 406}), Text(u"Cancel"), Words({0x80, 407}), Text(u"Save")}));
}

// Also covers the reader's tolerance: text after a semicolon is skipped, and "@ 1" with a space
// reads like "@1". The exports keep the order of the file, whatever their ordinals.
TEST(Def, ReadsOrdinalsNamesAndFlags) {
    kb::modgen::DefParse d =
        kb::modgen::ParseDef("m.def",
                             "LIBRARY m ; the module\nEXPORTS\n  InitializeCustomItem @240 "
                             "NONAME\n  Other\n  Third @ 1\n");
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.exports.size(), 3u);
    EXPECT_EQ(d.exports[0].name, "InitializeCustomItem");
    // An ordinal given in the file is kept as it is. "Other" has none, and 1 is claimed by "Third"
    // further down, so it gets 2; free ordinals can only be handed out once the whole list is
    // known.
    EXPECT_EQ(d.exports[0].ordinal, 240);
    EXPECT_TRUE(d.exports[0].noName);
    EXPECT_EQ(d.exports[1].ordinal, 2);  // the lowest ordinal nobody else takes
    EXPECT_FALSE(d.exports[1].noName);
    EXPECT_EQ(d.exports[2].ordinal, 1);
}

struct DefFault {
    const char* name;
    std::string text;
    std::string what;
};

class DefRefuses : public testing::TestWithParam<DefFault> {};

// Every row puts its fault on the second line, which is why the place "m.def:2:" is fixed here and
// not part of the case. A new row has to keep to that.
TEST_P(DefRefuses, WithLineAndReason) {
    kb::modgen::DefParse d = kb::modgen::ParseDef("m.def", GetParam().text);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("m.def:2:"), std::string::npos) << d.error;
    EXPECT_NE(d.error.find(GetParam().what), std::string::npos) << d.error;
}

const DefFault kDefFaults[] = {
    {"OrdinalTwice", "EXPORTS A @1\n B @1", "used twice"},
    {"NameTwice", "EXPORTS A\n A", "twice"},
    {"NoNameWithoutOrdinal", "EXPORTS\n A NONAME", "needs an ordinal"},
    {"OrdinalNotNumber", "EXPORTS\n A @x", "not a number"},
    {"UnknownOption", "EXPORTS\n A @1 RESIDENT", "RESIDENT"},
    {"StatementOutsideExports", "LIBRARY m\nA @1", "unknown statement"},
};

INSTANTIATE_TEST_SUITE_P(Def, DefRefuses, testing::ValuesIn(kDefFaults), kb::test::CaseName());

// The clock images: within the sizes the item lays out, every pixel white, the outline
// grey or the black key colour, and the figure really drawn (its pixels not all black).
class DigitSet : public testing::TestWithParam<int> {};

TEST_P(DigitSet, FitsItsScreenAndUsesOnlyThreeColors) {
    const int scale = GetParam();
    // The digits are drawn from a font installed on the build machine, so without one the test
    // stops here and does not go on to a confusing drawing error.
    std::string font = kb::digits::FindDigitFont();
    ASSERT_FALSE(font.empty()) << "no font through fontconfig";
    kb::digits::DigitSet set = kb::digits::DrawDigits(font, scale);
    ASSERT_TRUE(set.ok) << set.error;
    for (int i = 0; i < 11; ++i) {
        const kb::digits::Image& img = set.images[i];
        // The first ten images may be 20 units wide, the eleventh only 11. At scale 2 that means
        // 40 and 22 pixels, with a height of up to 66.
        EXPECT_LE(img.width, (i < 10 ? 20 : 11) * scale) << i;
        EXPECT_LE(img.height, 33 * scale) << i;
        int white = 0;
        // Three bytes make one pixel. The checks inside assert, so a bad image stops at its first
        // wrong pixel and does not report thousands.
        for (size_t p = 0; p < img.rgb.size(); p += 3) {
            uint8_t r = img.rgb[p], g = img.rgb[p + 1], b = img.rgb[p + 2];
            ASSERT_TRUE(r == g && g == b) << "digit " << i;
            ASSERT_TRUE(r == 0 || r == 255 || r == kb::digits::kOutline)
                << "digit " << i << " level " << int(r);
            white += r == 255;
        }
        // The least number of white pixels grows with the area, by the square of the scale: more
        // than 4 at scale 1, more than 16 at scale 2.
        EXPECT_GT(white, 4 * scale * scale) << "digit " << i << " is nearly empty";
    }
    // Different digits are different pictures.
    EXPECT_NE(set.images[1].rgb, set.images[7].rgb);
    EXPECT_NE(set.images[6].rgb, set.images[9].rgb);
}

// Names the two runs after the screen width each scale serves, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Digits, DigitSet, testing::Values(1, 2), [](const auto& info) {
    return info.param == 1 ? std::string("Width240") : std::string("Width480");
});

// A picture three pixels wide shows the padding, and six pixels of different colours show a swap
// of rows or of red and blue.
TEST(Digits, BmpIsBottomUpTwentyFourBitWithPaddedRows) {
    kb::digits::Image img;
    img.width = 3;
    img.height = 2;
    // top row: red green blue; bottom row: white black grey
    img.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 64, 64, 64};
    std::vector<uint8_t> b = kb::digits::EncodeBmp24(img);
    // The file header takes 14 bytes and the info header 40. A row is 3 * 3 = 9 bytes, filled up
    // to 12 because BMP rows end on a multiple of four, so the file has 54 + 24 = 78 bytes.
    ASSERT_EQ(b.size(), 14u + 40u + 2u * 12u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The offset of the pixels, 14 + 40. It fits in the low byte of its field, so one byte is
    // enough to look at.
    EXPECT_EQ(b[10], 54);
    EXPECT_EQ(b[28], 24);  // bits per pixel
    const std::vector<uint8_t> rows(b.begin() + 54, b.end());
    const std::vector<uint8_t> expected = {
        255, 255, 255, 0, 0,   0, 64,  64, 64, 0, 0, 0,  // bottom row first, BGR
        0,   0,   255, 0, 255, 0, 255, 0,  0,  0, 0, 0};
    EXPECT_EQ(rows, expected);
}

}  // namespace
