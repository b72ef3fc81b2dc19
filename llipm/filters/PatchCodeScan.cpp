#include "llipm/filters/PatchCodeScan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "llipm/framework/ImageCheck.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

namespace {

// Samples per inch along a scan line (a pixel step of dpi / 100, at least 1).
constexpr long kSampleDpi = 100;
// Scan lines per inch.
constexpr long kLinesPerInch = 8;
// Resolutions at which a patch code can be measured at all.
constexpr long kMinDpi = 50;
constexpr long kMaxDpi = 4800;

// The dark/light cut of a scan line: blocks of a tenth of an inch, each cut
// halfway between the lightest and the darkest sample of the blocks within
// kReachBlocks either way (0.2 to 0.3 in: wider than half the widest bar of
// a code, so that a bar's window always holds paper), with a hysteresis of
// 1/kHysteresisShare of their difference on either side.  Below kMinContrast
// levels between them (flat paper with its noise, a light tint) the state
// of the run is kept.
constexpr double kBlockIn = 0.1;
constexpr long kReachBlocks = 2;
constexpr int kMinContrast = 80;
constexpr int kHysteresisShare = 8;
constexpr int kNeverDark = 0;    // no sample is below it
constexpr int kNeverLight = 256; // no sample reaches it
constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;

// Widths, in hundredths (ratios) or in narrow units.
constexpr long kPercent = 100;
constexpr long kWideSplitPercent = 150; // third bar / second bar at least
constexpr long kSameKindPercent = 145;  // wider / narrower bar of one kind at most
constexpr double kNarrowMinIn = 0.05;   // the narrow unit in inches
constexpr double kNarrowMaxIn = 0.11;
constexpr double kNarrowMinUnits = 0.5; // a narrow bar or a space
constexpr double kNarrowMaxUnits = 1.6;
constexpr double kWideMinUnits = 1.7; // the mean of the wide bars
constexpr double kWideMaxUnits = 3.6;
// The quiet zone in inches: up to other print, up to the end of the line.
constexpr double kQuietIn = 0.22;
constexpr double kEdgeQuietIn = 0.10;
constexpr int kNarrowElements = 5; // two narrow bars, three spaces
constexpr int kRunsOfACode = 7;    // four bars, three spaces
constexpr int kBars = 4;

// The chain of scan lines that confirms a patch code.
constexpr double kMinBarIn = 1.5;
constexpr long kMinShareNum = 2; // of the lines a chain spans, at least 2/3 hit
constexpr long kMinShareDen = 3;
constexpr long kMaxLineGap = 2;       // a chain goes on over one missed line
constexpr double kSlantDrift = 0.106; // tan(6 degrees): bar drift per pixel across

enum class Layout {
    Gray,  // 8-bit, one sample
    Rgb,   // 8-bit, three samples per pixel
    Plane, // 8-bit, three planes per line: the green plane is read
    Bit,   // 1-bit, 1 black
};

// samples[i] = the gray level of pixel first + i * step of a row.
template <Layout L> void SampleRow(const uint8_t* row, long first, long step, long count, uint8_t* samples)
{
    long x = first;
    for (long i = 0; i < count; ++i, x += step) {
        if (L == Layout::Rgb) {
            const uint8_t* p = row + 3 * x;
            samples[i] = static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) >> 2);
        } else if (L == Layout::Bit) {
            samples[i] = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? kBlack : kWhite;
        } else {
            samples[i] = row[x];
        }
    }
}

using SampleFn = void (*)(const uint8_t*, long, long, long, uint8_t*);

Layout LayoutOf(const tagIMAGEINFO& page)
{
    if (page.lBps == 1)
        return Layout::Bit;
    if (page.lSpp == 1)
        return Layout::Gray;
    return page.ulRGBOrder == IMG_ORDER_LINE ? Layout::Plane : Layout::Rgb;
}

