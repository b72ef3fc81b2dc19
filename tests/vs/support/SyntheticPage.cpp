// Synthetic scanned pages: geometry in millimetres, 4 x 4 samples per pixel
// near any edge, one sample elsewhere.
#include "SyntheticPage.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qortest {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSub = 4; // samples per pixel side near edges
// Distance of the text block from each paper edge; paper narrower or shorter than 20 mm therefore
// gets no text.
constexpr double kTextInsetMm = 10;
constexpr double kTextPitchMm = 6; // text line pitch
constexpr double kStrokeMm = 0.5;  // stroke thickness
constexpr double kWordMm = 3;      // word pitch along a text line
constexpr double kWordInkMm = 2;   // inked part of a word pitch

// A sheet placed on the page: page mm <-> the sheet's own (u, v).
struct Placed {
    // Half width and half height, centre on the page in mm, then cosine and sine of the angle.
    double hw, hh, cx, cy, c, s;
    Placed(const Sheet& sh)
        : hw(sh.widthMm / 2), hh(sh.heightMm / 2), cx(sh.cxMm), cy(sh.cyMm), c(std::cos(sh.angleDeg * kPi / 180)),
          s(std::sin(sh.angleDeg * kPi / 180))
    {}
    // Moves the origin to the sheet's centre and undoes the rotation; page() is the inverse. At 90
    // degrees a point 5 mm below the centre gets u = 5, v = 0.
    void local(double x, double y, double& u, double& v) const
    {
        const double dx = x - cx, dy = y - cy;
        u = dx * c + dy * s;
        v = -dx * s + dy * c;
    }
    void page(double u, double v, double& x, double& y) const
    {
        x = cx + u * c - v * s;
        y = cy + u * s + v * c;
    }
    // The edge itself is outside, and shadowed() includes it, so paper and shadow meet without a
    // gap.
    bool inside(double u, double v) const { return std::fabs(u) < hw && std::fabs(v) < hh; }
    // In the band of depth d outside the leading (top) or trailing edge.
    bool shadowed(double u, double v, ShadowSide side, double d) const
    {
        if (std::fabs(u) >= hw || side == ShadowSide::None)
            return false;
        // With hh = 50 and d = 2 the leading band runs from just past -52 up to and including -50.
        return side == ShadowSide::Leading ? (v <= -hh && v > -hh - d) : (v >= hh && v < hh + d);
    }
    // Half extents of the bounding box on the page.
    double boxHalfWidth() const { return hw * std::fabs(c) + hh * std::fabs(s); }
    // A 210 x 297 mm sheet turned by 90 degrees has a half width of 148.5 and a half height of
    // 105.
    double boxHalfHeight() const { return hw * std::fabs(s) + hh * std::fabs(c); }
};

// One side of the page as a function from a point in mm to a gray level, so that Draw can sample
// it as densely as it needs.
struct Scene {
    PageSpec spec;
    bool mirrorText = false;
    Placed paper;
    Placed sleeve;
    // About 0.36 mm at 100 dpi. An edge crossing a pixel lies within half of this from its centre,
    // so the near test cannot miss one.
    double nearMm; // a pixel's diagonal

    Scene(const PageSpec& sp, bool mirror)
        : spec(sp), mirrorText(mirror), paper(sp.paper), sleeve(sp.sleeve),
          nearMm(std::hypot(kMmPerInch / sp.xdpi, kMmPerInch / sp.ydpi))
    {}

    bool stroke(double u, double v) const
    {
        // The back's sheet is already mirrored, which turns u into -u; flipping it again makes the
        // marks the mirror image of the front's.
        if (mirrorText)
            u = -u;
        const double iu = paper.hw - kTextInsetMm, iv = paper.hh - kTextInsetMm;
        if (std::fabs(u) > iu || std::fabs(v) > iv)
            return false;
        // The range check above keeps both dividends from going negative; fmod would return a
        // negative rest, which would pass as ink. On paper 100 mm wide the words start at u = -40:
        // u = -39 gives 1 and is inked, u = -37.5 gives 2.5 and is a gap.
        const double fv = std::fmod(v + iv, kTextPitchMm);
        const double fu = std::fmod(u + iu, kWordMm);
        return fv < kStrokeMm && fu < kWordInkMm;
    }

