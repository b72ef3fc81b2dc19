// The algorithm library's C entry points under hostile records.  The first
// input byte picks a group of entry points; the rest drives a short run of
// calls of that group, each on records and images taken from the input.
//
// Two forms of input share the groups:
//   - hostile (first byte anything but kDirectedRun): every record is
//     filled word by word from the input, then its size word is chosen;
//   - directed (first byte kDirectedRun, the second picks the group, the
//     third the page's resolution: below kRunLimitsFrom an everyday one,
//     else a limit of the products below): images and resolution fields
//     take the page's resolution unless the input says otherwise; every
//     record starts cleared with its size word chosen, then its modes and
//     flags are chosen from the values the library knows (one byte each, a
//     flag word one bit a flag; the last choice of each list takes an input
//     word instead), its lengths, positions and resolutions get a usual
//     value or an input word, and then up to three words of the record at
//     input-chosen places are overwritten with input words.  Input words
//     here also draw from the limits of a product with the constants a page
//     computation uses (LONG_MAX / k and one past it, for k a unit, a
//     resolution or a scale), so that a valid record in any mode can carry
//     the one word that overflows behind its check.
//
// The target keeps the caller's side of the contract and nothing more:
//   - every pixel buffer is as large as its record claims by the layout rule
//     (lSync * lHeight, times lSpp for planar lines); buffers of up to
//     kHeapLimit bytes come from the heap at exactly that size, so that the
//     sanitizer sees a byte read past them, larger ones from a lazily backed
//     mapping; a record whose claim is larger than kMapLimit is not passed;
//   - every parameter record is at least as large as its size word says
//     (and never smaller than its structure);
//   - pointer fields are null or valid: handles are what the library wrote
//     back, nested records and tables belong to the target.
// Every other word (sizes, depths, orders, offsets, resolutions, commands,
// counts, thresholds, tImageSize, ...) comes from the input.  Handles the
// library made are released before a create over them and at the end of
// each run, as a caller must (a create overwrites a held handle).
//
// Words of the input: a kind byte, then by kind % 8: 0 to 3 one byte less
// 8; 4 two bytes; 5 one byte indexing the extremes; 6 four bytes, signed;
// 7 eight bytes.  In a directed run kind 3 indexes the usual values and
// kind 5 the products' limits instead.
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QorIp/QorIp.h"
#include "QorIp/classify/DetectColor.h"
#include "QorIp/classify/DetectGray.h"
#include "QorIp/classify/DetectResolution.h"
#include "QorIp/color/ColorGap.h"
#include "QorIp/color/ColorSaturation.h"
#include "QorIp/detect/DetectSlantAndSize.h"
#include "QorIp/detect/DetectSlantAndSizeEx.h"

namespace {

constexpr std::size_t kHeapLimit = std::size_t{1} << 20;
constexpr unsigned long long kMapLimit = 1ULL << 40;
// Calls in one run of a group.
constexpr int kMaxSteps = 8;
// Largest record block the target allocates for a size word (every record
// of the library is far smaller).
constexpr std::size_t kMaxRecordBlock = 4096;
// Largest table the target hands out for a count it cannot honour otherwise.
constexpr long kMaxTable = 4096;
// First byte of a directed run.
constexpr std::uint8_t kDirectedRun = 0xF7;
// Words of a record a directed run overwrites at most.
constexpr unsigned kMaxOverrides = 3;

// ---------------------------------------------------------------- input --

// Constants a page computation multiplies a caller's word by: units
// (micrometres an inch, millimetres), resolutions, percentages, scales.
const long kProductConstants[] = {2,   3,    4,    5,    8,    10,    16,    25,    100,   254,
                                  256, 1000, 1024, 2000, 5000, 10000, 16384, 25400, 65536, 1L << 20};

// LONG_MAX / k, one past it, and their negatives, for every constant k.
std::vector<long> MakeProductLimits()
{
    std::vector<long> limits = {LONG_MIN, LONG_MAX, LONG_MIN / 2, 0, -1, 1};
    for (long k : kProductConstants) {
        limits.push_back(LONG_MAX / k);
        limits.push_back(LONG_MAX / k + 1);
        limits.push_back(-(LONG_MAX / k) - 1);
        limits.push_back(-(LONG_MAX / k) - 2);
    }
    return limits;
}

const std::vector<long>& ProductLimits()
{
    static const std::vector<long> limits = MakeProductLimits();
    return limits;
}

// Resolutions a directed run takes for its page.
const long kRunResolutions[] = {300, 200, 600, 150, 75, 100, 400, 1200, 240, 50, 2400};
// A run's resolution byte below this picks an everyday resolution, from it
// on a limit of the products.
constexpr std::uint8_t kRunLimitsFrom = 128;

class Input {
public:
    // A directed run starts with the byte of its page's resolution.
    Input(const std::uint8_t* data, std::size_t size, bool directed = false) : p_(data), n_(size), directed_(directed)
    {
        if (!directed_)
            return;
        const std::uint8_t r = byte();
        const std::vector<long>& limits = ProductLimits();
        run_ = r < kRunLimitsFrom ? kRunResolutions[r % (sizeof kRunResolutions / sizeof kRunResolutions[0])]
                                  : limits[r % limits.size()];
    }

    bool empty() const { return n_ == 0; }
    // A directed run: records start cleared, modes are chosen from lists.
    bool directed() const { return directed_; }
    // The resolution of a directed run's page: what its images and records
    // carry unless the input says otherwise.
    long run() const { return run_; }
    std::uint8_t byte()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    std::uint64_t raw(int bytes)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }
    // One of n choices.
    unsigned pick(unsigned n) { return n == 0 ? 0 : byte() % n; }
    // A word: mostly small, sometimes an extreme, sometimes raw bits.
    long word()
    {
        static const long kExtremes[] = {0,
                                         -1,
                                         1,
                                         LONG_MIN,
                                         LONG_MAX,
                                         INT_MAX,
                                         INT_MIN,
                                         static_cast<long>(UINT_MAX),
                                         1L << 20,
                                         (1L << 20) + 1,
                                         1L << 30,
                                         (1L << 30) + 1,
                                         1L << 31,
                                         1L << 32,
                                         400000000000000000L,
                                         LONG_MAX / 2,
                                         -(1L << 31),
                                         65535,
                                         65536};
        // Values a caller passes every day: resolutions, sizes, lengths.
        static const long kUsual[] = {2,   3,   4,   5,   8,   10,  16,   32,   64,   75,   100,   150,   200,
                                      240, 255, 256, 300, 400, 600, 1000, 1200, 2000, 2400, 25400, 65535, 65536};
        const std::vector<long>& kLimits = ProductLimits();
        const std::uint8_t kind = byte();
        switch (kind % 8) {
        case 3:
            if (directed_)
                return kUsual[byte() % (sizeof kUsual / sizeof kUsual[0])];
            return static_cast<long>(byte()) - 8;
        case 0:
        case 1:
        case 2: return static_cast<long>(byte()) - 8;
        case 4: return static_cast<long>(raw(2));
        case 5:
            if (directed_)
                return kLimits[byte() % kLimits.size()];
            return kExtremes[byte() % (sizeof kExtremes / sizeof kExtremes[0])];
        case 6: return static_cast<long>(static_cast<std::int32_t>(raw(4)));
        default: return static_cast<long>(raw(8));
        }
    }
    // True one time in eight: take a hostile word instead of the usual value.
    bool rare() { return pick(8) == 7; }
    // v most of the time, otherwise a word of the input.
    long usually(long v) { return rare() ? word() : v; }
    // One of values, or (the choice past the last) a word of the input.
    long choose(std::initializer_list<long> values)
    {
        const unsigned choice = pick(static_cast<unsigned>(values.size()) + 1);
        return choice < values.size() ? *(values.begin() + choice) : word();
    }
    // The flags whose bit is set in one byte (bit k: flags[k]).
    unsigned long flags(std::initializer_list<unsigned long> bits)
    {
        const std::uint8_t chosen = byte();
        unsigned long value = 0;
        unsigned k = 0;
        for (unsigned long bit : bits)
            if ((chosen >> k++ & 1) != 0)
                value |= bit;
        return value;
    }
    void fill(void* dst, std::size_t len)
    {
        auto* d = static_cast<unsigned char*>(dst);
        for (std::size_t i = 0; i < len; i += sizeof(long)) {
            const long w = word();
            std::memcpy(d + i, &w, std::min(sizeof(long), len - i));
        }
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    bool directed_;
    long run_ = 0;
};

// ---------------------------------------------------------------- images --

// A pixel buffer of exactly the bytes the record claims.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer()
    {
        if (map_ != nullptr)
            munmap(map_, mapLen_);
    }
    // False when the claim is too large to honour.
    bool make(unsigned long long bytes, Input& in)
    {
        if (bytes <= kHeapLimit) {
            heap_.resize(std::max<std::size_t>(bytes, 1));
            const std::uint8_t mode = in.byte();
            const std::uint8_t seed = in.byte();
            std::uint32_t state = 0x9E3779B9u ^ seed ^ (static_cast<std::uint32_t>(mode) << 8);
            for (std::size_t i = 0; i < heap_.size(); ++i) {
                switch (mode % 4) {
                case 0: heap_[i] = seed; break;
                case 1: // stripes of two levels
                    heap_[i] = ((i / (1 + seed % 16)) & 1) != 0 ? 0xFF : static_cast<unsigned char>(seed & 0x3F);
                    break;
                default:
                    state = state * 1664525u + 1013904223u;
                    heap_[i] = static_cast<unsigned char>(state >> 24);
                    break;
                }
            }
            return true;
        }
        if (bytes > kMapLimit)
            return false;
        mapLen_ = static_cast<std::size_t>(bytes);
        void* m = mmap(nullptr, mapLen_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) {
            mapLen_ = 0;
            return false;
        }
        map_ = m;
        return true;
    }
    unsigned char* data() { return map_ != nullptr ? static_cast<unsigned char*>(map_) : heap_.data(); }

private:
    std::vector<unsigned char> heap_;
    void* map_ = nullptr;
    std::size_t mapLen_ = 0;
};

