#include "Jpeg.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>

#include <jpeglib.h>

namespace scanemu {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the caller's set-up point with the message kept.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void TrapExit(j_common_ptr cinfo)
{
    auto* t = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, t->message);
    std::longjmp(t->jump, 1);
}

void Quiet(j_common_ptr) {}

void InitTrap(ErrorTrap* t)
{
    jpeg_std_error(&t->mgr);
    t->mgr.error_exit = TrapExit;
    t->mgr.output_message = Quiet;
    t->message[0] = '\0';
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
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", trap.message);
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    if (file) {
        // A file's image is refused when larger than a sheet can be, and its
        // recorded density is kept.
        if (uint64_t(d.image_width) * d.image_height > kMaxFilePixels) {
            std::snprintf(message, JMSG_LENGTH_MAX, "%s", TooManyPixels(d.image_width, d.image_height).c_str());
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
        (*trap.mgr.format_message)(reinterpret_cast<j_common_ptr>(&d), message);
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
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", trap.message);
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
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
        *err = message[0] ? message : "empty JPEG stream";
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
        *err = message[0] ? message : "no JPEG header";
        return false;
    }
    *w = width;
    *h = height;
    *info = found;
    return true;
}

} // namespace scanemu
