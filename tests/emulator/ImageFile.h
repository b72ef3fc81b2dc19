// Image files as sheet content.  A file is recognised by its first bytes,
// whatever its name: a JPEG by its start-of-image marker, a portable anymap
// by "P1" to "P6".  Anything else, and a file that cannot be read whole
// (truncated, corrupt, an impossible header), is refused with the reason.
#pragma once

#include "Raster.h"

#include <string>

namespace scanemu {

// What a file gives a sheet: its pixel size and the resolution it records
// (0 when it records none; only JPEG files with a JFIF density do).
struct ImageFacts {
    int width = 0;
    int height = 0;
    double xdpi = 0;
    double ydpi = 0;
};

// Largest image file read (bytes).
constexpr std::size_t kMaxImageFileBytes = std::size_t(256) << 20;

// Whether the file's first bytes are those of a JPEG or PNM image: the
// files ReadImageFile goes on to read (it may still refuse them).
bool IsImageFile(const std::string& path);

// Reads the file as gray or RGB; false with a reason naming the file.  An
// image larger than kMaxFilePixels is refused from its header, before its
// data is read.
// `facts` (optional) receives its pixel size and recorded resolution.
bool ReadImageFile(const std::string& path, Raster* out, ImageFacts* facts, std::string* err);

} // namespace scanemu