// The layout rule's claim in bytes; false when it cannot be honoured.
bool Claim(const tagQORIMAGEINFO& r, unsigned long long& bytes)
{
    if (r.lSync < 0 || r.lHeight < 0) {
        bytes = 0; // no buffer can match: a token one
        return true;
    }
    // Entries that start at line lYpos read lHeight lines from there: the
    // buffer holds the lines before it too.
    const unsigned __int128 lines = static_cast<unsigned __int128>(r.lHeight) + (r.lYpos > 0 ? r.lYpos : 0);
    const unsigned __int128 planes = r.ulRGBOrder == 1 ? static_cast<unsigned __int128>(r.lSpp < 0 ? 0 : r.lSpp) : 1;
    if (planes > kMapLimit || lines > kMapLimit)
        return false;
    const unsigned __int128 claim = static_cast<unsigned __int128>(r.lSync) * lines * planes;
    if (claim > kMapLimit)
        return false;
    bytes = static_cast<unsigned long long>(claim);
    return true;
}

class Image {
public:
    tagQORIMAGEINFO rec{};
    PixelBuffer pixels;
};

// Geometry carried from one image to the next, so that band runs keep their
// width and format unless the input changes them.
struct Geometry {
    long width = 64;
    long bps = 8;
    long spp = 1;
    unsigned long order = 0;
    long sync = 64;
    long xres = 300;
    long yres = 300;
};

long LineBytesOf(long width, long bps, long spp, unsigned long order)
{
    long bits = 0;
    if (width < 0 || bps < 0 || spp < 0 || __builtin_mul_overflow(width, bps, &bits) ||
        __builtin_mul_overflow(bits, order == 1 ? 1 : spp, &bits) || bits > LONG_MAX - 7)
        return LONG_MAX;
    return (bits + 7) / 8;
}

long Resolution(Input& in)
{
    static const long kRes[] = {300, 200, 150, 75, 100, 240, 400, 600, 1200, 0, 50, 2400};
    if (in.directed() && in.pick(2) == 0)
        return in.run();
    return in.rare() ? in.word() : kRes[in.pick(sizeof kRes / sizeof kRes[0])];
}

// The geometry a group starts from: a directed run's page resolution.
Geometry StartGeometry(const Input& in)
{
    Geometry g;
    if (in.directed()) {
        g.xres = in.run();
        g.yres = in.run();
    }
    return g;
}

// A new image: same geometry as g most of the time, a new height always.
// Null when its claim cannot be honoured.
std::unique_ptr<Image> MakeImage(Input& in, Geometry& g)
{
    auto img = std::make_unique<Image>();
    tagQORIMAGEINFO& r = img->rec;
    const unsigned shape = in.pick(4);
    if (shape == 0) {
        static const long kBps[] = {8, 1, 8, 16, 1, 24};
        static const long kSpp[] = {1, 3, 1, 3, 4};
        static const unsigned long kOrder[] = {0, 1, 0, 3, 2};
        g.bps = in.rare() ? in.word() : kBps[in.pick(6)];
        g.spp = in.rare() ? in.word() : kSpp[in.pick(5)];
        g.order = in.rare() ? static_cast<unsigned long>(in.word()) : kOrder[in.pick(5)];
        g.width = in.rare() ? in.word() : 1 + static_cast<long>(in.raw(2) % 400);
        const long line = LineBytesOf(g.width, g.bps, g.spp, g.order);
        g.sync = in.rare() ? in.word() : (line == LONG_MAX ? line : line + in.pick(9));
        g.xres = Resolution(in);
        g.yres = in.pick(4) == 0 ? Resolution(in) : g.xres;
    }
    r.ulSize = in.rare() ? static_cast<unsigned long>(in.word()) : kQorImageInfoSize;
    r.lWidth = g.width;
    r.lBps = g.bps;
    r.lSpp = g.spp;
    r.ulRGBOrder = g.order;
    r.lSync = g.sync;
    r.lXResolution = g.xres;
    r.lYResolution = g.yres;
    r.lHeight = in.rare() ? in.word() : static_cast<long>(in.byte() % 96);
    r.lXpos = in.rare() ? in.word() : 0;
    r.lYpos = in.rare() ? in.word() : 0;
    unsigned long long bytes = 0;
    if (!Claim(r, bytes) || !img->pixels.make(bytes, in))
        return nullptr;
    r.tImageSize = in.rare() ? static_cast<unsigned long>(in.word()) : static_cast<unsigned long>(bytes);
    r.lpImage = in.pick(32) == 0 ? nullptr : img->pixels.data();
    return img;
}

tagQORIMAGEINFO* RecOf(const std::unique_ptr<Image>& img) { return img ? &img->rec : nullptr; }

// --------------------------------------------------------------- records --

// Directed runs: the modes, flags and usual words of each record, set on a
// cleared record.  Handles, nested records and tables are left to the
// group, as in a hostile run.
void Shape(tagBINFUNCINFO* r, Input& in)
{
    r->lSlice = in.choose({BINALIZE_DEFAULT_SLICE, 0, 1, 255});
    r->lCurrentSlice = in.choose({BINALIZE_DEFAULT_SLICE, 0, 255});
}

void Shape(tagEDGEINFO* r, Input& in)
{
    r->lImageKind = in.choose({EDGE_KIND_GRAY0, EDGE_KIND_GRAY, EDGE_KIND_PLANAR_COLOR, EDGE_KIND_PIXEL_COLOR});
    r->ucUseParameter = static_cast<unsigned char>(in.pick(2));
    r->lThreshold1 = in.choose({0, 16, 64});
    r->lMultiplier1 = in.choose({1, 2, 4});
    r->lDivisor1 = in.choose({1, 2, 0});
    r->lThreshold2 = in.choose({0, 16, 64});
    r->lMultiplier2 = in.choose({1, 2, 4});
    r->lDivisor2 = in.choose({1, 2, 0});
}

