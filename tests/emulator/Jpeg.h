// Baseline JPEG through libjpeg-turbo: the scanner's image stream format.
#pragma once

#include "Raster.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace scanemu {

// Baseline JPEG of the raster (1 or 3 components) at quality 1-100; empty
// on failure.
std::vector<uint8_t> EncodeJpeg(const Raster& r, int quality);

// Decodes a JPEG stream into gray or RGB; false (with a reason) on a bad
// stream.
bool DecodeJpeg(const uint8_t* data, std::size_t size, Raster* out, std::string* err);

// What a JPEG file records beside its pixels: the JFIF density (unit 0
// none, only an aspect ratio; 1 dots per inch; 2 dots per centimetre).
struct JpegFileInfo {
    int density_unit = 0;
    int x_density = 0;
    int y_density = 0;
};

// The pixel size and density a JPEG file's header records, read from the
// file's start without its image data; false with the reason, a phrase for
// the user, when there is no readable header or it is one DecodeJpegFile
// refuses (CMYK, too many pixels).
bool ReadJpegHeader(std::FILE* f, int* w, int* h, JpegFileInfo* info, std::string* err);

// Decodes a JPEG file's bytes: as DecodeJpeg, but a stream that ends early
// or holds corrupt data is refused (false with the reason, a phrase for the
// user: "the JPEG image ends early ...", "damaged JPEG image (...)"), as
// are a CMYK image and one of more than kMaxFilePixels.
bool DecodeJpegFile(const uint8_t* data, std::size_t size, Raster* out, JpegFileInfo* info, std::string* err);

} // namespace scanemu
