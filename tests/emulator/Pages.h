// Sheet content: built-in synthetic pages and pages read from image files.
// A page is an RGB raster that covers the whole sheet, whatever its pixel
// size; the renderer scales it to each scan window.
#pragma once

#include "Raster.h"

#include <cstdint>
#include <string>

namespace scanemu {

enum class ContentKind {
    Document, // text-like strokes, ruled lines, a colour logo, a photo-like gradient
    Blank,    // plain white
    File,     // an image file (PNM or JPEG) stretched over the sheet
};

struct PageContent {
    ContentKind kind = ContentKind::Document;
    std::string path; // for File

    bool operator==(const PageContent& o) const { return kind == o.kind && path == o.path; }
};

// Resolution at which synthetic pages are drawn.
constexpr int kSyntheticDpi = 150;

// Draws or loads a page for a sheet of the given size in millimetres.
// `seed` varies the synthetic text between sheets; `sheet_number` and
// `back` are drawn as a marker strip in the top-left corner of a document
// page.  A gray original has equal R, G and B.  False with a reason when a
// file cannot be read.
bool MakePage(const PageContent& content, double width_mm, double length_mm, int sheet_number, bool back, bool gray,
              Raster* out, std::string* err);

} // namespace scanemu