SampleFn SamplerOf(Layout layout)
{
    switch (layout) {
    case Layout::Rgb: return SampleRow<Layout::Rgb>;
    case Layout::Bit: return SampleRow<Layout::Bit>;
    case Layout::Gray:
    case Layout::Plane: break;
    }
    return SampleRow<Layout::Gray>;
}

// The pattern of seven run lengths (bar, space, bar, space, bar, space,
// bar) of samples `step` pixels apart at dpi pixels per inch: 4 bits, first bar in bit 3, 1 wide; or -1
// when the runs are no patch code.  *unit gets the narrow unit in samples.
int PatternOf(const long (&w)[kRunsOfACode], long step, long dpi, double* unit)
{
    const long bars[kBars] = {w[0], w[2], w[4], w[6]};
    long b[kBars] = {w[0], w[2], w[4], w[6]};
    std::sort(b, b + kBars);
    if (b[2] * kPercent < b[1] * kWideSplitPercent || b[1] * kPercent > b[0] * kSameKindPercent ||
        b[3] * kPercent > b[2] * kSameKindPercent)
        return -1;
    const long narrow[kNarrowElements] = {b[0], b[1], w[1], w[3], w[5]};
    long sum = 0;
    for (long n : narrow)
        sum += n;
    const double u = static_cast<double>(sum) / kNarrowElements;
    const double inches = u * static_cast<double>(step) / static_cast<double>(dpi);
    if (inches < kNarrowMinIn || inches > kNarrowMaxIn)
        return -1;
    for (long n : narrow)
        if (n < kNarrowMinUnits * u || n > kNarrowMaxUnits * u)
            return -1;
    const double wide = static_cast<double>(b[2] + b[3]) / 2;
    if (wide < kWideMinUnits * u || wide > kWideMaxUnits * u)
        return -1;
    const long split = b[1] + b[2]; // twice the cut between narrow and wide
    int pattern = 0;
    for (long bar : bars)
        pattern = (pattern << 1) | (2 * bar > split ? 1 : 0);
    *unit = u;
    return pattern;
}

} // namespace

bool CPatchCodeScan::Reads(const tagIMAGEINFO& page)
{
    if (page.lBps == 1)
        return page.lSpp == 1;
    if (page.lBps != 8)
        return false;
    if (page.lSpp == 1)
        return page.ulRGBOrder == IMG_ORDER_PIXEL || page.ulRGBOrder == IMG_ORDER_LINE;
    return page.lSpp == 3 && (page.ulRGBOrder == IMG_ORDER_PIXEL || page.ulRGBOrder == IMG_ORDER_LINE);
}

