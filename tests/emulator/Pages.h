// Sheet content: built-in synthetic pages and pages read from image files.
// A page is an RGB raster.  A synthetic page covers the whole sheet and the
// renderer scales it to each scan window; a file's page keeps its pixels
// (see SheetExtent for the size of the sheet it makes).
#pragma once

#include "ImageFile.h"
#include "Raster.h"

#include <cstdint>
#include <string>
#include <utility>

namespace scanemu {

enum class ContentKind {
    Document, // text-like strokes, ruled lines, a colour logo, a photo-like gradient
    Blank,    // plain white
    File,     // an image file (PNM or JPEG, by content)
};

struct PageContent {
    PageContent() = default;
    PageContent(ContentKind k, std::string p) : kind(k), path(std::move(p)) {}

    ContentKind kind = ContentKind::Document;
    std::string path; // for File
    ImageFacts facts; // for File, once the scenario has read it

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