void Shape(tagREDUCEMOIREFILTERINFO* r, Input& in)
{
    r->lKernelScale = in.choose({16384, 8192, 0});
    r->lInWidth = in.choose({64, 32, 400, 0});
    r->lInHeight = in.choose({64, 32, 96, 0});
    r->lOutWidth = in.choose({64, 32, 128, 0});
    r->lOutHeight = in.choose({64, 32, 128, 0});
}

Qor::tagPOINT Point(long x, long y) { return {static_cast<int32_t>(x), static_cast<int32_t>(y)}; }

void Shape(tagROTATEINFO* r, Input& in)
{
    // A square document of side s, turned by d pixels along its top edge.
    static const long kSides[] = {64, 32, 16, 63};
    const long s = kSides[in.pick(sizeof kSides / sizeof kSides[0])];
    const long d = in.pick(8);
    r->leftTop = Point(d, 0);
    r->rightTop = Point(s, d);
    r->leftBottom = Point(0, s - d);
    r->rightBottom = Point(s - d, s);
    r->lDstWidth = in.choose({s, 2 * s, 0});
    r->lDstHeight = in.choose({s, 2 * s, 0});
    r->bAlignRight = static_cast<unsigned char>(in.pick(2));
    r->bInterpolate = static_cast<unsigned char>(in.pick(2));
    r->bPage = static_cast<unsigned char>(in.pick(2));
    r->lBackgroundMode = in.choose({ROTATE_BACKGROUND_NONE, ROTATE_BACKGROUND_MEASURE, 2});
    r->crBackground = static_cast<unsigned long>(in.choose({0xFFFFFF, 0, 0x808080, 0x202020}));
    r->ulFlags = in.flags({ROTATE_FLAG_DETECT_TEXT_SLANT, ROTATE_FLAG_ADD_TEXT_SLANT});
}

void Shape(tagDETECTTEXTSLANTINFO* r, Input& in) { r->lLimitResolution = in.choose({0, in.run(), 300, 150, 600}); }

void Shape(tagCOUNT_EDGE_INFO* r, Input& in)
{
    r->lSlice = in.choose({BINALIZE_DEFAULT_SLICE, 0, 255});
    r->lCurrentSlice = in.choose({BINALIZE_DEFAULT_SLICE, 0, 255});
    r->lLeft = in.choose({0, 1, 8});
    r->lTop = in.choose({0, 1, 8});
    r->lRight = in.choose({64, 32, 400});
    r->lBottom = in.choose({64, 32, 96});
}

void Shape(tagCLIPVIEWINFO* r, Input& in)
{
    r->lDstX = in.choose({0, 1, 8});
    r->lDstY = in.choose({0, 1, 8});
    r->lSrcX = in.choose({0, 1, 8});
    r->lSrcY = in.choose({0, 1, 8});
    r->lWidth = in.choose({16, 64, 8});
    r->lHeight = in.choose({16, 64, 8});
}

void Shape(tagDETWAKUINFO* r, Input& in)
{
    r->lMinLengthX = in.choose({0, 2000, 10000});
    r->lMinLengthY = in.choose({0, 2000, 10000});
    r->lThreshold = in.choose({0, kDetWakuDefaultThreshold, 128, 255});
}

void Shape(tagREMOVE_SHADOW_INFO* r, Input& in)
{
    r->lShadowWidth = in.choose({0, 850, 2000});
    r->lEdgeDistance = in.choose({0, 500});
    r->lThreshold = in.choose({0, 15, 1});
    r->bFront = in.pick(2);
    r->lEdgeTolerance = in.choose({0, 2000, 100});
}

void Shape(tagBINFILTERINFO* r, Input& in)
{
    r->ulMode = in.flags({BINFILTER_FILL_NOTCH, BINFILTER_REMOVE_SPUR, BINFILTER_FILL_HOLE, BINFILTER_REMOVE_DOT,
                          BINFILTER_SPLIT, BINFILTER_CLOSE_GAP, BINFILTER_LEVELLED, BINFILTER_EXCHANGE}) |
                (in.pick(BINFILTER_LEVEL + 1) & BINFILTER_LEVEL);
}

void Shape(tagERASEDOTINFO* r, Input& in)
{
    r->ulMode = static_cast<unsigned long>(in.choose({ERASEDOT_WHITE, ERASEDOT_BLACK}));
}

void Shape(tagBITNUMRATIOINFO* r, Input& in)
{
    // A rational threshold: numerator in the low half, denominator above.
    constexpr long kOneInHundred = (100L << 16) | 1;
    r->lLevel = in.choose({BINALIZE_DEFAULT_SLICE, 0, 1, 255});
    r->ulThreshold = static_cast<unsigned long>(in.choose({0, 5, 50, 100, kOneInHundred}));
    r->bInvert = in.pick(2);
    const bool area = in.pick(2) != 0;
    r->lAreaX = area ? in.choose({0, 1, 8}) : 0;
    r->lAreaY = area ? in.choose({0, 1, 8}) : 0;
    r->lAreaCX = area ? in.choose({64, 32, 400}) : 0;
    r->lAreaCY = area ? in.choose({64, 32, 96}) : 0;
    r->bDetectArea = in.pick(2);
    r->lDetectX = in.choose({0, 2000});
    r->lDetectY = in.choose({0, 2000});
    r->lDetectLevel = in.choose({0, kDetWakuDefaultThreshold});
    r->ulMode = in.flags({BITNUM_MODE_EDGES, BITNUM_MODE_FRAME});
}

void Shape(tagDETOUTLINEINFO* r, Input& in)
{
    r->lMinLengthX = in.choose({0, 2000});
    r->lMinLengthY = in.choose({0, 2000});
    r->lThreshold = in.choose({0, kDetWakuDefaultThreshold, 200});
    r->lMargin = in.choose({0, -1000, 1000});
    r->ulOptions = in.flags({DETOUTLINE_OPTION_MEDIAN});
    r->lTolerance = in.choose({0, 1000, 100});
}

void Shape(tagDETECT_COLOR_INFO* r, Input& in)
{
    r->ulMode = static_cast<unsigned long>(
        in.choose({0, DETECTCOLOR_MODE_EXPLICIT, DETECTCOLOR_MODE_PRESET, DETECTCOLOR_MODE_TABLE}));
    r->ulBlockLines = static_cast<unsigned long>(in.choose({1, 2, 4}));
    r->ulRunPixels = static_cast<unsigned long>(in.choose({1, 3}));
    r->ulLineRuns = static_cast<unsigned long>(in.choose({1, 2}));
    std::memset(r->ucThreshold, in.byte(), sizeof r->ucThreshold);
    r->lSensitivity = in.choose({1, 2, 3});
    r->ulIntensity = static_cast<unsigned long>(in.choose({1, 2, 5}));
    r->ulFlags = in.flags(
        {DETECTCOLOR_FLAG_FRINGE, DETECTCOLOR_FLAG_STORE2, DETECTCOLOR_FLAG_REGION, DETECTCOLOR_FLAG_RES_FROM_PAGE});
    r->lFringeWindow = in.choose({0, 5, 2});
    r->ucDarkThreshold = static_cast<unsigned char>(in.choose({0, 50}));
    r->ulFringeColor = static_cast<unsigned long>(in.choose({0, 0xFFFFFF}));
    r->lReducedXResolution = in.choose({in.run(), 0, 75, 150, 300});
    r->lReducedYResolution = in.choose({in.run(), 0, 75, 150, 300});
    r->lLength = in.choose({0, 10, 32});
    r->lTop = in.choose({0, 5});
}