RTN CPatchCodeScan::Find(const tagIMAGEINFO& page, bool* found, PatchCodeFound* out)
{
    if (found == nullptr || out == nullptr)
        return RTN_PAR;
    *found = false;
    if (!Reads(page) || CheckImage(page, {{8, 1, IMG_ORDER_PIXEL},
                                          {8, 3, IMG_ORDER_PIXEL},
                                          {8, 3, IMG_ORDER_LINE},
                                          {1, 1, IMG_ORDER_PIXEL}}) != RTN_OK)
        return RTN_PAR;
    const long width = page.lWidth, height = page.lHeight;
    const long xdpi = page.lXResolution, ydpi = page.lYResolution;
    if (width == 0 || height == 0 || xdpi < kMinDpi || xdpi > kMaxDpi || ydpi < kMinDpi || ydpi > kMaxDpi)
        return RTN_OK;

    const Layout layout = LayoutOf(page);
    const SampleFn sample = SamplerOf(layout);
    // Row y's first byte of the plane read.
    const long plane = layout == Layout::Plane ? 1 : 0;
    const long rows_per_line = layout == Layout::Plane ? page.lSpp : 1;
    auto row = [&](long y) { return page.lpImage + (y * rows_per_line + plane) * page.lSync; };

    m_bestHits = 0;
    try {
        // Vertical bars: rows across them.
        const Pass rows = PassOf(xdpi, ydpi);
        const long along = (width + rows.step - 1) / rows.step;
        m_line.resize(static_cast<std::size_t>(along));
        m_runs.reserve(static_cast<std::size_t>(along) + 1);
        m_chains.clear();
        long line = 0;
        for (long y = rows.pitch / 2; y < height; y += rows.pitch, ++line) {
            sample(row(y), 0, rows.step, along, m_line.data());
            ScanLine(m_line.data(), along, rows);
            JoinHits(line, rows, PatchBars::Vertical);
        }
        JoinHits(line + kMaxLineGap + 1, rows, PatchBars::Vertical); // judges what is left

        // Horizontal bars: columns across them, gathered one sampled row at
        // a time so that the page is read along its rows.
        const Pass cols = PassOf(ydpi, xdpi);
        const long first = cols.pitch / 2;
        const long columns = width > first ? (width - first + cols.pitch - 1) / cols.pitch : 0;
        const long down = (height + cols.step - 1) / cols.step;
        m_columns.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(down));
        for (long s = 0; s < down; ++s)
            sample(row(s * cols.step), first, cols.pitch, columns, m_columns.data() + s * columns);
        m_line.resize(static_cast<std::size_t>(down));
        m_runs.reserve(static_cast<std::size_t>(down) + 1);
        m_chains.clear();
        for (long c = 0; c < columns; ++c) {
            const uint8_t* from = m_columns.data() + c;
            for (long s = 0; s < down; ++s, from += columns)
                m_line[static_cast<std::size_t>(s)] = *from;
            ScanLine(m_line.data(), down, cols);
            JoinHits(c, cols, PatchBars::Horizontal);
        }
        JoinHits(columns + kMaxLineGap + 1, cols, PatchBars::Horizontal);
    } catch (const std::bad_alloc&) {
        return RTN_NOMEM;
    }
    if (m_bestHits > 0) {
        *found = true;
        *out = m_best;
    }
    return RTN_OK;
}

CPatchCodeScan::Pass CPatchCodeScan::PassOf(long along_dpi, long across_dpi)
{
    Pass pass;
    pass.step = std::max(1L, along_dpi / kSampleDpi);
    pass.dpi = along_dpi;
    pass.pitch = std::max(1L, across_dpi / kLinesPerInch);
    pass.across_dpi = across_dpi;
    pass.block = std::max(1L, std::lround(kBlockIn * static_cast<double>(along_dpi) / static_cast<double>(pass.step)));
    return pass;
}

void CPatchCodeScan::CutLevels(const uint8_t* samples, long count, long block)
{
    const std::size_t blocks = static_cast<std::size_t>((count + block - 1) / block);
    m_lightest.resize(blocks);
    m_darkest.resize(blocks);
    m_cuts.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const long first = static_cast<long>(b) * block;
        const uint8_t* s = samples + first;
        const long end = std::min(block, count - first);
        uint8_t light = s[0], dark = s[0];
        for (long k = 1; k < end; ++k) {
            light = std::max(light, s[k]);
            dark = std::min(dark, s[k]);
        }
        m_lightest[b] = light;
        m_darkest[b] = dark;
    }
    const std::size_t reach = static_cast<std::size_t>(kReachBlocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b > reach ? b - reach : 0;
        const std::size_t to = std::min(blocks, b + reach + 1);
        int paper = m_lightest[from], ink = m_darkest[from];
        for (std::size_t k = from + 1; k < to; ++k) {
            paper = std::max(paper, static_cast<int>(m_lightest[k]));
            ink = std::min(ink, static_cast<int>(m_darkest[k]));
        }
        const int contrast = paper - ink;
        if (contrast < kMinContrast) {
            m_cuts[b] = Cut{kNeverDark, kNeverLight};
            continue;
        }
        const int middle = (paper + ink) / 2, hysteresis = contrast / kHysteresisShare;
        m_cuts[b] = Cut{middle - hysteresis, middle + hysteresis};
    }
}

