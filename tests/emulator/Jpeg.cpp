#include "Jpeg.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the library's message codes.
#include <jerror.h>

namespace scanemu {

namespace {

// What a file that is refused is told apart by: the user can act on these.
constexpr char kEndsEarly[] = "the JPEG image ends early (the file is cut short)";
constexpr char kCmyk[] = "CMYK JPEG is not taken; save the image as RGB or grayscale";

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the caller's set-up point with the message kept.
// Warnings are counted, the first one's text kept, and a stream that ends
// before its end-of-image marker is noted.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
    bool ended_early;
};

void TrapExit(j_common_ptr cinfo)
{
    auto* t = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, t->message);
    std::longjmp(t->jump, 1);
}

void TrapMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    auto* t = reinterpret_cast<ErrorTrap*>(cinfo->err);
    if (t->mgr.num_warnings == 0)
        (*cinfo->err->format_message)(cinfo, t->warning);
    if (t->mgr.msg_code == JWRN_JPEG_EOF)
        t->ended_early = true;
    ++t->mgr.num_warnings;
}

void InitTrap(ErrorTrap* t)
{
    jpeg_std_error(&t->mgr);
    t->mgr.error_exit = TrapExit;
    t->mgr.emit_message = TrapMessage;
    t->message[0] = '\0';
    t->warning[0] = '\0';
    t->ended_early = false;
}

// Why a file's stream was refused, from what the trap saw: a stream cut
// short often fails on the marker libjpeg puts in place of the missing
// data, so its end comes first.
void FileRefusal(const ErrorTrap& t, const char* why, char* message)
{
    if (t.ended_early)
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", kEndsEarly);
    else
        std::snprintf(message, JMSG_LENGTH_MAX, "damaged JPEG image (%s)", why);
}

// A file's header that is refused before its image data is read: CMYK
// (also as YCCK), which this reader does not convert, and an image larger
// than a sheet can be.
bool RefuseFileHeader(const jpeg_decompress_struct& d, char* message)
{
    if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", kCmyk);
        return true;
    }
    if (uint64_t(d.image_width) * d.image_height > kMaxFilePixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", TooManyPixels(d.image_width, d.image_height).c_str());
        return true;
    }
    return false;
}

// The density a JFIF marker records, when the header has one.
void KeepDensity(const jpeg_decompress_struct& d, JpegFileInfo* info)
{
    if (d.saw_JFIF_marker) {
        info->density_unit = d.density_unit;
        info->x_density = d.X_density;
        info->y_density = d.Y_density;
    }
}

// The parts that run between setjmp and longjmp hold no C++ objects with
// destructors; buffers are plain pointers released afterwards.
bool Compress(const Raster& r, int quality, unsigned char** buf, unsigned long* size)
{
    jpeg_compress_struct c;
    ErrorTrap trap;
    InitTrap(&trap);
    c.err = &trap.mgr;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, buf, size);
    c.image_width = JDIMENSION(r.width);
    c.image_height = JDIMENSION(r.height);
    c.input_components = r.components;
    c.in_color_space = r.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(r.Row(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

bool Decompress(const uint8_t* data, std::size_t size, Raster* out, char* message, JpegFileInfo* file)
{
    jpeg_decompress_struct d;
    ErrorTrap trap;
    InitTrap(&trap);
    d.err = &trap.mgr;
    if (setjmp(trap.jump)) {
        if (file)
            FileRefusal(trap, trap.message, message);
        else
            std::snprintf(message, JMSG_LENGTH_MAX, "%s", trap.message);
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    if (file) {
        if (RefuseFileHeader(d, message)) {
            jpeg_destroy_decompress(&d);
            return false;
        }
        KeepDensity(d, file);
    }
    d.out_color_space = d.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    out->width = int(d.output_width);
    out->height = int(d.output_height);
    out->components = d.output_components;
    out->pixels.assign(std::size_t(out->width) * out->height * out->components, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out->Row(int(d.output_scanline));
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    // libjpeg only warns about a stream that ends early or holds corrupt
    // data, and fills in gray: for a file that is a damaged image.
    const bool damaged = file && trap.mgr.num_warnings > 0;
    if (damaged)
        FileRefusal(trap, trap.warning, message);
    jpeg_destroy_decompress(&d);
    return !damaged;
}

bool Header(std::FILE* f, int* w, int* h, JpegFileInfo* info, char* message)
{
    jpeg_decompress_struct d;
    ErrorTrap trap;
    InitTrap(&trap);
    d.err = &trap.mgr;
    if (setjmp(trap.jump)) {
        FileRefusal(trap, trap.message, message);
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    if (RefuseFileHeader(d, message)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    *w = int(d.image_width);
    *h = int(d.image_height);
    KeepDensity(d, info);
    jpeg_destroy_decompress(&d);
    return true;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(const Raster& r, int quality)
{
    std::vector<uint8_t> out;
    if (r.Empty() || (r.components != 1 && r.components != 3))
        return out;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(r, quality < 1 ? 1 : quality > 100 ? 100 : quality, &buf, &size);
    if (ok && buf)
        out.assign(buf, buf + size);
    std::free(buf);
    return out;
}

bool DecodeJpeg(const uint8_t* data, std::size_t size, Raster* out, std::string* err)
{
    if (!data || size == 0) {
        *err = "empty JPEG stream";
        return false;
    }
    char message[JMSG_LENGTH_MAX] = "";
    Raster r;
    if (!Decompress(data, size, &r, message, nullptr)) {
        *err = message;
        return false;
    }
    *out = std::move(r);
    return true;
}

bool DecodeJpegFile(const uint8_t* data, std::size_t size, Raster* out, JpegFileInfo* info, std::string* err)
{
    char message[JMSG_LENGTH_MAX] = "";
    Raster r;
    JpegFileInfo found;
    if (!data || size == 0 || !Decompress(data, size, &r, message, &found)) {
        *err = message[0] ? message : "damaged JPEG image (empty JPEG stream)";
        return false;
    }
    *out = std::move(r);
    *info = found;
    return true;
}

bool ReadJpegHeader(std::FILE* f, int* w, int* h, JpegFileInfo* info, std::string* err)
{
    char message[JMSG_LENGTH_MAX] = "";
    JpegFileInfo found;
    int width = 0, height = 0;
    if (!f || !Header(f, &width, &height, &found, message)) {
        *err = message[0] ? message : "damaged JPEG image (no JPEG header)";
        return false;
    }
    *w = width;
    *h = height;
    *info = found;
    return true;
}

} // namespace scanemu
