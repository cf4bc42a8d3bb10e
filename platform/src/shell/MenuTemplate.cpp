// MenuTemplate - parsing a binary menu template (RT_MENU) into menu items.
#include "shell/MenuTemplate.h"

namespace ce::shell {

namespace {

// Turns the bytes of a binary menu template into a tree of MenuItem. ParseMenuTemplate checks the
// header and moves to the first item, then ParseLevel reads one level and calls itself for each
// pop-up. They share one Reader, so after a pop-up's children the parent goes on at the very next
// word.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Word(WORD& out) {
        if (pos_ > size_ || size_ - pos_ < 2) return false;
        out = WORD(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }

    bool Text(std::u16string& out) {
        out.clear();
        for (;;) {
            WORD c = 0;
            if (!Word(c)) return false;
            if (c == 0) return true;
            out.push_back(char16_t(c));
        }
    }

    bool Skip(size_t bytes) {
        // pos_ never passes size_, so this subtraction cannot wrap, while pos_ + bytes might.
        if (bytes > size_ - pos_) return false;
        pos_ += bytes;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool ParseLevel(Reader& reader, int depth, std::vector<MenuItem>& items, std::string& error) {
    // Bounds the recursion on hostile nesting. The top level is depth 0, so depths 0 to 8 are
    // accepted and 9 fails.
    if (depth > kMaxMenuDepth) {
        error = "menu nested too deeply";
        return false;
    }
    for (;;) {
        MenuItem item;
        WORD flags = 0;
        if (!reader.Word(flags)) {
            error = "menu template ends inside an item";
            return false;
        }
        item.flags = flags;
        if (!(flags & MF_POPUP)) {
            WORD id = 0;
            if (!reader.Word(id)) {
                error = "menu template ends inside an item";
                return false;
            }
            item.id = id;
        }
        if (!reader.Text(item.text)) {
            error = "menu item text has no terminator";
            return false;
        }
        if (flags & MF_POPUP) {
            if (!ParseLevel(reader, depth + 1, item.children, error)) return false;
        }
        items.push_back(std::move(item));
        // MF_END on a pop-up ends this level, not the pop-up's own, so it is tested only after the
        // children are read.
        if (flags & MF_END) return true;
    }
}

}  // namespace

bool ParseMenuTemplate(const uint8_t* data, size_t size, std::vector<MenuItem>& items,
                       std::string& error) {
    items.clear();
    if (!data) {
        error = "no menu template";
        return false;
    }
    Reader reader(data, size);
    WORD version = 0, offset = 0;
    if (!reader.Word(version) || !reader.Word(offset)) {
        error = "menu template shorter than its header";
        return false;
    }
    if (version != 0) {
        error = "menu template version is not 0";
        return false;
    }
    if (!reader.Skip(offset)) {
        error = "menu template offset past its end";
        return false;
    }
    if (!ParseLevel(reader, 0, items, error)) {
        // Drops the top-level items that were complete before the failure.
        items.clear();
        return false;
    }
    return true;
}

}  // namespace ce::shell
