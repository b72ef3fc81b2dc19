// Patch-code step on hand-drawn pages.  The pages are drawn here from the
// printed widths of the industry convention (narrow bar and space 0.08 in,
// wide bar 0.20 in, bars 2.5 in long, quiet zone around), with smoothed
// edges, noise and a paper tint: every code in every orientation, slanted,
// at both ends of the width tolerance, in each page layout the chain hands
// over, in faint toner or on a tinted paper, with text close by or near the
// page's edge; and pages that must give no code (blank, text, a ruled form,
// a photo, a barcode of another kind, bars that are almost a patch code).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "llipm/filters/DetectPatchCode.h"
#include "llipm/framework/IPController.h"
#include "support/BareJpeg.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using namespace Qor::LLiPm::Tamor;

// A namespace of the file's own: it builds in one unit with other tests.
namespace detect_patch_code_test {

tagIMAGEINFO& Info(CImg& img) { return *static_cast<tagIMAGEINFO*>(img); }

constexpr double kPi = 3.14159265358979323846;
constexpr double kNarrowIn = 0.08;
constexpr double kWideIn = 0.20;
constexpr double kBarLengthIn = 2.5;
constexpr uint8_t kPaper = 236;
constexpr uint8_t kInk = 28;
constexpr int kNoise = 24; // +- levels on every pixel
constexpr int kSub = 2;    // sub-samples per pixel and axis of the drawn edges

// The codes by their bars in reading order (1 wide) and the bit each has.
struct Code {
    const char* name;
    const char* bars;
    unsigned long bit;
};
const Code kCodes[] = {{"Patch 1", "1100", 1}, {"Patch 2", "1001", 2},  {"Patch 3", "1010", 4},
                       {"Patch 4", "0110", 8}, {"Patch 6", "0011", 16}, {"Patch T", "0101", 32}};

unsigned long BitOf(const std::string& bars)
{
    for (const Code& c : kCodes)
        if (bars == c.bars)
            return c.bit;
    return 0;
}
std::string Reversed(const std::string& bars) { return std::string(bars.rbegin(), bars.rend()); }

// A gray page being drawn, in inches, in ink of one level on paper of
// another.
class Sheet {
public:
    Sheet(double width_in, double length_in, long dpi, uint8_t paper = kPaper, uint8_t ink = kInk)
        : m_dpi(dpi), m_w(long(width_in * double(dpi))), m_h(long(length_in * double(dpi))), m_paper(paper), m_ink(ink),
          m_px(std::size_t(m_w * m_h), paper)
    {}

