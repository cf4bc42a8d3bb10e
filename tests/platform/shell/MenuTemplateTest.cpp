// The binary menu template behind the soft-key bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/EventLog.h"
#include "shell/MenuTemplate.h"

namespace {

// Builds a template: the header, then WORDs and texts as given.
struct Builder {
    std::vector<uint8_t> bytes;
    // Appends the low byte first, so 0x0414 becomes 14 04. Returning the builder lets calls be
    // chained in template order.
    Builder& Word(unsigned w) {
        bytes.push_back(uint8_t(w & 0xFF));
        bytes.push_back(uint8_t(w >> 8));
        return *this;
    }
    // Each UTF-16 unit becomes one WORD, followed by a zero WORD: u"P" gives 50 00 00 00.
    Builder& Text(const std::u16string& s, bool terminate = true) {
        for (char16_t c : s) Word(c);
        if (terminate) Word(0);
        return *this;
    }
};

// Two header WORDs, then for each item its flags, id and text. MF_END marks the last item of a
// level, so the second carries it. The whole takes 4 + 18 + 24 = 46 bytes.
std::vector<uint8_t> CancelSave() {
    Builder b;
    b.Word(0).Word(0);
    b.Word(0).Word(406).Text(u"Отмена");
    b.Word(MF_END).Word(407).Text(u"Сохранить");
    return b.bytes;
}

TEST(MenuTemplate, ReadsTwoItemsInOrder) {
    std::vector<ce::shell::MenuItem> items;
    std::string error;
    std::vector<uint8_t> data = CancelSave();
    ASSERT_TRUE(ce::shell::ParseMenuTemplate(data.data(), data.size(), items, error)) << error;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 406u);
    EXPECT_EQ(ce::Utf8FromWide(items[0].text.c_str()), "Отмена");
    EXPECT_EQ(items[1].id, 407u);
    EXPECT_EQ(ce::Utf8FromWide(items[1].text.c_str()), "Сохранить");
}

TEST(MenuTemplate, ReadsPopupsWithTheirItems) {
    Builder b;
    b.Word(0).Word(0);
    // A pop-up has no id: its text follows the flags directly, and its own items come next.
    b.Word(MF_POPUP).Text(u"Menu");
    b.Word(0).Word(1).Text(u"One");
    // This MF_END closes only the pop-up; reading goes on at the top level with the item after it,
    // whose own MF_END closes the menu.
    b.Word(MF_END).Word(2).Text(u"Two");
    b.Word(MF_END).Word(9).Text(u"Last");
    std::vector<ce::shell::MenuItem> items;
    std::string error;
    ASSERT_TRUE(ce::shell::ParseMenuTemplate(b.bytes.data(), b.bytes.size(), items, error))
        << error;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].IsPopup());
    ASSERT_EQ(items[0].children.size(), 2u);
    EXPECT_EQ(items[0].children[1].id, 2u);
    EXPECT_EQ(items[1].id, 9u);
}

TEST(MenuTemplate, EveryCutShortTemplateIsRefused) {
    // Every prefix of a good template lacks its end: none may be read past its size.
    std::vector<uint8_t> data = CancelSave();
    for (size_t size = 0; size < data.size(); ++size) {
        // A copy of exactly this many bytes, so that reading too far leaves the vector instead of
        // finding the rest of the template.
        std::vector<uint8_t> cut(data.begin(), data.begin() + long(size));
        std::vector<ce::shell::MenuItem> items;
        std::string error;
        EXPECT_FALSE(ce::shell::ParseMenuTemplate(cut.data(), cut.size(), items, error))
            << "size " << size;
        // From 22 bytes on the first item is complete, but a refused template must not hand out
        // even that one.
        EXPECT_TRUE(items.empty());
    }
}

TEST(MenuTemplate, RefusesOtherVersionsAndDeepNesting) {
    std::vector<uint8_t> data = CancelSave();
    data[0] = 1;  // version 1 is the extended template, not read here
    std::vector<ce::shell::MenuItem> items;
    std::string error;
    EXPECT_FALSE(ce::shell::ParseMenuTemplate(data.data(), data.size(), items, error));

    // Complete templates of pop-ups inside pop-ups, a plain item innermost.
    auto nested = [](int popups) {
        Builder b;
        b.Word(0).Word(0);
        // Each pop-up is the only item of its level and so carries MF_END itself; nothing has to
        // close the outer levels after the innermost item.
        for (int i = 0; i < popups; ++i) b.Word(MF_POPUP | MF_END).Text(u"P");
        b.Word(MF_END).Word(1).Text(u"x");
        return b.bytes;
    };
    std::vector<uint8_t> allowed = nested(ce::shell::kMaxMenuDepth);
    EXPECT_TRUE(ce::shell::ParseMenuTemplate(allowed.data(), allowed.size(), items, error))
        << error;
    // One level more than the template accepted above, so the two calls pin the limit from both
    // sides.
    std::vector<uint8_t> deep = nested(ce::shell::kMaxMenuDepth + 1);
    EXPECT_FALSE(ce::shell::ParseMenuTemplate(deep.data(), deep.size(), items, error));
}

}  // namespace
