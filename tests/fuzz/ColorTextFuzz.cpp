// Fuzz target: the colour text functions on any wide text (the input's bytes as UTF-16 code
// units; a NUL ends the text as it ends a registry text read). ParseColorText reads only the
// nine places it names, each component stays in -111..999, and formatting any triple gives
// an 11-character text that parses back to the triple's low 8 bits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzDevice.h"
#include "Settings.h"

namespace {

int Place(const std::vector<WCHAR>& text, size_t length, size_t at) {
    return at < length ? DigitValue(text[at]) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's characters and a terminator, so a read past them is caught.
    std::vector<WCHAR> text(size / 2 + 1, 0);
    if (size >= 2) std::memcpy(text.data(), data, (size / 2) * sizeof(WCHAR));
    size_t length = 0;
    while (text[length] != 0) ++length;

    const ColorTriple parsed = ParseColorText(text.data());
    const int components[3] = {parsed.Red, parsed.Green, parsed.Blue};
    for (int k = 0; k < 3; ++k) {
        const size_t at = size_t(4 * k);
        const int expected = 100 * Place(text, length, at) + 10 * Place(text, length, at + 1) +
                             Place(text, length, at + 2);
        KB_FUZZ_CHECK(components[k] == expected);
        KB_FUZZ_CHECK(components[k] >= -111 && components[k] <= 999);
    }

    // Any triple (taken from the input's first 12 bytes) formats and parses back.
    ColorTriple triple{};
    if (size >= 12)
        std::memcpy(&triple, data, sizeof triple);
    else
        triple = parsed;
    WCHAR formatted[16];
    for (WCHAR& c : formatted) c = WCHAR(0x2A);
    FormatColorText(triple, formatted);
    size_t formattedLength = 0;
    while (formattedLength < 16 && formatted[formattedLength] != 0) ++formattedLength;
    KB_FUZZ_CHECK(formattedLength == 11);
    const ColorTriple back = ParseColorText(formatted);
    KB_FUZZ_CHECK(back.Red == (triple.Red & 0xFF) && back.Green == (triple.Green & 0xFF) &&
                  back.Blue == (triple.Blue & 0xFF));
    const COLORREF packed = PackColor(triple);
    KB_FUZZ_CHECK(packed == (COLORREF(triple.Red & 0xFF) | (COLORREF(triple.Green & 0xFF) << 8) |
                             (COLORREF(triple.Blue & 0xFF) << 16)));
    const ColorTriple unpacked = UnpackColor(packed);
    KB_FUZZ_CHECK(unpacked.Red == back.Red && unpacked.Green == back.Green &&
                  unpacked.Blue == back.Blue);
    return 0;
}