    // Parallel bars: widths alternate bar, space, bar, ... along the
    // reading direction, which is the page's x axis turned clockwise by
    // turn_deg; centred at (cx, cy).  Edges are smoothed by kSub x kSub
    // sub-samples.
    void Bars(const std::vector<double>& widths, double cx, double cy, double turn_deg, double length = kBarLengthIn)
    {
        std::vector<double> edges = {0}; // where each bar or space ends, along the reading direction
        for (double w : widths)
            edges.push_back(edges.back() + w);
        const double total = edges.back();
        const double* edge = edges.data();
        const std::size_t count = widths.size();
        const double a = turn_deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
        const double rx = (std::fabs(ca) * total + std::fabs(sa) * length) / 2 + 0.02;
        const double ry = (std::fabs(sa) * total + std::fabs(ca) * length) / 2 + 0.02;
        const long x0 = std::max(0L, long((cx - rx) * m_dpi)), x1 = std::min(m_w, long((cx + rx) * m_dpi) + 1);
        const long y0 = std::max(0L, long((cy - ry) * m_dpi)), y1 = std::min(m_h, long((cy + ry) * m_dpi) + 1);
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) {
                int inked = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        const double dx = (double(x) + (sx + 0.5) / kSub) / double(m_dpi) - cx;
                        const double dy = (double(y) + (sy + 0.5) / kSub) / double(m_dpi) - cy;
                        const double u = dx * ca + dy * sa + total / 2; // along the reading direction
                        const double v = -dx * sa + dy * ca;            // along the bars
                        if (u < 0 || u >= total || std::fabs(v) > length / 2)
                            continue;
                        std::size_t lo = 0, hi = count; // the element holding u: edge[lo] <= u < edge[lo + 1]
                        while (hi - lo > 1) {
                            const std::size_t mid = (lo + hi) / 2;
                            (u < edge[mid] ? hi : lo) = mid;
                        }
                        inked += lo % 2 == 0;
                    }
                if (inked > 0)
                    Mix(x, y, double(inked) / (kSub * kSub));
            }
    }

    // A patch code: bars "1100" etc. in reading order; bar widths scaled by
    // scale and grown by spread (inches; the spaces shrink by as much).
    void Patch(const std::string& bars, double cx, double cy, double turn_deg, double scale = 1, double spread = 0)
    {
        std::vector<double> widths;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (i > 0)
                widths.push_back(kNarrowIn * scale - spread);
            widths.push_back((bars[i] == '1' ? kWideIn : kNarrowIn) * scale + spread);
        }
        Bars(widths, cx, cy, turn_deg);
    }

    void Rect(double x, double y, double w, double h) { Fill(x, y, w, h, m_ink); }
    // Paper again where something was drawn.
    void Clear(double x, double y, double w, double h) { Fill(x, y, w, h, m_paper); }

    // Lines of "words" of thin letter strokes between x0..x1, y0..y1.
    void Text(double x0, double y0, double x1, double y1, double line_in = 0.2)
    {
        uint32_t s = 12345;
        auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
        for (double y = y0; y + line_in <= y1; y += line_in) {
            double x = x0;
            while (x < x1 - 0.3) {
                const int letters = 2 + int(next() % 8);
                for (int i = 0; i < letters; ++i, x += 0.06) {
                    const double h = line_in * (0.35 + 0.2 * double(next() % 10) / 10);
                    Rect(x, y + line_in * 0.6 - h, 0.012, h);
                    if (next() % 3 == 0)
                        Rect(x, y + line_in * 0.6 - 0.012, 0.04, 0.012);
                }
                x += 0.08;
            }
        }
    }

    // Adds noise, then hands the page over as 8-bit gray.
    CImg Gray()
    {
        CImg img;
        EXPECT_TRUE(img.createImg(m_w, m_h, 8, 1, IMG_ORDER_PIXEL, m_dpi, m_dpi));
        uint32_t s = 777;
        const uint8_t* from = m_px.data();
        for (long y = 0; y < m_h; ++y) {
            uint8_t* to = Info(img).lpImage + y * Info(img).lSync;
            for (long x = 0; x < m_w; ++x) {
                s = s * 1103515245u + 12345u;
                const int v = *from++ + int((s >> 16) % (2 * kNoise + 1)) - kNoise;
                to[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        return img;
    }

    long dpi() const { return m_dpi; }

private:
    void Mix(long x, long y, double ink)
    {
        uint8_t& p = m_px[std::size_t(y * m_w + x)];
        p = uint8_t(std::lround(p - ink * (p - m_ink)));
    }
    void Fill(double x, double y, double w, double h, uint8_t level)
    {
        for (long py = std::max(0L, long(y * m_dpi)); py < std::min(m_h, long((y + h) * m_dpi)); ++py)
            for (long px = std::max(0L, long(x * m_dpi)); px < std::min(m_w, long((x + w) * m_dpi)); ++px)
                m_px[std::size_t(py * m_w + px)] = level;
    }

    long m_dpi, m_w, m_h;
    uint8_t m_paper, m_ink;
    std::vector<uint8_t> m_px;
};

// The same page in another layout: colour on a light yellow paper in pixel
// or line order, or 1-bit (1 black, cut at mid-gray).
enum class Layout {
    Gray,
    ColourPixel,
    ColourLine,
    Binary
};
CImg As(CImg& gray, Layout layout)
{
    if (layout == Layout::Gray)
        return gray;
    const tagIMAGEINFO& g = Info(gray);
    CImg out;
    const bool colour = layout != Layout::Binary;
    EXPECT_TRUE(out.createImg(g.lWidth, g.lHeight, colour ? 8 : 1, colour ? 3 : 1,
                              layout == Layout::ColourLine ? IMG_ORDER_LINE : IMG_ORDER_PIXEL, g.lXResolution,
                              g.lYResolution));
    tagIMAGEINFO& o = Info(out);
    const int tint[3] = {0, -6, -34}; // paper 236, 230, 202
    for (long y = 0; y < g.lHeight; ++y)
        for (long x = 0; x < g.lWidth; ++x) {
            const uint8_t v = g.lpImage[y * g.lSync + x];
            if (layout == Layout::Binary) {
                if (v < 128)
                    o.lpImage[y * o.lSync + x / 8] |= uint8_t(0x80u >> (x % 8));
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const uint8_t t = uint8_t(std::max(0, v + tint[c] * v / kPaper));
                if (layout == Layout::ColourPixel)
                    o.lpImage[y * o.lSync + 3 * x + c] = t;
                else
                    o.lpImage[(y * 3 + c) * o.lSync + x] = t;
            }
        }
    return out;
}

// The page through a baseline JPEG at quality 75 and back.
CImg ThroughJpeg(CImg& gray)
{
    const tagIMAGEINFO& g = Info(gray);
    const std::vector<unsigned char> stream =
        qortest::BareEncode(g.lpImage, int(g.lWidth), int(g.lHeight), 1, g.lSync, 75);
    qortest::BareImage back;
    qortest::BareDecode(stream.data(), stream.size(), back);
    CImg out;
    EXPECT_TRUE(out.createImg(g.lWidth, g.lHeight, 8, 1, IMG_ORDER_PIXEL, g.lXResolution, g.lYResolution));
    for (long y = 0; y < g.lHeight; ++y)
        std::memcpy(Info(out).lpImage + y * Info(out).lSync, back.pixels.data() + y * g.lWidth, std::size_t(g.lWidth));
    return out;
}

tagPATCHCODEINFO Record(unsigned long angle = 0)
{
    return tagPATCHCODEINFO{sizeof(tagPATCHCODEINFO), angle, 18, 0xABCD};
}

// The code the step writes for a page.
unsigned long Detect(CImg& page, unsigned long angle = 0)
{
    tagPATCHCODEINFO info = Record(angle);
    CDetectPatchCode filter;
    EXPECT_EQ(filter.IPInterface(page, &info), RTN_OK);
    return info.uiDetected;
}

// A small page with a patch code in its middle, 200 dpi.
constexpr double kSide = 4.5;
CImg PatchPage(const std::string& bars, double turn_deg, double scale = 1, double spread = 0, long dpi = 200)
{
    Sheet s(kSide, kSide, dpi);
    s.Patch(bars, kSide / 2, kSide / 2, turn_deg, scale, spread);
    return s.Gray();
}

// Every code drawn in each orientation (turned clockwise by 0 to 270
// degrees from upright: vertical bars read left to right), read with each
// expected orientation.  The reading directions are the page's turned by
// the expected angle, for bars along the page's columns (angle) and along
// its rows (angle + 90): a code drawn at either reads as printed; drawn at
// angle + 180 or + 270 it reads backwards (the symmetric pairs swap, the
// palindromes stay).
TEST(DetectPatchCode, EveryCodeInEveryOrientation)
{
    for (const Code& code : kCodes)
        for (unsigned long turn : {0UL, 90UL, 180UL, 270UL}) {
            CImg page = PatchPage(code.bars, double(turn));
            for (unsigned long angle : {0UL, 90UL, 180UL, 270UL}) {
                const unsigned long rel = (turn + 360 - angle) % 360;
                const unsigned long want = rel < 180 ? code.bit : BitOf(Reversed(code.bars));
                EXPECT_EQ(want, Detect(page, angle))
                    << code.name << " drawn at " << turn << ", expected orientation " << angle;
            }
        }
}

// Orientation 0 reads a page as it lies: left to right, top to bottom.  An
// angle the record does not know counts as 0.
TEST(DetectPatchCode, OrientationZeroReadsAsThePageLies)
{
    struct Case {
        const char* bars;
        double turn;
        unsigned long angle;
        unsigned long want;
    } cases[] = {
        {"1100", 0, 0, 1},    {"1100", 180, 0, 16},  {"0011", 0, 0, 16},  {"1100", 90, 0, 1},
        {"1100", 270, 0, 16}, {"1010", 180, 0, 32},  {"0101", 90, 0, 32}, {"1001", 180, 0, 2},
        {"0110", 270, 0, 8},  {"1100", 180, 45, 16}, {"1100", 0, 360, 1},
    };
    for (const Case& c : cases) {
        CImg page = PatchPage(c.bars, c.turn);
        EXPECT_EQ(c.want, Detect(page, c.angle)) << c.bars << " at " << c.turn << ", angle " << c.angle;
    }
}

// Slanted by up to 4 degrees either way, widths at both ends of the
// tolerance (all scaled by 0.8 or 1.2; bars grown or thinned by 0.016 in
// at the cost or gain of the spaces), 200 and 300 dpi.
TEST(DetectPatchCode, SlantAndWidthTolerance)
{
    struct Case {
        const char* bars;
        double turn, scale, spread;
        long dpi;
    } cases[] = {
        {"1100", 4, 1, 0, 200},       {"1100", -4, 1, 0, 200},      {"0101", 94, 1, 0, 200},
        {"1001", 86, 1, 0, 300},      {"0110", 184, 1, 0, 300},     {"1010", 0, 0.8, 0, 200},
        {"1010", 90, 1.2, 0, 200},    {"0011", 0, 0.8, 0, 300},     {"0011", 270, 1.2, 0, 300},
        {"1100", 0, 1, 0.016, 200},   {"1100", 0, 1, -0.016, 200},  {"0110", 90, 1, 0.016, 300},
        {"1001", 90, 1, -0.016, 300}, {"0101", -4, 0.8, 0.01, 200}, {"1010", 274, 1.2, -0.01, 300},
    };
    for (const Case& c : cases) {
        CImg page = PatchPage(c.bars, c.turn, c.scale, c.spread, c.dpi);
        // Read with the orientation the code was drawn in (slant aside).
        const unsigned long angle = (unsigned long)(std::lround((c.turn + 360) / 90) % 4) * 90;
        EXPECT_EQ(BitOf(c.bars), Detect(page, angle)) << c.bars << " at " << c.turn << ", scale " << c.scale
                                                      << ", spread " << c.spread << ", " << c.dpi << " dpi";
    }
}

// The layouts the chain hands over, a JPEG-noisy page, and a full A4 page
// at 300 dpi with text, a border and the code near its leading edge.
TEST(DetectPatchCode, EveryLayoutAndAFullPage)
{
    CImg gray = PatchPage("0101", 90);
    for (Layout layout : {Layout::Gray, Layout::ColourPixel, Layout::ColourLine, Layout::Binary}) {
        CImg page = As(gray, layout);
        const tagIMAGEINFO& i = Info(page);
        const std::vector<unsigned char> before(i.lpImage, i.lpImage + i.tImageSize);
        EXPECT_EQ(32u, Detect(page, 90)) << "layout " << int(layout);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Info(page).lpImage)) << "the page was changed";
    }
    CImg other = PatchPage("1010", 0);
    CImg jpeg = ThroughJpeg(other);
    EXPECT_EQ(4u, Detect(jpeg));

    Sheet a4(8.27, 11.69, 300);
    a4.Rect(0.2, 0.2, 7.87, 0.03); // border
    a4.Rect(0.2, 11.46, 7.87, 0.03);
    a4.Rect(0.2, 0.2, 0.03, 11.29);
    a4.Rect(8.04, 0.2, 0.03, 11.29);
    a4.Patch("0110", 4.1, 2.2, 2);
    a4.Text(0.6, 4, 7.6, 11);
    CImg page = a4.Gray();
    EXPECT_EQ(8u, Detect(page));
}

