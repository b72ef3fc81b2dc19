// Damaged sides: a scanner whose image stream of one side is cut short,
// garbled, of another form than its window asked or a line shorter than
// the window, while it reports the stream as a whole image (end of image
// with the residue of what it sent).
#pragma once

#include <memory>
#include <string>

namespace scanemu {

struct SideImage;

enum class DamageKind {
    Truncate, // the stream cut to a third of its bytes
    Corrupt,  // the middle third of the stream replaced by noise
    Rgb,      // the side sent as a three-component stream
    Gray,     // the side sent as a one-component stream
    Short,    // the side re-encoded without its last line: a whole, valid
              // stream one line shorter than the window
};

struct SideDamage {
    int sheet = 0; // 1-based
    int side = 0;  // 0 front, 1 back
    DamageKind kind = DamageKind::Truncate;
};

// "KIND@SHEET[:back]" (KIND truncate, corrupt, rgb, gray, short).
bool ParseSideDamage(const std::string& text, SideDamage* out);

// The side as the damage makes it (its reference raster unchanged).
std::shared_ptr<const SideImage> Damaged(const SideImage& side, DamageKind kind);

} // namespace scanemu