    // Later layers win: background, then the sleeve's belt or shadow, then the paper or its
    // shadow. The sleeve's inside below the belt keeps the background level, as if transparent.
    int level(double x, double y) const
    {
        int out = spec.blackBackground ? spec.black : spec.platen;
        double u, v;
        if (spec.carrier) {
            sleeve.local(x, y, u, v);
            if (sleeve.inside(u, v) && v < -sleeve.hh + spec.beltMm)
                out = spec.beltLevel;
            else if (sleeve.shadowed(u, v, spec.shadow, spec.shadowMm))
                out = spec.shadowLevel;
        }
        paper.local(x, y, u, v);
        if (paper.inside(u, v))
            return spec.text && stroke(u, v) ? spec.textLevel : spec.paperLevel;
        if (paper.shadowed(u, v, spec.shadow, spec.shadowMm))
            return spec.shadowLevel;
        return out;
    }

    // Whether a sheet's edge (or its shadow's or belt's) passes near (u, v).
    bool nearEdge(const Placed& p, double u, double v, double extra) const
    {
        const double du = std::fabs(std::fabs(u) - p.hw);
        // Distance to the top or bottom edge or to the outer limit of a shadow there. Both ends
        // are tested whichever side has the shadow; a needless hit only costs extra samples, since
        // level() decides the value.
        const double dv = std::min(std::fabs(std::fabs(v) - p.hh), std::fabs(std::fabs(v) - p.hh - spec.shadowMm));
        // Limits the side edges to the sheet's own length, as the distances alone describe endless
        // lines.
        const bool alongU = std::fabs(v) < p.hh + spec.shadowMm + nearMm;
        const bool alongV = std::fabs(u) < p.hw + nearMm;
        return (du < nearMm && alongU) || (dv < nearMm && alongV) ||
               (extra > 0 && std::fabs(v + p.hh - extra) < nearMm && alongV);
    }

    bool nearAnyEdge(double x, double y) const
    {
        double u, v;
        paper.local(x, y, u, v);
        if (nearEdge(paper, u, v, 0))
            return true;
        if (!spec.carrier)
            return false;
        sleeve.local(x, y, u, v);
        return nearEdge(sleeve, u, v, spec.beltMm);
    }
};

// The sheet's expected geometry in pixels, for comparison with what is detected. Corners run from
// the sheet's own top left to top right, bottom right and bottom left, whatever the angle.
// Coordinates are continuous: pixel i covers i to i + 1.
SheetAnswer Answer(const Placed& p, double angleDeg, long xdpi, long ydpi)
{
    SheetAnswer a{};
    const double su[4] = {-p.hw, p.hw, p.hw, -p.hw};
    const double sv[4] = {-p.hh, -p.hh, p.hh, p.hh};
    const double kx = xdpi / kMmPerInch, ky = ydpi / kMmPerInch;
    a.left = a.top = 1e300;
    a.right = a.bottom = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        p.page(su[i], sv[i], x, y);
        a.corner[i][0] = x * kx;
        a.corner[i][1] = y * ky;
        a.left = std::min(a.left, x * kx);
        a.right = std::max(a.right, x * kx);
        a.top = std::min(a.top, y * ky);
        a.bottom = std::max(a.bottom, y * ky);
    }
    a.angleDeg = angleDeg;
    a.widthPx = 2 * p.hw * kx;
    a.heightPx = 2 * p.hh * ky;
    return a;
}

// Page size and sheet centres filled in.
PageSpec Resolved(PageSpec spec)
{
    const Sheet& outer = spec.carrier ? spec.sleeve : spec.paper;
    const Placed o(outer);
    // Zero or less asks for a size that fits the outer sheet's bounding box plus a margin on both
    // sides. An upright sheet 100 mm wide with a 5 mm margin gives 110 mm, which the rounding
    // below makes 1299 pixels at 300 dpi.
    if (spec.pageWidthMm <= 0)
        spec.pageWidthMm = 2 * (o.boxHalfWidth() + spec.marginMm);
    if (spec.pageHeightMm <= 0)
        spec.pageHeightMm = 2 * (o.boxHalfHeight() + spec.marginMm);
    // Whole pixels, so that a mirror about the page's middle is one in pixels.
    spec.pageWidthMm = std::round(spec.pageWidthMm * spec.xdpi / kMmPerInch) * kMmPerInch / spec.xdpi;
    spec.pageHeightMm = std::round(spec.pageHeightMm * spec.ydpi / kMmPerInch) * kMmPerInch / spec.ydpi;
    for (Sheet* sh : {&spec.paper, &spec.sleeve}) {
        // A negative centre means the middle of the page; zero is a real position. This must
        // follow the rounding, so that a centred sheet mirrors onto itself.
        if (sh->cxMm < 0)
            sh->cxMm = spec.pageWidthMm / 2;
        if (sh->cyMm < 0)
            sh->cyMm = spec.pageHeightMm / 2;
    }
    return spec;
}