void Shape(tagDETECT_GRAY_INFO* r, Input& in)
{
    r->ucBinarizeThreshold = static_cast<unsigned char>(in.choose({128, 64, 200}));
    r->lIntensity = in.choose({1, 2, 3, 4, 5, 6, 7});
    r->ucWhiteThreshold = static_cast<unsigned char>(in.choose({200, 230}));
    r->ucGrayThreshold1 = static_cast<unsigned char>(in.choose({16, 32}));
    r->ucGrayThreshold2 = static_cast<unsigned char>(in.choose({32, 64}));
    r->lLength = in.choose({0, 10, 32});
    r->lTop = in.choose({0, 5});
    r->lLeftMargin = in.choose({0, 4});
    r->lRightMargin = in.choose({0, 4});
}

void Shape(tagDETECT_COLOR_MODE_INFO* r, Input& in)
{
    r->ulCandidateModes = in.flags({COLORMODE_BINARY, COLORMODE_GRAY, COLORMODE_COLOR});
}

void Shape(tagDETECT_RESOLUTION_INFO* r, Input& in)
{
    r->lXResolution = in.choose({in.run(), 300, 200, 600, 0});
    r->lYResolution = in.choose({in.run(), 300, 200, 600, 0});
    r->lEdgeThreshold = in.choose({0, 30});
    r->lCompareRatio = in.choose({0, 1536});
    r->lUnitSize = in.choose({0, 60, 10});
    r->lLeftMargin = in.choose({0, 8});
    r->lRightMargin = in.choose({0, 8});
    r->lTopMargin = in.choose({0, 8});
    r->lBottomMargin = in.choose({0, 8});
}

void Shape(tagCOLORGAPINFO* r, Input& in)
{
    // Light orders 0 to 5.
    constexpr unsigned kLightOrders = 6;
    r->bLastBand = static_cast<unsigned char>(in.pick(2));
    r->ulLightOrder = in.pick(kLightOrders + 1);
}

void Shape(tagGAPPARAM* r, Input& in)
{
    long* params[] = {&r->lGapParam1,  &r->lGapParam2,  &r->lGapParam3, &r->lGapParam4, &r->lGapParam5,
                      &r->lGapParam6,  &r->lGapParam7,  &r->lGapParam8, &r->lGapParam9, &r->lGapParam10,
                      &r->lGapParam11, &r->lGapParam12, &r->lGapParam13};
    for (long* p : params)
        *p = in.choose({0, 1, 8, 64});
}

void Shape(tagCOLOR_SATURATION_INFO* r, Input& in)
{
    r->lLevel = in.choose({-1, 40});
    r->lEdgeThreshold = in.choose({-1, 12, 0, 255});
    if (in.pick(2) != 0) {
        const long s = in.choose({32, 64, 16});
        r->ptLeftTop = Point(0, 0);
        r->ptRightTop = Point(s, 0);
        r->ptLeftBottom = Point(0, s);
        r->ptRightBottom = Point(s, s);
    }
    r->ulPaintMode = static_cast<unsigned long>(
        in.choose({COLORSAT_PAINT_DETECTED, COLORSAT_PAINT_BLACK_OR_WHITE, COLORSAT_PAINT_GIVEN}));
    r->ulPaintColor = static_cast<unsigned long>(in.choose({0, 0xFFFFFF, 0x808080}));
}

// The expected leading edge of both slant-and-size records.
template <class T> void ShapeSlantSize(T* r, Input& in)
{
    r->ref1x = in.choose({0, 8});
    r->ref1y = in.choose({0, 8});
    r->ref2x = in.choose({63, 32});
    r->ref2y = in.choose({0, 8});
}

void Shape(tagSLANTSIZEINFO* r, Input& in) { ShapeSlantSize(r, in); }

void Shape(tagSLANTSIZEINFO2* r, Input& in)
{
    ShapeSlantSize(r, in);
    r->threshold0 = in.choose({-1, 0, 128});
    r->threshold1 = in.choose({-1, 0, 128});
    r->inset = in.choose({-1, 0, 4});
    r->window = in.choose({0, 4});
    r->uniformBands = in.pick(2);
}

void Shape(tagDETECTSLANTSIZEEX_ONERADIATE_EX* r, Input& in)
{
    r->head.resultFlags = in.flags({DETECTSLANTSIZEEX_RESULT_RECT, DETECTSLANTSIZEEX_RESULT_POINTS,
                                    DETECTSLANTSIZEEX_RESULT_SLANT, DETECTSLANTSIZEEX_RESULT_SIMPLEX_OPTION});
}

void Shape(tagDETECTSLANTSIZEEX_SCANNERINFO* r, Input& in)
{
    r->sensorPos[0] = Point(in.choose({0, 8}), 0);
    r->sensorPos[1] = Point(in.choose({0, 8}), in.choose({0, 100}));
    r->duplex_offset = in.choose({0, 100, 8});
    r->bIsBackBlack = static_cast<unsigned char>(in.pick(2));
}

void Shape(tagDETECTSLANTSIZEEX_SCANINFO* r, Input& in)
{
    r->shadowID = in.choose({1, 0, 2});
    r->paperSize = {static_cast<int32_t>(in.choose({64, 2100, 0})), static_cast<int32_t>(in.choose({64, 2970, 0}))};
    r->topMargin = in.choose({0, 4});
    r->bottomMargin = in.choose({0, 4});
    r->leftMargin = in.choose({0, 4});
    r->rightMargin = in.choose({0, 4});
    r->DuplexScan = static_cast<unsigned char>(in.pick(2));
    r->bCarrierSheetMode = static_cast<unsigned char>(in.pick(2));
}

void Shape(tagDETECTSLANTSIZEEX_SETTINGINFO* r, Input& in)
{
    r->distance = in.choose({0, 8, 100});
    for (long* th : {&r->simplex_edge_th[0], &r->simplex_edge_th[1], &r->duplex_edge_th[0], &r->duplex_edge_th[1],
                     &r->duplex_br_th[0], &r->duplex_br_th[1], &r->duplex_cs_edge_th[0], &r->duplex_cs_edge_th[1],
                     &r->duplex_cs_br_th[0], &r->duplex_cs_br_th[1]})
        *th = in.choose({0, 16, 128});
    for (long& m : r->revise_margin_front)
        m = in.choose({0, 2});
    for (long& m : r->revise_margin_back)
        m = in.choose({0, 2});
    r->bIsBaseBack[0] = static_cast<unsigned char>(in.pick(2));
    r->bIsBaseBack[1] = static_cast<unsigned char>(in.pick(2));
    r->dwProcessFlag = static_cast<unsigned long>(in.choose({0, 1, 2, 3}));
    r->dwReserved1 = in.choose({0, 1000});
    r->csinfo_count = in.choose({0, 1, 2});
}

// A carrier-sheet entry of a directed run: its checks chosen, usual
// thresholds and lengths, then one word overwritten.
void ShapeSheet(tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO& sheet, Input& in)
{
    // dwTag: bit 0 the belt check, bit 1 the size check.
    constexpr unsigned long kBeltCheck = 1;
    constexpr unsigned long kSizeCheck = 2;
    sheet = {};
    sheet.cbsize = static_cast<unsigned long>(in.choose({kDetectSlantSizeExCarrierSheetInfoSize, 0}));
    sheet.dwTag = in.flags({kBeltCheck, kSizeCheck});
    sheet.th_br[0] = static_cast<unsigned long>(in.choose({16, 128, 0}));
    sheet.th_br[1] = static_cast<unsigned long>(in.choose({16, 128, 0}));
    sheet.len_belt = in.choose({0, 5000, 1000});
    sheet.len_ignore = in.choose({0, 1000});
    sheet.dwTh_black = static_cast<unsigned long>(in.choose({0, 50, 100}));
    sheet.SheetSize = {static_cast<int32_t>(in.choose({64, 2100, 0})), static_cast<int32_t>(in.choose({64, 2970, 0}))};
    for (long& m : sheet.SheetMargin)
        m = in.choose({0, 1000});
    constexpr std::size_t words = sizeof sheet / sizeof(long);
    if (in.pick(2) != 0) {
        const long w = in.word();
        std::memcpy(reinterpret_cast<unsigned char*>(&sheet) + in.pick(words) * sizeof(long), &w, sizeof w);
    }
}

