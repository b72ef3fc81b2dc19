// Baseline JPEG through libjpeg-turbo: the scanner's image stream format.
#pragma once

#include "Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scanemu {

// Baseline JPEG of the raster (1 or 3 components) at quality 1-100; empty
// on failure.
std::vector<uint8_t> EncodeJpeg(const Raster& r, int quality);

// Decodes a JPEG stream into gray or RGB; false (with a reason) on a bad
// stream.
bool DecodeJpeg(const uint8_t* data, std::size_t size, Raster* out, std::string* err);

bool ReadJpegFile(const std::string& path, Raster* out, std::string* err);

} // namespace scanemu
