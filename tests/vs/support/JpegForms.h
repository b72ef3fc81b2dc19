// JPEG streams of chosen forms for the decoding tests, made with the plain
// library: pages of every line alike in any size, sampling, scan layout and
// entropy coding, and a tiny stream that costs a decoder dearly (a small
// arithmetic-coded progressive colour image whose frame header then claims
// a huge size: a decoder that believes it keeps every coefficient of the
// claimed image, about 1.5 GB, and runs through all of its blocks).
#pragma once

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qortest {

struct StreamForm {
    int width, height, components;
    bool progressive; // several scans: the decoder keeps the whole image
    bool arithmetic;
    int restart_rows = 0;
};

// Every line of the stream is line (width x components samples).
// Progressive colour is kept at full resolution in every component, the
// form that needs the most working memory for its size.
inline std::vector<unsigned char> RepeatedLineJpeg(const StreamForm& f, const unsigned char* line)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.arith_code = f.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = f.restart_rows;
    if (f.progressive) {
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW row = const_cast<JSAMPROW>(line);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, &row, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> stream(buf, buf + size);
    std::free(buf);
    return stream;
}

constexpr int kHostileWidth = 16384;
constexpr int kHostileHeight = 32304;

// Empty when the library did not write the expected frame header.
inline std::vector<unsigned char> HostileJpeg()
{
    constexpr int kSide = 16;
    std::vector<unsigned char> line(kSide * 3);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> stream = RepeatedLineJpeg({kSide, kSide, 3, true, true}, line.data());
    // The frame header of a progressive arithmetic-coded image (SOF10):
    // length, precision, then the line count and the width.
    for (std::size_t i = 0; i + 8 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xCA) {
            stream[i + 5] = static_cast<unsigned char>(kHostileHeight >> 8);
            stream[i + 6] = static_cast<unsigned char>(kHostileHeight & 0xFF);
            stream[i + 7] = static_cast<unsigned char>(kHostileWidth >> 8);
            stream[i + 8] = static_cast<unsigned char>(kHostileWidth & 0xFF);
            return stream;
        }
    }
    return {};
}

} // namespace qortest