// Bars of faint toner, or on a tinted or dark paper: 100 levels and more
// between bars and paper are read whatever the levels, in gray and in
// colour, both ways the bars may run.
TEST(DetectPatchCode, FaintBarsAndTintedPaper)
{
    struct Level {
        uint8_t paper, ink;
    } levels[] = {{230, 110}, {250, 150}, {220, 120}, {200, 90}, {160, 60}, {125, 20}};
    int n = 0;
    for (const Level& l : levels)
        for (Layout layout : {Layout::Gray, Layout::ColourPixel, Layout::ColourLine}) {
            const Code& code = kCodes[n % 6];
            const unsigned long turn = (unsigned long)(n % 4) * 90;
            ++n;
            Sheet s(kSide, kSide, 200, l.paper, l.ink);
            s.Patch(code.bars, kSide / 2, kSide / 2, double(turn));
            CImg gray = s.Gray();
            CImg page = As(gray, layout);
            EXPECT_EQ(code.bit, Detect(page, turn)) << code.name << " at " << turn << ", bars " << int(l.ink)
                                                    << " on paper " << int(l.paper) << ", layout " << int(layout);
        }
}

// A code's quiet zone: text printed 0.25 in from the bars all around
// (black, or as faint as the bars), and a code 0.15 in from the edge of the
// page it is read across, on each side.
TEST(DetectPatchCode, TextCloseByAndTheEdgeOfThePage)
{
    const double gap = 0.25, code_in = 2 * kWideIn + 5 * kNarrowIn; // across the bars
    struct Case {
        const char* what;
        const char* bars;
        unsigned long turn;
        double cx, cy;
        bool text;
        uint8_t paper, ink;
    } cases[] = {
        {"text", "1100", 0, kSide / 2, kSide / 2, true, kPaper, kInk},
        {"text", "0101", 90, kSide / 2, kSide / 2, true, kPaper, kInk},
        {"faint text", "1010", 0, kSide / 2, kSide / 2, true, 230, 110},
        {"faint text", "0011", 90, kSide / 2, kSide / 2, true, 230, 110},
        {"left edge", "1100", 0, 0.15 + code_in / 2, kSide / 2, false, kPaper, kInk},
        {"right edge", "1001", 0, kSide - 0.15 - code_in / 2, kSide / 2, false, kPaper, kInk},
        {"top edge", "0110", 90, kSide / 2, 0.15 + code_in / 2, false, kPaper, kInk},
        {"bottom edge", "1010", 90, kSide / 2, kSide - 0.15 - code_in / 2, false, kPaper, kInk},
        {"faint, left edge", "0101", 0, 0.15 + code_in / 2, kSide / 2, false, 230, 110},
    };
    for (const Case& c : cases) {
        Sheet s(kSide, kSide, 200, c.paper, c.ink);
        if (c.text) {
            s.Text(0.1, 0.1, kSide - 0.1, kSide - 0.1);
            const double w = (c.turn == 0 ? code_in : kBarLengthIn) + 2 * gap;
            const double h = (c.turn == 0 ? kBarLengthIn : code_in) + 2 * gap;
            s.Clear(c.cx - w / 2, c.cy - h / 2, w, h);
        }
        s.Patch(c.bars, c.cx, c.cy, double(c.turn));
        CImg page = s.Gray();
        EXPECT_EQ(BitOf(c.bars), Detect(page, c.turn)) << c.what << ", " << c.bars << " at " << c.turn;
    }
}

