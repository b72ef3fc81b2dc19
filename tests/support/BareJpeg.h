// Plain libjpeg-turbo encoding and decoding, without the project's wrapper:
// an independent reference for tests and benchmarks.  Only for streams that
// are known to be sound: any libjpeg error ends the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qortest {

// Encodes height rows of width x components samples, row i at
// pixels + i * stride, as a baseline JPEG of the given quality.  buf and size
// are those of jpeg_mem_dest: with a null *buf libjpeg-turbo allocates the
// stream with malloc; the caller frees *buf with free() when it changed.
inline void BareEncodeMem(const unsigned char* pixels, int width, int height, int components, long stride, int quality,
                          unsigned char** buf, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buf, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_IFAST;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

inline std::vector<unsigned char> BareEncode(const unsigned char* pixels, int width, int height, int components,
                                             long stride, int quality)
{
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    BareEncodeMem(pixels, width, height, components, stride, quality, &buf, &size);
    std::vector<unsigned char> stream(buf, buf + size);
    std::free(buf);
    return stream;
}

struct BareImage {
    int width = 0;
    int height = 0;
    int components = 0;
    int density_unit = 0;
    int x_density = 0;
    int y_density = 0;
    std::vector<unsigned char> pixels; // rows of width x components bytes
};

// Decodes into out.pixels, which the caller may size in advance to reuse it.
inline void BareDecode(const unsigned char* data, unsigned long size, BareImage& out)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    out.density_unit = cinfo.density_unit;
    out.x_density = cinfo.X_density;
    out.y_density = cinfo.Y_density;
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * out.components;
    out.pixels.resize(row_bytes * out.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + cinfo.output_scanline * row_bytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

} // namespace qortest
