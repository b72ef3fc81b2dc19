/*
 * Produces a page as an RGB raster, either by drawing it or by reading an image file. MakePage
 * picks the path: a file is decoded and widened to three samples per pixel, while the other kinds
 * start as a white sheet on which DrawDocument may paint. The text's random choices come from one
 * Lcg seeded by sheet and side, so the order of its calls fixes the result. Gray conversion runs
 * last, over the finished page.
 */
#include "Pages.h"

#include <algorithm>
#include <cmath>

namespace scanemu {

namespace {

// Small deterministic generator, so a sheet looks the same in every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
    uint32_t Next()
    {
        s_ = s_ * 1664525u + 1013904223u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // they are dropped; 24 bits remain.
        return s_ >> 8;
    }
    // Both ends are included: Range(2, 9) takes Next() modulo 8 and yields 2 to 9. It needs lo <=
    // hi, as hi = lo - 1 would divide by zero.
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }

private:
    uint32_t s_;
};

void FillRect(Raster& r, int x0, int y0, int x1, int y1, uint8_t cr, uint8_t cg, uint8_t cb)
{
    // The right and bottom edges are exclusive. After clipping, a rectangle wholly off the page
    // leaves nothing to write, so callers may pass coordinates beyond the edges.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, r.width);
    y1 = std::min(y1, r.height);
    for (int y = y0; y < y1; ++y) {
        uint8_t* p = r.Row(y) + std::size_t(x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = cr;
            p[1] = cg;
            p[2] = cb;
        }
    }
}

// Lines of "words": each word a run of thin dark letter strokes.
void DrawText(Raster& r, Lcg& rnd, int x0, int y0, int x1, int y1, int line_h)
{
    // Only lines that fit whole are drawn. line_h must be positive or the loop would not advance;
    // with 30 pixels, letters are 10 to 16 high, strokes 3 wide and 9 apart.
    for (int y = y0; y + line_h <= y1; y += line_h) {
        int x = x0 + rnd.Range(0, line_h);
        const int letter_h = line_h * 5 / 9;
        while (x < x1 - line_h) {
            const int letters = rnd.Range(2, 9);
            for (int i = 0; i < letters && x < x1; ++i) {
                const int stroke = std::max(1, line_h / 9);
                const int h = rnd.Range(letter_h * 2 / 3, letter_h);
                FillRect(r, x, y + letter_h - h, x + stroke, y + letter_h, 20, 20, 25);
                if (rnd.Next() % 3 == 0)
                    FillRect(r, x, y + letter_h - stroke, x + stroke * 3, y + letter_h, 20, 20, 25);
                x += stroke * 3;
            }
            x += line_h / 2;
        }
    }
}