// Bars that are no patch code, and ordinary pages: no code, in black on
// white and in faint toner on a light paper.
TEST(DetectPatchCode, NoCodeOnDecoysAndOrdinaryPages)
{
    const double n = kNarrowIn, w = kWideIn;
    struct Case {
        const char* name;
        std::vector<double> widths;
        double turn;
        double cx = kSide / 2;
    } decoys[] = {
        {"three bars", {w, n, w, n, n}, 0},
        {"five bars", {w, n, w, n, n, n, n, n, w}, 90},
        {"five bars, a patch code among them", {n, n, w, n, w, n, n, n, n}, 0},
        {"five bars, the fifth 0.20 in after a patch code", {w, n, w, n, n, n, n, w, n}, 0},
        {"five bars, the first 0.20 in before a patch code", {n, w, n, n, n, n, w, n, w}, 90},
        // The page's edge in the middle of the first space: a patch code
        // 0.04 in from the edge.
        {"five bars cut by the edge of the page", {n, n, w, n, w, n, n, n, n}, 0, 0.36},
        {"four narrow bars", {n, n, n, n, n, n, n}, 0},
        {"four wide bars", {w, n, w, n, w, n, w}, 90},
        {"spaces as wide as the wide bars", {w, w, n, w, w, w, n}, 0},
        {"bars thrice the width", {3 * w, 3 * n, 3 * w, 3 * n, 3 * n, 3 * n, 3 * n}, 0},
    };
    struct Level {
        uint8_t paper, ink;
    } levels[] = {{kPaper, kInk}, {230, 110}};
    for (const Level& l : levels) {
        const std::string on = " (" + std::to_string(l.ink) + " on " + std::to_string(l.paper) + ")";
        for (const Case& c : decoys) {
            Sheet s(kSide, kSide, 200, l.paper, l.ink);
            s.Bars(c.widths, c.cx, kSide / 2, c.turn);
            CImg page = s.Gray();
            EXPECT_EQ(0u, Detect(page)) << c.name << on;
        }
        {
            Sheet s(kSide, kSide, 200, l.paper, l.ink);
            s.Patch("1100", kSide / 2, kSide / 2, 0);
            s.Rect(kSide / 2 + 0.55, 1, 0.03, 2.5); // a rule inside the quiet zone
            CImg page = s.Gray();
            EXPECT_EQ(0u, Detect(page)) << "no quiet zone" << on;
        }
        {
            Sheet s(kSide, kSide, 200, l.paper, l.ink);
            s.Bars({w, n, w, n, n, n, n}, kSide / 2, kSide / 2, 0, 1.0); // bars 1 in long
            CImg page = s.Gray();
            EXPECT_EQ(0u, Detect(page)) << "short bars" << on;
        }

        Sheet blank(8.27, 11.69, 200, l.paper, l.ink);
        CImg blank_page = blank.Gray();
        EXPECT_EQ(0u, Detect(blank_page)) << "blank" << on;

        Sheet text(8.27, 11.69, 200, l.paper, l.ink);
        text.Text(0.6, 0.6, 7.6, 11);
        CImg text_page = text.Gray();
        EXPECT_EQ(0u, Detect(text_page)) << "text" << on;
        CImg text_bits = As(text_page, Layout::Binary);
        EXPECT_EQ(0u, Detect(text_bits)) << "text, 1 bit" << on;

        // A ruled form: a grid of thin rules, with a heavy frame and a thick
        // header bar.
        Sheet form(8.27, 11.69, 200, l.paper, l.ink);
        for (double y = 1; y < 10.5; y += 0.3)
            form.Rect(0.7, y, 6.8, 0.01);
        for (double x = 0.7; x < 7.6; x += 1.7)
            form.Rect(x, 1, 0.01, 9.3);
        form.Rect(0.6, 0.9, 7, 0.1);
        form.Rect(0.6, 0.6, 7, 0.2);
        CImg form_page = form.Gray();
        EXPECT_EQ(0u, Detect(form_page)) << "ruled form" << on;

        // An interleaved 2 of 5 barcode (narrow 0.02 in, wide 2.5 times
        // that) and one drawn at the patch code's own widths, both 2.5 in
        // tall.
        for (double module : {0.02, kNarrowIn}) {
            Sheet code(8, 4, 200, l.paper, l.ink);
            const char* digits[] = {"00110", "10001", "01001", "11000", "00101",
                                    "10100", "01100", "00011", "10010", "01010"};
            std::vector<double> widths = {module, module, module, module}; // start
            const char* number = "4711083215";
            for (int i = 0; number[i] != 0; i += 2) {
                const char* bars = digits[number[i] - '0'];
                const char* spaces = digits[number[i + 1] - '0'];
                for (int k = 0; k < 5; ++k) {
                    widths.push_back(bars[k] == '1' ? 2.5 * module : module);
                    widths.push_back(spaces[k] == '1' ? 2.5 * module : module);
                }
            }
            widths.insert(widths.end(), {2.5 * module, module, module}); // stop
            code.Bars(widths, 4, 2, 0);
            CImg page = code.Gray();
            EXPECT_EQ(0u, Detect(page)) << "barcode, module " << module << on;
        }
    }

    // A photo: shaded stripes and rings of every width.
    Sheet photo(6, 4, 200);
    CImg photo_page = photo.Gray();
    tagIMAGEINFO& p = Info(photo_page);
    for (long y = 0; y < p.lHeight; ++y)
        for (long x = 0; x < p.lWidth; ++x) {
            const double fx = double(x) / 200, fy = double(y) / 200;
            const double r = std::hypot(fx - 3, fy - 2);
            p.lpImage[y * p.lSync + x] =
                uint8_t(128 + 90 * std::sin(fx * fx * 3) * std::cos(fy * 2) + 30 * std::sin(r * r * 4));
        }
    EXPECT_EQ(0u, Detect(photo_page)) << "photo";
}

