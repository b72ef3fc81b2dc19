// Test kit of the algorithm library's tests: images laid out by hand.
#include "vs/support/IpImage.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qortest {

// A zero size still allocates one byte, so data() is non-null while size() stays 0. A
// default-constructed buffer holds a null pointer instead.
ExactBuffer::ExactBuffer(std::size_t n, unsigned char fill) : p_(new unsigned char[n == 0 ? 1 : n]), n_(n)
{
    std::memset(p_.get(), fill, n == 0 ? 1 : n);
}

// Bits are rounded up to whole bytes, and a planar line (order 1) holds one sample per pixel. Ten
// 1-bit pixels need (10 + 7) / 8 = 2 bytes; five 8-bit RGB pixels need 15 interleaved but 5
// planar.
long LineBytes(long width, long bps, long spp, unsigned long order)
{
    long bits = width * bps * (order == 1 ? 1 : spp);
    return (bits + 7) / 8;
}

namespace {

// Stored lines per image line: planar images keep one line of lSync bytes for each sample, one
// after the other, before the next y begins.
long Planes(const tagQORIMAGEINFO& r) { return r.ulRGBOrder == 1 ? r.lSpp : 1; }

} // namespace

// The whole buffer is first filled with pad, then each stored line's pixel bits are overwritten
// with fill, so whatever lies outside the pixels keeps the junk. A sync other than 0 is taken as
// given and must be at least LineBytes.
TestImage::TestImage(long width, long height, long bps, long spp, unsigned long order, long sync, unsigned char fill,
                     unsigned char pad)
    : rec_(new tagQORIMAGEINFO())
{
    long least = LineBytes(width, bps, spp, order);
    if (sync == 0)
        sync = least;
    long planes = order == 1 ? spp : 1;
    std::size_t size = static_cast<std::size_t>(sync) * height * planes;
    buf_ = ExactBuffer(size, pad);
    rec_->ulSize = kQorImageInfoSize;
    rec_->lpImage = buf_.data();
    rec_->lWidth = width;
    rec_->lHeight = height;
    rec_->lSync = sync;
    rec_->tImageSize = size;
    rec_->lBps = bps;
    rec_->lSpp = spp;
    rec_->ulRGBOrder = order;
    long bitsPerLine = width * bps * (order == 1 ? 1 : spp);
    for (long i = 0; i < height * planes; ++i) {
        unsigned char* l = buf_.data() + static_cast<std::size_t>(i) * sync;
        std::memset(l, fill, static_cast<std::size_t>(bitsPerLine / 8));
        if (bitsPerLine % 8 != 0) {
            // The mask keeps the leading pixel bits of the last, partly used byte. With 3 bits
            // left, 0xFF00 >> 3 is 0x1FE0, cut to 0xE0: the top three bits come from fill, the low
            // five from pad.
            unsigned char mask = static_cast<unsigned char>(0xFF00u >> (bitsPerLine % 8));
            l[bitsPerLine / 8] = static_cast<unsigned char>((fill & mask) | (pad & ~mask));
        }
    }
}

// A default-constructed image has no record, and its copy has none either.
TestImage::TestImage(const TestImage& other)
    : rec_(other.rec_ ? new tagQORIMAGEINFO(*other.rec_) : nullptr), buf_(other.buf_.size())
{
    if (rec_) {
        std::memcpy(buf_.data(), other.buf_.data(), buf_.size());
        // The copied record still points at the other image's pixels; without this, writing
        // through the copy would change the original. The defaulted moves need no such step, as
        // the heap buffer keeps its address.
        rec_->lpImage = buf_.data();
    }
}

TestImage& TestImage::operator=(const TestImage& other)
{
    if (this != &other) {
        // The copy is finished before this object changes, so a failed allocation leaves the old
        // image whole. The next line picks the move assignment and does not recurse.
        TestImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TestImage TestImage::Binary(const std::vector<std::string>& rows, long extraPad)
{
    long width = rows.empty() ? 0 : static_cast<long>(rows[0].size());
    TestImage img(width, static_cast<long>(rows.size()), 1, 1, 0, LineBytes(width, 1, 1, 0) + extraPad);
    for (long y = 0; y < img.height(); ++y) {
        // The first row sets the width. No rows at all give a 0 x 0 image.
        if (static_cast<long>(rows[y].size()) != width)
            throw std::invalid_argument("rows of different lengths");
        for (long x = 0; x < width; ++x)
            img.Set(x, y, rows[y][x] == '#' ? 1 : 0);
    }
    return img;
}

// The first row sets the width: a shorter later row makes at() throw std::out_of_range, and extra
// values in a longer one are ignored. Set keeps the low 8 bits of each value.
TestImage TestImage::Gray(const std::vector<std::vector<int>>& rows, long extraPad)
{
    long width = rows.empty() ? 0 : static_cast<long>(rows[0].size());
    TestImage img(width, static_cast<long>(rows.size()), 8, 1, 0, width + extraPad);
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < width; ++x)
            img.Set(x, y, static_cast<unsigned>(rows[y].at(x)));
    return img;
}

TestImage TestImage::Gray16(const std::vector<std::vector<int>>& rows, long extraPad)
{
    long width = rows.empty() ? 0 : static_cast<long>(rows[0].size());
    // Sync counts bytes, hence two per sample; an odd extraPad puts every second line at an odd
    // offset.
    TestImage img(width, static_cast<long>(rows.size()), 16, 1, 0, 2 * width + extraPad);
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < width; ++x)
            img.Set(x, y, static_cast<unsigned>(rows[y].at(x)));
    return img;
}

