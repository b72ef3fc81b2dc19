// An 8-bit raster, one or three samples per pixel, pixel-interleaved, rows
// without padding.  The emulator keeps one per delivered side as the
// reference of what it encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scanemu {

struct Raster {
    int width = 0;
    int height = 0;
    int components = 0; // 1 gray, 3 RGB
    std::vector<uint8_t> pixels;

    Raster() = default;
    Raster(int w, int h, int c, uint8_t fill = 0)
        : width(w), height(h), components(c), pixels(std::size_t(w) * h * c, fill)
    {}

    std::size_t Stride() const { return std::size_t(width) * components; }
    uint8_t* Row(int y) { return pixels.data() + Stride() * y; }
    const uint8_t* Row(int y) const { return pixels.data() + Stride() * y; }
    bool Empty() const { return pixels.empty(); }
};

// Luminance of an RGB triple, 0-255.
inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// The raster with one sample per pixel (a copy when it already has one).
Raster ToGray(const Raster& in);

// Black/white transitions at a 50% threshold: along the rows (x) and along
// the columns (y).
struct ChangePoints {
    long x = 0;
    long y = 0;
};
ChangePoints CountChangePoints(const Raster& r);

// Mean absolute difference of two rasters of the same shape, per sample;
// a negative value when the shapes differ.
double MeanAbsDiff(const Raster& a, const Raster& b);
// Peak signal-to-noise ratio in dB (a large value for identical rasters).
double Psnr(const Raster& a, const Raster& b);

// Largest image a file may hold (pixels).
constexpr uint64_t kMaxFilePixels = 100000000;
// The reason a file's image of w x h pixels is refused as too large.
std::string TooManyPixels(uint64_t w, uint64_t h);

// The pixel size a portable anymap's header gives, from the file's first
// bytes (`head`); false when they hold no whole PNM header.
bool PnmSize(const std::string& head, long* w, long* h);
// Reads a portable anymap (P1 to P6, maxval up to 255, at most
// kMaxFilePixels) as gray or RGB.
bool ReadPnm(const std::string& path, Raster* out, std::string* err);
// Writes P5 or P6.
bool WritePnm(const std::string& path, const Raster& r);

} // namespace scanemu