// Records without modes: only the overwritten words.
template <class T> void Shape(T*, Input&) {}

// A parameter record: a block at least as large as its structure and its
// size word, filled from the input.
template <class T> class Record {
public:
    Record() : block_(sizeof(T) + sizeof(long)) {}
    T* get() { return reinterpret_cast<T*>(block_.data()); }
    // Refills every byte (a directed run clears them), then sets the size
    // word (of type S at offset 0) to one of sizes or an input word, and
    // grows the block to cover it; a directed run then sets the modes.
    template <class S> void fill(Input& in, std::initializer_list<std::size_t> sizes)
    {
        if (in.directed())
            std::fill(block_.begin(), block_.end(), 0);
        else
            in.fill(block_.data(), sizeof(T));
        S size;
        const unsigned choice = in.pick(static_cast<unsigned>(sizes.size()) + 1);
        if (choice < sizes.size())
            size = static_cast<S>(*(sizes.begin() + choice));
        else
            size = static_cast<S>(in.word());
        // A size word beyond kMaxRecordBlock gets that block: larger than
        // every record of the library, so no field it can read lies outside.
        const std::size_t want = std::min(static_cast<std::size_t>(size), kMaxRecordBlock);
        if (want > block_.size()) {
            std::vector<unsigned char> grown(want);
            std::memcpy(grown.data(), block_.data(), block_.size());
            block_.swap(grown);
        }
        std::memcpy(block_.data(), &size, sizeof size);
        if (in.directed())
            Direct(in);
    }

private:
    // The record's modes, then up to kMaxOverrides words after the size
    // word overwritten with input words.
    void Direct(Input& in)
    {
        Shape(get(), in);
        constexpr std::size_t words = sizeof(T) / sizeof(long);
        const unsigned overrides = in.pick(kMaxOverrides + 1);
        for (unsigned k = 0; k < overrides && words > 1; ++k) {
            const std::size_t at = (1 + in.pick(words - 1)) * sizeof(long);
            const long w = in.word();
            std::memcpy(block_.data() + at, &w, sizeof w);
        }
    }

    std::vector<unsigned char> block_;
};

// Puts a record into the form its release command reads, with the handle
// the library left in it, and releases the handle through entry.
template <class T, class S, class C, class Entry>
void Release(T* rec, S T::*size, std::size_t sizeValue, void* T::*handleField, void* handle, C T::*command,
             C commandValue, Entry entry)
{
    rec->*size = static_cast<S>(sizeValue);
    rec->*handleField = handle;
    rec->*command = commandValue;
    entry(nullptr, rec);
}

// ---------------------------------------------------------------- groups --

void Binarize(Input& in)
{
    Record<tagBINFUNCINFO> rec;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kBinFuncInfoHandleSize, kBinFuncInfoSharedSize});
            rec.get()->ulMethod = static_cast<unsigned long>(in.usually(in.byte() % 15));
            rec.get()->pBinFunc = handle;
        }
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0) {
            dg = g;
            dg.bps = 1;
            dg.spp = 1;
            dg.order = 0;
            // A directed run may make the destination twice as wide, as
            // the double-resolution methods write it.
            if (in.directed() && in.pick(2) != 0 && dg.width > 0 && dg.width <= LONG_MAX / 2)
                dg.width *= 2;
            const long line = LineBytesOf(dg.width, 1, 1, 0);
            const long pad = in.pick(2) ? 0 : dg.sync;
            dg.sync = line > LONG_MAX / 2 || pad > LONG_MAX / 2 || pad < 0 ? line : line + pad;
        }
        auto dst = MakeImage(in, dg);
        switch (in.pick(4)) {
        case 0: CreateBinalizeHandle(rec.get()); break;
        case 1: BinalizeLineEx(RecOf(dst), RecOf(src), rec.get()); break;
        case 2: BrightnessToSlicelevel(static_cast<unsigned long>(in.word())); break;
        default: BinalizeRectEx(RecOf(dst), RecOf(src), rec.get()); break;
        }
        if (rec.get()->ulSize >= kBinFuncInfoHandleSize)
            handle = rec.get()->pBinFunc;
    }
    if (handle != nullptr) {
        rec.get()->ulSize = kBinFuncInfoHandleSize;
        rec.get()->pBinFunc = handle;
        ReleaseBinalizeHandle(rec.get());
    }
}

void Edge(Input& in)
{
    Record<tagEDGEINFO> rec;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    auto keepHandle = [&] {
        if (handle != nullptr)
            rec.get()->hEdgeFunc = handle;
        else if (rec.get()->lImageKind >= 4096 || rec.get()->lImageKind < 0)
            rec.get()->lImageKind = rec.get()->lImageKind & 7;
    };
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kEdgeInfoParamSize, kEdgeInfoHandleSize, kEdgeInfoLegacySize});
            rec.get()->ulFunction = static_cast<unsigned long>(in.usually(in.byte() % 8));
        }
        keepHandle();
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        tagQORIMAGEINFO* d = in.pick(8) == 0 ? RecOf(src) : RecOf(dst);
        switch (in.pick(6)) {
        case 0: CreateEdgeFuncHandle(rec.get()); break;
        case 1: EdgeFuncStartEx(d, RecOf(src), rec.get()); break;
        case 2: EdgeFuncContEx(d, RecOf(src), rec.get()); break;
        case 3: EdgeFuncFinishEx(d, in.pick(4) == 0 ? nullptr : RecOf(src), rec.get()); break;
        case 4: MakeIntToByteTable(in.word()); break;
        default: EdgeFuncEx(d, RecOf(src), rec.get()); break;
        }
        if (rec.get()->ulSize >= kEdgeInfoHandleSize && rec.get()->lImageKind >= 4096)
            handle = rec.get()->hEdgeFunc;
        else if (rec.get()->ulSize >= kEdgeInfoHandleSize)
            handle = nullptr;
    }
    if (handle != nullptr) {
        rec.get()->ulSize = kEdgeInfoHandleSize;
        rec.get()->hEdgeFunc = handle;
        ReleaseEdgeFuncHandle(rec.get());
    }
}

void Moire(Input& in)
{
    Record<tagREDUCEMOIREFILTERINFO> rec;
    void* handles[4] = {};
    std::vector<short> kernel;
    Geometry g = StartGeometry(in);
    auto restore = [&](tagREDUCEMOIREFILTERINFO* r) {
        r->hReduceMoire = handles[0];
        r->hResolutionConvertV = handles[1];
        r->hMaskFilterH = handles[2];
        r->hResolutionConvertH = handles[3];
    };
    auto remember = [&](tagREDUCEMOIREFILTERINFO* r) {
        if (r->ulSize != kReduceMoireFilterInfoSize)
            return;
        handles[0] = r->hReduceMoire;
        handles[1] = r->hResolutionConvertV;
        handles[2] = r->hMaskFilterH;
        handles[3] = r->hResolutionConvertH;
    };
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        tagREDUCEMOIREFILTERINFO* r = rec.get();
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kReduceMoireFilterInfoSize});
            r = rec.get();
            r->ulMode = static_cast<unsigned long>(in.usually(in.pick(2)));
            r->lKernelSize = in.usually(in.byte() % 16);
            r->lInXResolution = in.usually(Resolution(in));
            r->lInYResolution = in.usually(r->lInXResolution);
            r->lOutXResolution = in.usually(Resolution(in));
            r->lOutYResolution = in.usually(r->lOutXResolution);
            kernel.assign(r->lKernelSize > 0 && r->lKernelSize <= kMaxTable ? r->lKernelSize : 1, 0);
            for (short& tap : kernel)
                tap = static_cast<short>(in.raw(2));
            r->lpKernel = r->lKernelSize >= 0 && r->lKernelSize <= kMaxTable ? kernel.data() : nullptr;
        }
        restore(r);
        r->ulCommand = static_cast<unsigned long>(in.usually(in.pick(6)));
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        switch (in.pick(5)) {
        case 0: ReduceMoire(RecOf(dst), RecOf(src), r); break;
        case 1: MaskFilterH(RecOf(dst), RecOf(src), r); break;
        case 2: MaskFilterV(RecOf(dst), RecOf(src), r); break;
        case 3: ResolutionConvertH(RecOf(dst), RecOf(src), r); break;
        default: ResolutionConvertV(RecOf(dst), RecOf(src), r); break;
        }
        remember(r);
    }
    tagREDUCEMOIREFILTERINFO* r = rec.get();
    r->ulSize = kReduceMoireFilterInfoSize;
    restore(r);
    r->ulCommand = REDUCEMOIRE_RELEASE;
    ReduceMoire(nullptr, nullptr, r);
    r->ulCommand = MASKFILTER_RELEASE;
    MaskFilterH(nullptr, nullptr, r);
    ResolutionConvertH(nullptr, nullptr, r);
    ResolutionConvertV(nullptr, nullptr, r);
}