TestImage TestImage::Color(const std::vector<std::vector<int>>& rows, bool planar, long extraPad)
{
    // Three table entries make one pixel, in both layouts; only Set's handling of k decides where
    // each sample lands.
    long width = rows.empty() ? 0 : static_cast<long>(rows[0].size() / 3);
    unsigned long order = planar ? 1 : 0;
    TestImage img(width, static_cast<long>(rows.size()), 8, 3, order, LineBytes(width, 8, 3, order) + extraPad);
    for (long y = 0; y < img.height(); ++y)
        for (long x = 0; x < width; ++x)
            for (long k = 0; k < 3; ++k)
                img.Set(x, y, static_cast<unsigned>(rows[y].at(3 * x + k)), k);
    return img;
}

unsigned char* TestImage::line(long y, long k) const
{
    return buf_.data() + static_cast<std::size_t>(y) * rec_->lSync * Planes(*rec_) +
           static_cast<std::size_t>(k) * rec_->lSync * (planar() ? 1 : 0);
}

unsigned TestImage::Get(long x, long y, long k) const
{
    const unsigned char* l = line(y, planar() ? k : 0);
    long bps = rec_->lBps;
    long idx = planar() ? x : x * rec_->lSpp + k;
    // The leftmost pixel is the highest bit: sample 10 is in byte 1, shifted down by 7 - 2 = 5.
    if (bps == 1)
        return (l[idx / 8] >> (7 - idx % 8)) & 1u;
    if (bps == 8)
        return l[idx];
    uint16_t v;
    // Copied bytewise because a line may start at an odd address. Depths other than 1 and 8 are
    // handled as 16 bits in the machine's byte order.
    std::memcpy(&v, l + 2 * idx, sizeof v);
    return v;
}

void TestImage::Set(long x, long y, unsigned v, long k)
{
    unsigned char* l = line(y, planar() ? k : 0);
    long bps = rec_->lBps;
    long idx = planar() ? x : x * rec_->lSpp + k;
    if (bps == 1) {
        unsigned char bit = static_cast<unsigned char>(0x80u >> (idx % 8));
        // Only the one bit changes, so neighbouring pixels and trailing junk survive; any nonzero
        // v sets it.
        l[idx / 8] = static_cast<unsigned char>(v ? (l[idx / 8] | bit) : (l[idx / 8] & ~bit));
    } else if (bps == 8) {
        l[idx] = static_cast<unsigned char>(v);
    } else {
        uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(l + 2 * idx, &s, sizeof s);
    }
}

