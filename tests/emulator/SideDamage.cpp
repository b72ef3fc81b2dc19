/*
 * Parses a damage request and builds the damaged copy of a rendered side. Truncate and Corrupt
 * alter the bytes of the existing stream, while Rgb, Gray and Short encode a new JPEG from the
 * reference raster. Only the stream is replaced, so the layout and reference still describe the
 * undamaged side.
 */
#include "SideDamage.h"

#include "Jpeg.h"
#include "SideImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace scanemu {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kNotMarker = 0xFE;

// The raster with `components` samples per pixel.
Raster AsComponents(const Raster& in, int components)
{
    if (in.components == components)
        return in;
    if (components == 1)
        return ToGray(in);
    // Only a one-sample raster may reach this point; its gray value is repeated in all three
    // samples.
    Raster out(in.width, in.height, 3);
    for (std::size_t i = 0; i < std::size_t(in.width) * in.height; ++i)
        for (int c = 0; c < 3; ++c)
            out.pixels[i * 3 + std::size_t(c)] = in.pixels[i];
    return out;
}

} // namespace

// "short@3:back" gives kind Short, sheet 3, side 1. Fields are filled in as parsing goes, so `out`
// may be partly changed when the result is false.
bool ParseSideDamage(const std::string& text, SideDamage* out)
{
    const auto at = text.find('@');
    if (at == std::string::npos)
        return false;
    const std::string kind = text.substr(0, at);
    if (kind == "truncate")
        out->kind = DamageKind::Truncate;
    else if (kind == "corrupt")
        out->kind = DamageKind::Corrupt;
    else if (kind == "rgb")
        out->kind = DamageKind::Rgb;
    else if (kind == "gray")
        out->kind = DamageKind::Gray;
    else if (kind == "short")
        out->kind = DamageKind::Short;
    else
        return false;
    std::string where = text.substr(at + 1);
    out->side = 0;
    const auto colon = where.find(':');
    if (colon != std::string::npos) {
        // "back" is the only suffix accepted; the front is asked for by leaving it out.
        if (where.substr(colon + 1) != "back")
            return false;
        out->side = 1;
        where.resize(colon);
    }
    char* end = nullptr;
    const long sheet = std::strtol(where.c_str(), &end, 10);
    // The whole text must be a number, so "3x" is refused, and the upper bound keeps the cast to
    // int exact.
    if (where.empty() || *end != '\0' || sheet < 1 || sheet > 100000)
        return false;
    out->sheet = int(sheet);
    return true;
}

std::shared_ptr<const SideImage> Damaged(const SideImage& side, DamageKind kind)
{
    auto out = std::make_shared<SideImage>(side);
    // Copying the side shares its stream pointer, so the bytes are copied before being changed;
    // otherwise the original side would be damaged too.
    std::vector<uint8_t> stream = *side.stream;
    switch (kind) {
    case DamageKind::Truncate: stream.resize(stream.size() / 3); break;
    case DamageKind::Corrupt: {
        // Noise without marker bytes: the decoder loses step in the middle
        // of the entropy-coded data, the stream's frame stays as it was.
        uint32_t noise = 12345;
        // The fixed seed gives the same noise on every run. Of 900 bytes, 300 to 599 are replaced.
        for (std::size_t i = stream.size() / 3; i < 2 * stream.size() / 3; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const uint8_t b = uint8_t(noise >> 24);
            stream[i] = b == kMarker ? kNotMarker : b;
        }
        break;
    }
    case DamageKind::Rgb:
    case DamageKind::Gray:
        if (side.reference)
            stream = EncodeJpeg(AsComponents(*side.reference, kind == DamageKind::Rgb ? 3 : 1), side.layout.quality);
        break;
    case DamageKind::Short:
        // At least one line must remain after the cut; otherwise the stream is passed on as it
        // was.
        if (side.reference && side.reference->height > 1) {
            Raster cut = *side.reference;
            cut.height -= 1;
            cut.pixels.resize(cut.Stride() * std::size_t(cut.height));
            stream = EncodeJpeg(cut, side.layout.quality);
        }
        break;
    }
    out->stream = std::make_shared<std::vector<uint8_t>>(std::move(stream));
    return out;
}

} // namespace scanemu