void Rotate(Input& in)
{
    Record<tagROTATEINFO> rec;
    Record<tagDETECTTEXTSLANTINFO> slant;
    Record<tagBINFUNCINFO> bin;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kRotateInfoSize, kRotateInfoTextSlantEnd});
            slant.fill<unsigned long>(in, {kDetectTextSlantInfoSize});
            bin.fill<unsigned long>(in, {kBinFuncInfoSharedSize, kBinFuncInfoHandleSize});
            bin.get()->ulMethod = static_cast<unsigned long>(in.usually(in.byte() % 7));
            bin.get()->pBinFunc = nullptr;
            slant.get()->pBinarizeInfo = in.pick(4) == 0 ? nullptr : bin.get();
            tagROTATEINFO* r = rec.get();
            r->lBitsPerPixel = in.usually(in.pick(2) ? 8 : 24);
            r->lSrcWidth = in.usually(g.width);
            if (!in.directed())
                r->leftTop = {static_cast<int32_t>(in.word()), static_cast<int32_t>(in.word())};
            r->pTextSlantInfo = in.pick(4) == 0 ? nullptr : slant.get();
        }
        rec.get()->hRotateImage = handle;
        auto src = MakeImage(in, g);
        Geometry dg = g;
        auto dst = MakeImage(in, dg);
        switch (in.pick(5)) {
        case 0: {
            const unsigned long size = rec.get()->ulSize;
            rec.get()->ulSize = kRotateInfoSize;
            ReleaseRotateImageHandle(rec.get());
            rec.get()->ulSize = size;
            CreateRotateImageHandle(rec.get());
            break;
        }
        case 1: GetRotateImagePaperSize(rec.get()); break;
        case 2: DetectTextSlant(RecOf(src), slant.get()); break;
        default: RotateImage(RecOf(src), in.pick(8) == 0 ? nullptr : RecOf(dst), rec.get()); break;
        }
        handle = rec.get()->hRotateImage;
        // The text-slant binarisation may have made a method object.
        if (bin.get()->ulSize >= kBinFuncInfoHandleSize && bin.get()->pBinFunc != nullptr) {
            ReleaseBinalizeHandle(bin.get());
        }
        bin.get()->pBinFunc = nullptr;
    }
    rec.get()->ulSize = kRotateInfoSize;
    rec.get()->hRotateImage = handle;
    ReleaseRotateImageHandle(rec.get());
}

void SlantSizeBand(Input& in)
{
    Record<tagSLANTSIZEINFO> rec1;
    Record<tagSLANTSIZEINFO2> rec2;
    void* handle1 = nullptr;
    void* handle2 = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec1.fill<long>(in, {kSlantSizeInfoSize});
            rec2.fill<long>(in, {kSlantSizeInfo2Size});
        }
        rec1.get()->handle = handle1;
        rec2.get()->handle = handle2;
        const long command = in.usually(in.pick(6));
        rec1.get()->command = command;
        rec2.get()->command = command;
        auto img = MakeImage(in, g);
        switch (in.pick(3)) {
        case 0: DetectSlantAndSize(RecOf(img), rec1.get()); break;
        case 1: DetectSlantAndSize2(RecOf(img), rec2.get()); break;
        default: DetectSlantAndSize3(RecOf(img), rec2.get()); break;
        }
        if (rec1.get()->size == static_cast<long>(kSlantSizeInfoSize))
            handle1 = rec1.get()->handle;
        if (rec2.get()->size == static_cast<long>(kSlantSizeInfo2Size))
            handle2 = rec2.get()->handle;
    }
    Release(rec1.get(), &tagSLANTSIZEINFO::size, kSlantSizeInfoSize, &tagSLANTSIZEINFO::handle, handle1,
            &tagSLANTSIZEINFO::command, SLANTSIZE_CMD_RELEASE, DetectSlantAndSize);
    Release(rec2.get(), &tagSLANTSIZEINFO2::size, kSlantSizeInfo2Size, &tagSLANTSIZEINFO2::handle, handle2,
            &tagSLANTSIZEINFO2::command, SLANTSIZE_CMD_RELEASE, DetectSlantAndSize2);
}

void SlantSizeEx(Input& in)
{
    Record<tagDETECTSLANTSIZEEX_ONERADIATE_EX> rec;
    Record<tagDETECTSLANTSIZEEX_SCANNERINFO> scanner;
    Record<tagDETECTSLANTSIZEEX_SCANINFO> scan;
    Record<tagDETECTSLANTSIZEEX_SETTINGINFO> setting;
    std::vector<tagDETECTSLANTSIZEEX_ONERADIATE_EX_CARRIERSHEET_INFO> sheets;
    std::unique_ptr<Image> back;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kDetectSlantSizeExOneRadiateExSize, kDetectSlantSizeExBasicSize});
            scanner.fill<unsigned long>(in,
                                        {kDetectSlantSizeExScannerInfoSize, kDetectSlantSizeExScannerInfoBackBlackSize,
                                         kDetectSlantSizeExScannerInfoMinSize});
            // A directed run also takes the versions that end after the
            // carrier-sheet mode and after the backing flags.
            if (in.directed()) {
                scan.fill<unsigned long>(in, {kDetectSlantSizeExScanInfoSize, kDetectSlantSizeExScanInfoMinSize,
                                              kDetectSlantSizeExScanInfoCarrierSize});
                setting.fill<unsigned long>(in, {kDetectSlantSizeExSettingSize, kDetectSlantSizeExSettingMinSize,
                                                 kDetectSlantSizeExSettingFlagsSize,
                                                 kDetectSlantSizeExSettingBaseBackSize});
            } else {
                scan.fill<unsigned long>(in, {kDetectSlantSizeExScanInfoSize, kDetectSlantSizeExScanInfoMinSize});
                setting.fill<unsigned long>(in, {kDetectSlantSizeExSettingSize, kDetectSlantSizeExSettingMinSize,
                                                 kDetectSlantSizeExSettingFlagsSize});
            }
            static const long kTypes[] = {DETECTSLANTSIZEEX_TYPE_ONERADIATE, DETECTSLANTSIZEEX_TYPE_FROMFRAME,
                                          DETECTSLANTSIZEEX_TYPE_ONERADIATE_DUPLEX,
                                          DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX};
            rec.get()->head.detectorType = in.usually(kTypes[in.pick(4)]);
            rec.get()->pScannerInfo = in.pick(8) == 0 ? nullptr : scanner.get();
            rec.get()->pScanInfo = in.pick(8) == 0 ? nullptr : scan.get();
            rec.get()->pSettingInfo = in.pick(4) == 0 ? nullptr : setting.get();
            Geometry bg = g;
            back = in.pick(2) == 0 ? MakeImage(in, bg) : nullptr;
            scan.get()->pImg = RecOf(back);
            scan.get()->back.handle = nullptr;
            const long count = setting.get()->csinfo_count;
            sheets.assign(count > 0 && count <= 8 ? count : 1, {});
            for (auto& sheet : sheets) {
                if (in.directed())
                    ShapeSheet(sheet, in);
                else
                    in.fill(&sheet, sizeof sheet);
            }
            setting.get()->pCSInfo = count >= 0 && count <= 8 && in.pick(8) != 0 ? sheets.data() : nullptr;
        }
        rec.get()->head.handle = handle;
        rec.get()->head.command = in.usually(in.pick(7));
        auto img = MakeImage(in, g);
        if (in.pick(8) == 0)
            ReleaseSlantSizeExHandle(&rec.get()->head);
        else
            DetectSlantAndSizeEx(RecOf(img), &rec.get()->head);
        handle = rec.get()->head.handle;
    }
    rec.get()->head.handle = handle;
    ReleaseSlantSizeExHandle(&rec.get()->head);
}