std::vector<std::string> TestImage::Rows() const
{
    std::vector<std::string> rows;
    for (long y = 0; y < height(); ++y) {
        std::string r;
        for (long x = 0; x < width(); ++x)
            r += Get(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

TestImage TestImage::WithPadding(long extraPad, unsigned char pad) const
{
    const tagQORIMAGEINFO& r = *rec_;
    TestImage out(r.lWidth, r.lHeight, r.lBps, r.lSpp, r.ulRGBOrder,
                  LineBytes(r.lWidth, r.lBps, r.lSpp, r.ulRGBOrder) + extraPad, 0, pad);
    // The constructor leaves the resolutions at zero, so they are carried over by hand.
    out.rec_->lXResolution = r.lXResolution;
    out.rec_->lYResolution = r.lYResolution;
    for (long y = 0; y < r.lHeight; ++y)
        for (long x = 0; x < r.lWidth; ++x)
            for (long k = 0; k < r.lSpp; ++k)
                out.Set(x, y, Get(x, y, k), k);
    return out;
}

namespace {

// Reads like TestImage::Get but from a bare record, so that images not owned by a TestImage can be
// compared too.
unsigned SampleOf(const tagQORIMAGEINFO& r, long x, long y, long k)
{
    bool planar = r.ulRGBOrder == 1;
    const unsigned char* l = r.lpImage + static_cast<std::size_t>(y) * r.lSync * Planes(r) +
                             (planar ? static_cast<std::size_t>(k) * r.lSync : 0);
    long idx = planar ? x : x * r.lSpp + k;
    if (r.lBps == 1)
        return (l[idx / 8] >> (7 - idx % 8)) & 1u;
    if (r.lBps == 8)
        return l[idx];
    uint16_t v;
    std::memcpy(&v, l + 2 * idx, sizeof v);
    return v;
}

} // namespace

bool SamePixels(const tagQORIMAGEINFO& a, const tagQORIMAGEINFO& b, std::string* why)
{
    // Returns false in every case, so a mismatch can be reported and returned in one statement.
    // When the images agree, why is left as it was.
    auto say = [&](const std::string& s) {
        if (why != nullptr)
            *why = s;
        return false;
    };
    // The geometry must agree first, since the loops below read b within a's bounds. Orders count
    // only as planar or not, and sync and resolution are not compared.
    if (a.lWidth != b.lWidth || a.lHeight != b.lHeight || a.lBps != b.lBps || a.lSpp != b.lSpp ||
        (a.ulRGBOrder == 1) != (b.ulRGBOrder == 1)) {
        std::ostringstream s;
        s << "geometry " << a.lWidth << "x" << a.lHeight << " bps " << a.lBps << " spp " << a.lSpp << " order "
          << a.ulRGBOrder << " vs " << b.lWidth << "x" << b.lHeight << " bps " << b.lBps << " spp " << b.lSpp
          << " order " << b.ulRGBOrder;
        return say(s.str());
    }
    for (long y = 0; y < a.lHeight; ++y)
        for (long x = 0; x < a.lWidth; ++x)
            for (long k = 0; k < a.lSpp; ++k) {
                unsigned va = SampleOf(a, x, y, k);
                unsigned vb = SampleOf(b, x, y, k);
                if (va != vb) {
                    std::ostringstream s;
                    s << "pixel (" << x << "," << y << ") sample " << k << ": " << va << " vs " << vb;
                    return say(s.str());
                }
            }
    return true;
}

bool SamePixels(const TestImage& a, const TestImage& b, std::string* why)
{
    return SamePixels(*a.rec(), *b.rec(), why);
}

std::vector<TestImage> Layouts(const TestImage& image)
{
    const tagQORIMAGEINFO& r = *image.rec();
    long least = LineBytes(r.lWidth, r.lBps, r.lSpp, r.ulRGBOrder);
    long words = ((least + 3) / 4) * 4;
    std::vector<TestImage> out;
    out.push_back(image.WithPadding(0));
    out.push_back(image.WithPadding(1));
    // A least line of 5 bytes rounds up to 8, so the padding is 8 - 5 + 4 = 7 and the sync 12.
    out.push_back(image.WithPadding(words - least + 4));
    return out;
}

std::vector<std::vector<long>> BandSplits(long height)
{
    std::vector<std::vector<long>> splits;
    if (height <= 0)
        return splits;
    if (height <= 6) {
        // Every composition of height: bit i of mask set = a cut after line i.
        for (unsigned long mask = 0; mask < (1ul << (height - 1)); ++mask) {
            std::vector<long> split;
            long run = 1;
            for (long i = 0; i < height - 1; ++i) {
                if (mask & (1ul << i)) {
                    split.push_back(run);
                    run = 1;
                } else {
                    ++run;
                }
            }
            split.push_back(run);
            splits.push_back(split);
        }
        return splits;
    }
    splits.push_back({height});
    for (long n : {1L, 2L, 3L, 7L}) {
        std::vector<long> split;
        // The last band takes what is left: height 8 in threes gives 3, 3, 2.
        for (long left = height; left > 0; left -= n)
            split.push_back(std::min(n, left));
        splits.push_back(split);
    }
    splits.push_back({1, height - 1});
    splits.push_back({height - 1, 1});
    splits.push_back({height / 2, height - height / 2});
    // The fixed seed repeats the same split on every run; bands are 1 to 9 lines, capped by what
    // is left so that the sum is exactly height.
    std::mt19937 rng(12345);
    std::vector<long> split;
    for (long left = height; left > 0;) {
        long n = std::min(left, static_cast<long>(rng() % 9) + 1);
        split.push_back(n);
        left -= n;
    }
    splits.push_back(split);
    return splits;
}

TestImage Band(const TestImage& page, long y, long n)
{
    const tagQORIMAGEINFO& r = *page.rec();
    // Keeping the page's sync lets whole strides be copied at once, padding and all planes
    // included. Lines y to y + n - 1 must lie within the page.
    TestImage band(r.lWidth, n, r.lBps, r.lSpp, r.ulRGBOrder, r.lSync);
    long stride = r.lSync * Planes(r);
    std::memcpy(band.pixels(), page.pixels() + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(n) * stride);
    band->lXResolution = r.lXResolution;
    band->lYResolution = r.lYResolution;
    return band;
}

void ForEachBand(const TestImage& page, const std::vector<long>& split,
                 const std::function<void(TestImage& band, std::size_t index, bool last)>& fn)
{
    long y = 0;
    for (std::size_t i = 0; i < split.size(); ++i) {
        // Each band is a fresh copy that dies after the call, so what fn writes into it never
        // reaches the page. The split must not add up to more than the page's height.
        TestImage band = Band(page, y, split[i]);
        fn(band, i, i + 1 == split.size());
        y += split[i];
    }
}

TestImage RunInPlace(const TestImage& src, const std::function<void(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src)>& op)
{
    // Working on a copy leaves src unchanged.
    TestImage image(src);
    op(image.rec(), image.rec());
    return image;
}

} // namespace qortest