// Needs a spec that has been through Resolved(), as the page size is used as it stands.
SyntheticPage Draw(const PageSpec& resolved, bool mirrorText)
{
    const Scene scene(resolved, mirrorText);
    const PageSpec& spec = scene.spec;
    SyntheticPage page;
    page.xdpi = spec.xdpi;
    page.ydpi = spec.ydpi;
    page.width = std::lround(spec.pageWidthMm * spec.xdpi / kMmPerInch);
    page.height = std::lround(spec.pageHeightMm * spec.ydpi / kMmPerInch);
    const bool gray = spec.format == PageFormat::Gray;
    page.bpp = gray ? 8 : 24;
    page.order = spec.format == PageFormat::ColorLine ? 1 : 0;
    // Bytes per line, with no padding. In line order a row holds three runs of width bytes, one
    // per channel.
    page.sync = gray ? page.width : 3 * page.width;
    page.bytes.assign(static_cast<std::size_t>(page.sync) * static_cast<std::size_t>(page.height), 0);
    page.paper = Answer(scene.paper, spec.paper.angleDeg, spec.xdpi, spec.ydpi);
    if (spec.carrier)
        page.sleeve = Answer(scene.sleeve, spec.sleeve.angleDeg, spec.xdpi, spec.ydpi);

    std::mt19937 rng(spec.seed);
    // The noise must not be negative, or the range would be reversed. Values are drawn in pixel
    // order from the seed, so the same spec repeats the same page.
    std::uniform_int_distribution<int> noise(-spec.noise, spec.noise);
    const double mx = kMmPerInch / spec.xdpi, my = kMmPerInch / spec.ydpi;
    for (long j = 0; j < page.height; ++j) {
        unsigned char* line = page.bytes.data() + j * page.sync;
        for (long i = 0; i < page.width; ++i) {
            const double x = (i + 0.5) * mx, y = (j + 0.5) * my;
            double value;
            if (scene.nearAnyEdge(x, y)) {
                // Averages 16 points at 0.125, 0.375, 0.625 and 0.875 of the pixel in each
                // direction. With 8 on paper at 240 and 8 on a background of 200 the pixel becomes
                // 220.
                double sum = 0;
                for (int b = 0; b < kSub; ++b)
                    for (int a = 0; a < kSub; ++a)
                        sum += scene.level((i + (a + 0.5) / kSub) * mx, (j + (b + 0.5) / kSub) * my);
                value = sum / (kSub * kSub);
            } else {
                value = scene.level(x, y);
            }
            const int base = static_cast<int>(std::lround(value));
            for (int k = 0; k < (gray ? 1 : 3); ++k) {
                const int n = spec.noise > 0 ? noise(rng) : 0;
                // Without the clamp 250 + 10 would wrap to 4. All channels start from the same
                // base, so only noise makes them differ.
                const unsigned char px = static_cast<unsigned char>(std::clamp(base + n, 0, 255));
                if (gray)
                    line[i] = px;
                else if (page.order == 1)
                    line[k * page.width + i] = px;
                else
                    line[3 * i + k] = px;
            }
        }
    }
    return page;
}

// On a page 200 mm wide a centre at 80 moves to 120 and an angle of 2 degrees becomes -2.
Sheet Mirrored(Sheet sh, double pageWidthMm, double shiftMm)
{
    sh.cxMm = pageWidthMm - sh.cxMm;
    sh.cyMm += shiftMm;
    sh.angleDeg = -sh.angleDeg;
    return sh;
}

} // namespace

// The position must lie on the page, as nothing is checked; k is ignored for gray.
int SyntheticPage::at(long x, long y, int k) const
{
    const unsigned char* line = bytes.data() + y * sync;
    if (bpp == 8)
        return line[x];
    return order == 1 ? line[k * width + x] : line[3 * x + k];
}

SyntheticPage DrawPage(const PageSpec& spec) { return Draw(Resolved(spec), false); }

DuplexPages DrawDuplex(const PageSpec& spec, long offsetLines)
{
    // Resolved once, for both sides: the back is derived from the final size and centres and goes
    // straight to Draw, so a centre that the shift takes below zero is not centred again.
    const PageSpec front = Resolved(spec);
    PageSpec back = front;
    // 30 lines at 300 dpi move the back down by 2.54 mm.
    const double shift = offsetLines * kMmPerInch / front.ydpi;
    back.paper = Mirrored(front.paper, front.pageWidthMm, shift);
    back.sleeve = Mirrored(front.sleeve, front.pageWidthMm, shift);
    // The shadow changes ends on the back; a page without one keeps none.
    if (front.shadow == ShadowSide::Leading)
        back.shadow = ShadowSide::Trailing;
    else if (front.shadow == ShadowSide::Trailing)
        back.shadow = ShadowSide::Leading;
    return DuplexPages{Draw(front, false), Draw(back, true)};
}

} // namespace qortest