void ColorGray(Input& in)
{
    Record<tagDETECT_COLOR_INFO> color;
    Record<tagDETECT_GRAY_INFO> gray;
    Record<tagDETECT_COLOR_MODE_INFO> mode;
    Record<tagDETECT_RESOLUTION_INFO> res;
    void* colorHandle = nullptr;
    void* resHandle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            color.fill<unsigned long>(in, {kDetectColorInfoSize, kDetectColorInfoV2Size, kDetectColorInfoV1Size});
            gray.fill<unsigned long>(in, {kDetectGrayInfoSize, kDetectGrayInfoRegionSize, kDetectGrayInfoMinSize});
            mode.fill<unsigned long>(in, {kDetectColorModeInfoSize});
            res.fill<unsigned long>(in, {kDetectResolutionInfoSize, kDetectResolutionInfoMinSize});
            color.get()->lWidth = in.usually(g.width);
            color.get()->lHeight = in.usually(in.byte());
            color.get()->lXResolution = in.usually(g.xres);
            color.get()->lYResolution = in.usually(g.yres);
            res.get()->lWidth = in.usually(g.width);
            res.get()->lHeight = in.usually(in.byte());
        }
        color.get()->pHandle = colorHandle;
        res.get()->pHandle = resHandle;
        mode.get()->pDetectColorInfo = in.pick(4) == 0 ? nullptr : color.get();
        mode.get()->pDetectGrayInfo = in.pick(4) == 0 ? nullptr : gray.get();
        auto img = MakeImage(in, g);
        switch (in.pick(4)) {
        case 0:
            color.get()->ulCommand = static_cast<unsigned long>(in.usually(in.pick(6)));
            if (color.get()->ulCommand == DETECTCOLOR_CREATE && colorHandle != nullptr) {
                const unsigned long size = color.get()->ulSize;
                Release(color.get(), &tagDETECT_COLOR_INFO::ulSize, kDetectColorInfoSize,
                        &tagDETECT_COLOR_INFO::pHandle, colorHandle, &tagDETECT_COLOR_INFO::ulCommand,
                        DETECTCOLOR_RELEASE, IsColorImage);
                colorHandle = nullptr;
                color.get()->ulSize = size;
                color.get()->ulCommand = DETECTCOLOR_CREATE;
            }
            IsColorImage(RecOf(img), color.get());
            break;
        case 1: IsGrayImage(RecOf(img), gray.get()); break;
        case 2: DetectColorMode(RecOf(img), mode.get()); break;
        default:
            res.get()->ulCommand = static_cast<unsigned long>(in.usually(in.pick(5)));
            DetectResolution(RecOf(img), res.get());
            break;
        }
        colorHandle = color.get()->pHandle;
        resHandle = res.get()->pHandle;
    }
    Release(color.get(), &tagDETECT_COLOR_INFO::ulSize, kDetectColorInfoSize, &tagDETECT_COLOR_INFO::pHandle,
            colorHandle, &tagDETECT_COLOR_INFO::ulCommand, DETECTCOLOR_RELEASE, IsColorImage);
    Release(res.get(), &tagDETECT_RESOLUTION_INFO::ulSize, kDetectResolutionInfoSize,
            &tagDETECT_RESOLUTION_INFO::pHandle, resHandle, &tagDETECT_RESOLUTION_INFO::ulCommand, DETECTRES_RELEASE,
            DetectResolution);
}

void ColorGapGroup(Input& in)
{
    Record<tagCOLORGAPINFO> rec;
    Record<tagGAPPARAM> param;
    std::vector<unsigned char> map(kColorGapMapSize);
    std::vector<unsigned char> judge(kColorGapJudgeSize);
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0) {
            rec.fill<unsigned long>(in, {kColorGapInfoSize, kColorGapInfoLightOrderAt, kColorGapInfoMinSize});
            param.fill<unsigned long>(in, {kGapParamSize});
            in.fill(map.data(), 64);
            in.fill(judge.data(), 64);
            tagCOLORGAPINFO* r = rec.get();
            r->pGapParam = in.pick(2) == 0 ? nullptr : param.get();
            r->ulColorGapMapSize = static_cast<unsigned long>(in.usually(kColorGapMapSize));
            r->ulJudgeTableSize = static_cast<unsigned long>(in.usually(kColorGapJudgeSize));
            // The tables are valid for the sizes the record names, or null.
            r->pColorGapMap = r->ulColorGapMapSize <= kColorGapMapSize && in.pick(4) != 0 ? map.data() : nullptr;
            r->pJudgeTable = r->ulJudgeTableSize <= kColorGapJudgeSize && in.pick(4) != 0 ? judge.data() : nullptr;
        }
        rec.get()->pHandle = handle;
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        switch (in.pick(3)) {
        case 0: ReviseColorGap(RecOf(src)); break;
        default: ColorGapCorrect(in.pick(8) == 0 ? RecOf(src) : RecOf(dst), RecOf(src), rec.get()); break;
        }
        handle = rec.get()->pHandle;
    }
    rec.get()->ulSize = kColorGapInfoSize;
    rec.get()->pHandle = handle;
    ReleaseColorGapHandle(rec.get());
}

void BlankCount(Input& in)
{
    Record<tagBITNUMRATIOINFO> blank;
    Record<tagCOUNT_EDGE_INFO> count;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        auto img = MakeImage(in, g);
        if (in.pick(2) == 0) {
            blank.fill<unsigned long>(in, {kBitNumRatioInfoSize, kBitNumRatioInfoEdgesSize, kBitNumRatioInfoModeSize,
                                           kBitNumRatioInfoDetectSize, kBitNumRatioInfoAreaSize});
            IsBlankPageEx2(RecOf(img), blank.get());
        } else {
            count.fill<unsigned long>(in, {kCountEdgeInfoSize});
            count.get()->ulMethod = static_cast<unsigned long>(in.usually(in.byte() % 15));
            CountEdge(RecOf(img), count.get());
        }
    }
}