// The whole page reaches the step through the controller, band by band:
// a code split between two bands is still found.
TEST(DetectPatchCode, GatheredBandsThroughTheController)
{
    CImg whole = PatchPage("1001", 0);
    const tagIMAGEINFO& w = Info(whole);
    const long half = w.lHeight / 2;
    CImg first, last;
    ASSERT_TRUE(first.createImg(w.lWidth, half, 8, 1, IMG_ORDER_PIXEL, w.lXResolution, w.lYResolution));
    ASSERT_TRUE(last.createImg(w.lWidth, w.lHeight - half, 8, 1, IMG_ORDER_PIXEL, w.lXResolution, w.lYResolution));
    std::memcpy(Info(first).lpImage, w.lpImage, std::size_t(half * w.lSync));
    std::memcpy(Info(last).lpImage, w.lpImage + half * w.lSync, std::size_t((w.lHeight - half) * w.lSync));

    CIPController<CDetectPatchCode> controller;
    tagPATCHCODEINFO info = Record();
    EXPECT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, first, &info, IMAGE_STATE_FIRST), RTN_OK);
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, last, &info, IMAGE_STATE_LAST), RTN_OK);
    EXPECT_EQ(info.uiDetected, 2u);
    EXPECT_EQ(Info(last).lHeight, w.lHeight);

    // The next page, without a code, clears it.
    CImg blank = Sheet(kSide, kSide, 200).Gray();
    ASSERT_EQ(RunStep(controller, IP_MODE_WHOLE_PAGE, blank, &info, IMAGE_STATE_PAGE), RTN_OK);
    EXPECT_EQ(info.uiDetected, PATCHCODE_NONE);
}