void DrawDocument(Raster& r, int sheet_number, bool back)
{
    const int w = r.width, h = r.height;
    const int unit = std::max(4, kSyntheticDpi / 10); // a tenth of an inch
    // Sheet 3 seeds with 6 for its front and 7 for its back, so neither sides nor neighbouring
    // sheets share a text.
    Lcg rnd(uint32_t(sheet_number * 2 + (back ? 1 : 0)));

    // Marker strip: sheet number in binary (black = 1), then the side.
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 is the leftmost and most significant cell: sheet 5 blackens cells 5 and 7. Only
        // the low eight bits show, so sheet 256 looks like sheet 0.
        const bool one = (sheet_number >> (7 - bit)) & 1;
        const int x = 2 * unit + bit * unit;
        FillRect(r, x, 2 * unit, x + unit - 1, 3 * unit, one ? 0 : 200, one ? 0 : 200, one ? 0 : 200);
    }
    FillRect(r, 11 * unit, 2 * unit, 12 * unit - 1, 3 * unit, back ? 0 : 200, back ? 0 : 200, back ? 0 : 200);

    // Title bar and body text.
    FillRect(r, 2 * unit, 5 * unit, w / 2, 6 * unit + unit / 2, 15, 15, 60);
    DrawText(r, rnd, 2 * unit, 9 * unit, back ? w - 2 * unit : w * 3 / 5, h * 3 / 5, 2 * unit);

    // Ruled lines of a form.
    for (int i = 0; i < 6; ++i) {
        const int y = h * 3 / 5 + 2 * unit + i * 2 * unit;
        FillRect(r, 2 * unit, y, w - 2 * unit, y + std::max(1, unit / 8), 0, 0, 0);
    }
    if (back)
        return;

    // Colour logo: a red disc, a green square and a blue bar.
    const int lx = w * 7 / 10, ly = 5 * unit, ls = 8 * unit;
    for (int y = 0; y < ls; ++y)
        for (int x = 0; x < ls; ++x) {
            const int dx = x - ls / 2, dy = y - ls / 2;
            if (dx * dx + dy * dy < ls * ls / 4) {
                // These writes bypass FillRect and its clipping, so the row and column are clamped
                // here; on a tiny page the disc piles up on the last row or column.
                uint8_t* p = r.Row(std::min(ly + y, h - 1)) + std::size_t(std::min(lx + x, w - 1)) * 3;
                p[0] = 220;
                p[1] = 30;
                p[2] = 30;
            }
        }
    FillRect(r, lx + ls / 2, ly + ls / 2, lx + ls + ls / 3, ly + ls + ls / 3, 30, 170, 60);
    FillRect(r, lx, ly + ls + ls / 2, lx + ls + ls / 3, ly + ls + ls / 2 + unit, 30, 60, 200);

    // Photo-like gradient in the lower right of the text area.
    const int gx0 = w * 2 / 3, gy0 = h / 3, gx1 = w - 2 * unit, gy1 = h * 3 / 5 - unit;
    for (int y = std::max(gy0, 0); y < std::min(gy1, h); ++y) {
        uint8_t* p = r.Row(y) + std::size_t(gx0) * 3;
        for (int x = gx0; x < std::min(gx1, w); ++x, p += 3) {
            const double fx = double(x - gx0) / std::max(1, gx1 - gx0);
            const double fy = double(y - gy0) / std::max(1, gy1 - gy0);
            // fx and fy stay from 0 to just under 1, so red stays under 240, green under 220 and
            // blue within 28 to 228, all of which fit a byte.
            p[0] = uint8_t(40 + 200 * fx);
            p[1] = uint8_t(40 + 180 * fy);
            p[2] = uint8_t(128 + 100 * std::sin(6.2832 * (fx + fy)));
        }
    }
}

// The same image with three samples per pixel.
Raster ToRgb(const Raster& src)
{
    if (src.components == 3)
        return src;
    Raster out(src.width, src.height, 3);
    for (std::size_t i = 0; i < src.pixels.size(); ++i)
        out.pixels[3 * i] = out.pixels[3 * i + 1] = out.pixels[3 * i + 2] = src.pixels[i];
    return out;
}

} // namespace

bool MakePage(const PageContent& content, double width_mm, double length_mm, int sheet_number, bool back, bool gray,
              Raster* out, std::string* err)
{
    // Fractions of a pixel are cut: 210 mm gives 1240 pixels at 150 dpi. The minimum of 1 keeps a
    // tiny sheet from having no pixels.
    const int w = std::max(1, int(width_mm / 25.4 * kSyntheticDpi));
    const int h = std::max(1, int(length_mm / 25.4 * kSyntheticDpi));
    Raster page;
    if (content.kind == ContentKind::File) {
        Raster file;
        if (!ReadImageFile(content.path, &file, nullptr, err))
            return false;
        // A file keeps its own pixels; the renderer places them on the sheet.
        page = ToRgb(file);
    } else {
        page = Raster(w, h, 3, 255);
        if (content.kind == ContentKind::Document)
            DrawDocument(page, sheet_number, back);
    }
    // This step also covers file pages. It walks three samples per pixel, which holds because
    // ToRgb has already run on them.
    if (gray) {
        uint8_t* p = page.pixels.data();
        for (std::size_t i = 0; i < std::size_t(page.width) * page.height; ++i, p += 3)
            p[0] = p[1] = p[2] = Luma(p[0], p[1], p[2]);
    }
    *out = std::move(page);
    return true;
}

} // namespace scanemu