void OutlineGroup(Input& in)
{
    Record<tagDETOUTLINEINFO> rec;
    Geometry g = StartGeometry(in);
    tagDETOUTLINEINFO held{};
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0)
            rec.fill<unsigned long>(in, {kDetOutlineInfoSize, offsetof(tagDETOUTLINEINFO, lThreshold),
                                         offsetof(tagDETOUTLINEINFO, pLeftPoints)});
        tagDETOUTLINEINFO* r = rec.get();
        // Lists the library handed out travel with their counts, and a
        // record that holds one says so (also when a short release cleared
        // the flag but kept the right list), so that no detection writes
        // over it.
        r->pLeftPoints = held.pLeftPoints;
        r->pRightPoints = held.pRightPoints;
        if (held.pLeftPoints != nullptr || held.pRightPoints != nullptr) {
            r->lLeftCount = held.lLeftCount;
            r->lRightCount = held.lRightCount;
            r->bOutline = 1;
        }
        auto img = MakeImage(in, g);
        switch (in.pick(5)) {
        case 0: DetectOutlineBin(RecOf(img), r); break;
        case 1: DetectOutline(RecOf(img), r); break;
        case 2: ReleaseOutline(r); break;
        default: ImageMask(RecOf(img), r); break;
        }
        // The library writes the fields the record's size covers, each on
        // its own (a release of 40 bytes frees the left list and keeps the
        // right one): take over each of those, and keep the rest.
        const std::size_t size = r->ulSize;
        auto covers = [size](std::size_t offset, std::size_t bytes) { return size >= offset + bytes; };
        if (covers(offsetof(tagDETOUTLINEINFO, pLeftPoints), sizeof(void*)))
            held.pLeftPoints = r->pLeftPoints;
        if (covers(offsetof(tagDETOUTLINEINFO, lLeftCount), sizeof(long)))
            held.lLeftCount = r->lLeftCount;
        if (covers(offsetof(tagDETOUTLINEINFO, pRightPoints), sizeof(void*)))
            held.pRightPoints = r->pRightPoints;
        if (covers(offsetof(tagDETOUTLINEINFO, lRightCount), sizeof(long)))
            held.lRightCount = r->lRightCount;
    }
    tagDETOUTLINEINFO* r = rec.get();
    r->ulSize = kDetOutlineInfoSize;
    r->pLeftPoints = held.pLeftPoints;
    r->pRightPoints = held.pRightPoints;
    r->lLeftCount = held.lLeftCount;
    r->lRightCount = held.lRightCount;
    r->bOutline = held.pLeftPoints != nullptr || held.pRightPoints != nullptr ? 1 : 0;
    ReleaseOutline(r);
}

void FrameWidth(Input& in)
{
    Record<tagDETWAKUINFO> rec;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        rec.fill<unsigned long>(in, {kDetWakuInfoSize, kDetWakuInfoLengthsSize, kDetWakuInfoMinSize});
        auto img = MakeImage(in, g);
        switch (in.pick(4)) {
        case 0: DetectWaku(RecOf(img), rec.get()); break;
        case 1: DetectLineWidth(RecOf(img), rec.get()); break;
        case 2: DetectLinesWidth(RecOf(img), rec.get()); break;
        default: DetectWidth(RecOf(img), rec.get()); break;
        }
    }
}

void Shadow(Input& in)
{
    Record<tagREMOVE_SHADOW_INFO> rec;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        rec.fill<unsigned long>(in,
                                {kRemoveShadowInfoSize, kRemoveShadowInfoNoToleranceSize, kRemoveShadowInfoMinSize});
        rec.get()->lEdgeLine = in.usually(in.byte());
        auto img = MakeImage(in, g);
        RemoveShadow(RecOf(img), rec.get());
    }
}

void BinFilterGroup(Input& in)
{
    Record<tagBINFILTERINFO> rec;
    void* handles[2] = {};
    Geometry g = StartGeometry(in);
    g.bps = 1;
    g.sync = 8;
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0)
            rec.fill<unsigned long>(in, {kBinFilterInfoSize});
        rec.get()->hBinFilter = handles[0];
        rec.get()->hBinFilterFirst = handles[1];
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        tagQORIMAGEINFO* d = in.pick(8) == 0 ? RecOf(src) : RecOf(dst);
        switch (in.pick(4)) {
        case 0: BinFilter(d, RecOf(src), rec.get()); break;
        case 1: BinFilterStart(d, RecOf(src), rec.get()); break;
        case 2: BinFilterCont(d, RecOf(src), rec.get()); break;
        default: BinFilterEnd(d, in.pick(4) == 0 ? nullptr : RecOf(src), rec.get()); break;
        }
        if (rec.get()->ulSize >= kBinFilterInfoSize) {
            handles[0] = rec.get()->hBinFilter;
            handles[1] = rec.get()->hBinFilterFirst;
        }
    }
    rec.get()->ulSize = kBinFilterInfoSize;
    rec.get()->hBinFilter = handles[0];
    rec.get()->hBinFilterFirst = handles[1];
    ReleaseBinFilterHandle(rec.get());
}

void EraseDotGroup(Input& in)
{
    Record<tagERASEDOTINFO> rec;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    g.bps = 1;
    g.sync = 8;
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0)
            rec.fill<unsigned long>(in, {kEraseDotInfoSize});
        rec.get()->hEraseDot = handle;
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        tagQORIMAGEINFO* d = in.pick(8) == 0 ? nullptr : RecOf(dst);
        switch (in.pick(5)) {
        case 0: CreateEraseDotHandle(rec.get()); break;
        case 1: EraseDot(d, RecOf(src), rec.get()); break;
        case 2: EraseDotStart(d, RecOf(src), rec.get()); break;
        case 3: EraseDotCont(d, RecOf(src), rec.get()); break;
        default: EraseDotEnd(d, in.pick(4) == 0 ? nullptr : RecOf(src), rec.get()); break;
        }
        if (rec.get()->ulSize >= kEraseDotInfoSize)
            handle = rec.get()->hEraseDot;
    }
    rec.get()->ulSize = kEraseDotInfoSize;
    rec.get()->hEraseDot = handle;
    ReleaseEraseDotHandle(rec.get());
}

void HistogramClip(Input& in)
{
    Record<tagCLIPVIEWINFO> clip;
    Record<tagTOGRAYFUNCINFO> gray;
    std::vector<unsigned long> hist(kHistogramWords);
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        Geometry dg = g;
        auto src = MakeImage(in, g);
        if (in.pick(2) == 0)
            dg = g;
        auto dst = MakeImage(in, dg);
        switch (in.pick(4)) {
        case 0: GetHistogram(RecOf(src), in.pick(16) == 0 ? nullptr : hist.data()); break;
        case 1:
            clip.fill<unsigned long>(in, {kClipViewInfoSize});
            ClipView(RecOf(dst), RecOf(src), clip.get());
            break;
        case 2:
            clip.fill<unsigned long>(in, {kClipViewInfoSize});
            ClipViewOwnBuffer(RecOf(src), clip.get());
            break;
        default:
            gray.fill<unsigned long>(in, {kToGrayFuncInfoSize});
            ToGrayRect(RecOf(dst), RecOf(src), gray.get());
            break;
        }
    }
}

void Saturation(Input& in)
{
    Record<tagCOLOR_SATURATION_INFO> rec;
    void* handle = nullptr;
    Geometry g = StartGeometry(in);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        if (step == 0 || in.pick(4) == 0)
            rec.fill<unsigned long>(in, {kColorSaturationInfoSize});
        rec.get()->pHandle = handle;
        rec.get()->ulCommand = static_cast<unsigned long>(in.usually(in.pick(5)));
        auto img = MakeImage(in, g);
        ColorSaturation(RecOf(img), rec.get());
        handle = rec.get()->pHandle;
    }
    Release(rec.get(), &tagCOLOR_SATURATION_INFO::ulSize, kColorSaturationInfoSize, &tagCOLOR_SATURATION_INFO::pHandle,
            handle, &tagCOLOR_SATURATION_INFO::ulCommand, COLORSAT_RELEASE, ColorSaturation);
}

using Group = void (*)(Input&);
const Group kGroups[] = {Binarize,       Edge,          Moire,         Rotate,       SlantSizeBand, SlantSizeEx,
                         ColorGray,      ColorGapGroup, BlankCount,    OutlineGroup, FrameWidth,    Shadow,
                         BinFilterGroup, EraseDotGroup, HistogramClip, Saturation};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t groups = sizeof kGroups / sizeof kGroups[0];
    if (size >= 2 && data[0] == kDirectedRun) {
        Input in(data + 2, size - 2, true);
        kGroups[data[1] % groups](in);
        return 0;
    }
    if (size < 1)
        return 0;
    Input in(data + 1, size - 1);
    kGroups[data[0] % groups](in);
    return 0;
}