// Pages the step cannot measure hold no code; a record that does not match
// its buffer is refused.
TEST(DetectPatchCode, PagesWithoutAReadableCode)
{
    CImg empty;
    EXPECT_EQ(0u, Detect(empty));

    CImg page = PatchPage("1100", 0);
    Info(page).lXResolution = 0; // resolution unknown
    EXPECT_EQ(0u, Detect(page));

    CImg deep;
    ASSERT_TRUE(deep.createImg(64, 64, 16, 1, IMG_ORDER_PIXEL, 200, 200));
    EXPECT_EQ(0u, Detect(deep));

    CImg lying = PatchPage("1100", 0);
    Info(lying).lHeight += 1; // one line more than the buffer holds
    tagPATCHCODEINFO info = Record();
    CDetectPatchCode filter;
    EXPECT_EQ(filter.IPInterface(lying, &info), RTN_PAR);
    EXPECT_EQ(info.uiDetected, PATCHCODE_NONE);
    Info(lying).lHeight -= 1;
}

TEST(DetectPatchCode, RecordsAndBandCalls)
{
    CDetectPatchCode filter;
    CImg page = PatchPage("1100", 0);
    tagPATCHCODEINFO info = Record();
    EXPECT_EQ(filter.setInfo(page, nullptr), RTN_PAR);
    for (unsigned long size : {0UL, 16UL, sizeof(info) - 1, sizeof(info) + 4}) {
        info.ulSize = size;
        EXPECT_EQ(filter.IPInterface(page, &info), RTN_PAR) << size;
        EXPECT_EQ(info.uiDetected, 0xABCDu) << size; // a refused record is not written
    }
    // A refused record is not written by a later IP either.
    EXPECT_EQ(filter.IP(page), RTN_OK);
    EXPECT_EQ(info.uiDetected, 0xABCDu);

    info.ulSize = sizeof(info);
    EXPECT_EQ(filter.setInfoFirst(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoMiddle(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.setInfoLast(page, &info), RTN_NOSPT);
    EXPECT_EQ(filter.IPFirst(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPMiddle(page), RTN_NOSPT);
    EXPECT_EQ(filter.IPLast(page), RTN_NOSPT);
}

} // namespace detect_patch_code_test