void CPatchCodeScan::ScanLine(const uint8_t* samples, long count, const Pass& pass)
{
    m_runs.clear();
    m_hits.clear();
    CutLevels(samples, count, pass.block);
    bool dark = false;
    long start = 0;
    for (std::size_t b = 0; b < m_cuts.size(); ++b) {
        const Cut cut = m_cuts[b];
        const long first = static_cast<long>(b) * pass.block;
        const long end = std::min(first + pass.block, count);
        for (long i = first; i < end; ++i) {
            const bool d = samples[i] < (dark ? cut.light_from : cut.dark_below);
            if (d == dark)
                continue;
            if (i > start)
                m_runs.push_back(Run{start, i - start, dark});
            start = i;
            dark = d;
        }
    }
    m_runs.push_back(Run{start, count - start, dark});

    const std::size_t n = m_runs.size();
    const double per_inch = static_cast<double>(pass.dpi) / static_cast<double>(pass.step);
    const double quiet = kQuietIn * per_inch, edge_quiet = kEdgeQuietIn * per_inch;
    for (std::size_t i = m_runs[0].dark ? 0 : 1; i + kRunsOfACode <= n; i += 2) {
        // The quiet zone on both sides first (it does not depend on the
        // widths): up to other print, up to the end of the line, or the
        // bars reach the end.
        if (i > 0 && m_runs[i - 1].length < (i == 1 ? edge_quiet : quiet))
            continue;
        const std::size_t after = i + kRunsOfACode;
        if (after < n && m_runs[after].length < (after + 1 == n ? edge_quiet : quiet))
            continue;
        long w[kRunsOfACode];
        for (int k = 0; k < kRunsOfACode; ++k)
            w[k] = m_runs[i + static_cast<std::size_t>(k)].length;
        double unit = 0;
        const int pattern = PatternOf(w, pass.step, pass.dpi, &unit);
        if (pattern < 0)
            continue;
        const Run& last = m_runs[after - 1];
        m_hits.push_back(Hit{m_runs[i].start * pass.step, (last.start + last.length) * pass.step,
                             static_cast<long>(unit * static_cast<double>(pass.step) + 0.5),
                             static_cast<unsigned>(pattern)});
    }
}

void CPatchCodeScan::JoinHits(long line, const Pass& pass, PatchBars bars)
{
    // Chains that the line cannot reach are judged and dropped.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_chains.size(); ++i) {
        if (line - m_chains[i].last_line > kMaxLineGap)
            Judge(m_chains[i], pass, bars);
        else
            m_chains[kept++] = m_chains[i];
    }
    m_chains.resize(kept);

    const std::size_t before = m_chains.size(); // the chains a hit of this line may extend
    for (const Hit& hit : m_hits) {
        Chain* joined = nullptr;
        for (std::size_t i = 0; i < before && joined == nullptr; ++i) {
            Chain& c = m_chains[i];
            if (c.pattern != hit.pattern || c.last_line >= line)
                continue;
            const double tolerance =
                kSlantDrift * static_cast<double>(pass.pitch * (line - c.last_line)) + hit.unit + pass.step;
            if (std::labs(hit.start - c.start) <= tolerance && std::labs(hit.end - c.end) <= tolerance)
                joined = &c;
        }
        if (joined != nullptr) {
            joined->last_line = line;
            joined->start = hit.start;
            joined->end = hit.end;
            ++joined->hits;
        } else {
            m_chains.push_back(Chain{line, line, hit.start, hit.end, 1, hit.pattern});
        }
    }
}

void CPatchCodeScan::Judge(const Chain& chain, const Pass& pass, PatchBars bars)
{
    const long lines = chain.last_line - chain.first_line;
    const double span = static_cast<double>(lines * pass.pitch) / static_cast<double>(pass.across_dpi);
    if (span < kMinBarIn || chain.hits * kMinShareDen < (lines + 1) * kMinShareNum || chain.hits <= m_bestHits)
        return;
    m_bestHits = chain.hits;
    m_best.bars = bars;
    m_best.pattern = chain.pattern;
}

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
