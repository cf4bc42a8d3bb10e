// Png - PNG files of surfaces through libpng.
#include "gdi/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace ce::gfx {

namespace {

// Converts surfaces to PNG files and back, one row at a time, between 32-bit words and three bytes
// per pixel. Writer and reader run alike: open the file, create the libpng structures, set a
// landing point with setjmp, then make the libpng calls in their required order. An error inside
// libpng jumps to that landing point, which destroys the structures and returns false, while
// FilePtr closes the file on every return.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors by longjmp; keep it quiet and let the caller see `false`.
void QuietError(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; the 1 makes setjmp yield nonzero and
    // so enter the cleanup branch.
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

// The largest picture ReadPng accepts: far beyond any screen or golden image.
constexpr png_uint_32 kMaxSide = 16384;

}  // namespace

bool WritePng(const Surface& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    FilePtr file(fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Rows are made before setjmp so that no object with a destructor is skipped by a longjmp.
    std::vector<png_byte> row(size_t(image.width) * 3);
    // A null info skips setjmp and goes straight to the cleanup. Otherwise setjmp yields 0 here
    // and control falls through to the writing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* src = image.scanline(y);
        png_byte* out = row.data();
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = src[x];
            if (image.monochrome) p = p ? 0xFFFFFFu : 0u;
            *out++ = png_byte(p >> 16);
            *out++ = png_byte(p >> 8);
            *out++ = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail to reach the file only now, and FileCloser ignores the result of
    // fclose, so the flush is what reports it.
    return fflush(file.get()) == 0;
}

bool ReadPng(const std::string& path, Surface& out) {
    out = Surface();
    FilePtr file(fopen(path.c_str(), "rb"));
    if (!file) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    Surface image;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    // A picture wider or higher than the limit fails in png_read_info, before any memory is sized
    // from it.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    // These requests must precede png_read_update_info, after which the getters describe the
    // converted rows. Palette, grey and 16-bit input all become three 8-bit channels, which the
    // check below confirms because row holds just w * 3 bytes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        // Interlaced pictures need all rows at once; they are not what this layer writes.
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image.Resize(int(w), int(h), false);
    row.resize(size_t(w) * 3);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        uint32_t* dst = image.scanline(int(y));
        const png_byte* in = row.data();
        // Bytes 0x12, 0x34, 0x56 become the word 0x123456.
        for (png_uint_32 x = 0; x < w; ++x, in += 3)
            dst[x] = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Handed over last, so an error in any row or in png_read_end leaves out as the empty surface
    // set at the start.
    out = std::move(image);
    return true;
}

}  // namespace ce::gfx
