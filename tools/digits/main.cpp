// kbdigits - writes Digit0.bmp .. Digit9.bmp and DigitDel.bmp for one screen width.
//
//   kbdigits --width 240|320|480 --out DIR [--font FILE.ttf]
#include <fstream>
#include <iostream>
#include <string>

#include "digits/DigitImages.h"

// Reads the options, picks a font, draws the whole set in memory and then writes eleven BMP files.
// Nothing is written unless drawing succeeded. Exit status 2 means bad usage, 1 a failure in
// finding the font, drawing or writing.
int main(int argc, char** argv) {
    std::string width, outDir, font;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--width")
            width = argv[i + 1];
        else if (a == "--out")
            outDir = argv[i + 1];
        else if (a == "--font")
            font = argv[i + 1];
        else
            width.clear(), i = argc;
    }
    // Complete option pairs plus the program name make argc odd, so an even count means an option
    // without its value. An unknown option also ends here, having cleared width.
    if ((width != "240" && width != "320" && width != "480") || outDir.empty() || argc % 2 == 0) {
        std::cerr << "usage: kbdigits --width 240|320|480 --out DIR [--font FILE.ttf]\n";
        return 2;
    }
    if (font.empty()) font = kb::digits::FindDigitFont();
    if (font.empty()) {
        std::cerr << "kbdigits: no sans-serif font found through fontconfig\n";
        return 1;
    }
    kb::digits::DigitSet set = kb::digits::DrawDigits(font, width == "480" ? 2 : 1);
    if (!set.ok) {
        std::cerr << "kbdigits: " << set.error << "\n";
        return 1;
    }
    for (int i = 0; i < 11; ++i) {
        std::string name = i < 10 ? "Digit" + std::to_string(i) + ".bmp" : "DigitDel.bmp";
        std::vector<uint8_t> bytes = kb::digits::EncodeBmp24(set.images[i]);
        std::ofstream out(outDir + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open leaves the stream failed too, so this also catches a missing output
        // folder. Files written earlier stay.
        if (!out) {
            std::cerr << "kbdigits: cannot write " << outDir << "/" << name << "\n";
            return 1;
        }
    }
    return 0;
}
