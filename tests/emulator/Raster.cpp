/*
 * Converts, compares, reads and writes rasters. ReadPnm loads a whole file into a string, lets
 * Header take the sizes through a PnmReader, refuses too large an image before allocating it, and
 * then decodes text samples through the same reader or binary rows from the position it reached.
 * PnmSize runs the same header code on just the start of a file. The reader only moves forward, so
 * its calls must follow the order of the file.
 */
#include "Raster.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace scanemu {

Raster ToGray(const Raster& in)
{
    // Every raster that does not have one component is read as having three.
    if (in.components == 1)
        return in;
    Raster out(in.width, in.height, 1);
    const std::size_t n = std::size_t(in.width) * in.height;
    const uint8_t* s = in.pixels.data();
    for (std::size_t i = 0; i < n; ++i, s += 3)
        out.pixels[i] = Luma(s[0], s[1], s[2]);
    return out;
}

// Counts switches between black (below 128) and white, along rows in x and down columns in y. A
// row of 0, 0, 255, 0 adds 2 to x. Colour input is judged by its luma.
ChangePoints CountChangePoints(const Raster& r)
{
    ChangePoints cp;
    if (r.Empty())
        return cp;
    const Raster g = ToGray(r);
    std::vector<uint8_t> prev_row(g.width);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* row = g.Row(y);
        bool prev = row[0] < 128;
        for (int x = 0; x < g.width; ++x) {
            const bool black = row[x] < 128;
            if (x && black != prev)
                ++cp.x;
            prev = black;
            // prev_row[x] still holds the pixel above at this point; it must not be overwritten
            // before this comparison.
            if (y && black != (prev_row[x] != 0))
                ++cp.y;
            prev_row[x] = black;
        }
    }
    return cp;
}

double MeanAbsDiff(const Raster& a, const Raster& b)
{
    // A negative result means the rasters cannot be compared, which keeps it apart from 0.0 for
    // equal ones.
    if (a.width != b.width || a.height != b.height || a.components != b.components)
        return -1.0;
    if (a.pixels.empty())
        return 0.0;
    unsigned long long sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return double(sum) / double(a.pixels.size());
}

double Psnr(const Raster& a, const Raster& b)
{
    // Unlike in MeanAbsDiff, two empty rasters count as not comparable here.
    if (a.width != b.width || a.height != b.height || a.components != b.components || a.pixels.empty())
        return -1.0;
    double se = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        se += d * d;
    }
    const double mse = se / double(a.pixels.size());
    // Equal images would divide by zero below; 999 stands for an infinite ratio. Otherwise a mean
    // squared error of 65.025 gives 30 dB.
    if (mse <= 0)
        return 999.0;
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

namespace {

// Largest number a PNM file may hold; larger sizes are no image at all,
// smaller ones are checked against kMaxFilePixels.
constexpr long kMaxPnmNumber = 1000000000;

// Token reader over a PNM header and ASCII bodies (skips '#' comments).
class PnmReader {
public:
    // The reader keeps a reference, so the string must outlive it.
    explicit PnmReader(const std::string& data) : d_(data) {}
    bool Number(long* v)
    {
        Skip();
        if (p_ >= d_.size() || !std::isdigit(static_cast<unsigned char>(d_[p_])))
            return false;
        int64_t n = 0;
        while (p_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[p_]))) {
            n = n * 10 + (d_[p_++] - '0');
            // Checking after each digit keeps n below about ten times the limit, so a long run of
            // digits cannot overflow it, and the result fits even a 32-bit long.
            if (n > kMaxPnmNumber)
                return false;
        }
        *v = long(n);
        // The byte after the last digit is not consumed; BinaryStart and PnmSize both depend on
        // that.
        return true;
    }
    // Takes a single character, because the pixels of a text bitmap may stand without spaces: 101
    // is three pixels, where Number would read one value.
    bool Bit(int* v)
    {
        Skip();
        if (p_ >= d_.size() || (d_[p_] != '0' && d_[p_] != '1'))
            return false;
        *v = d_[p_++] - '0';
        return true;
    }
    // After the header: exactly one whitespace byte, then binary data.
    bool BinaryStart()
    {
        if (p_ >= d_.size() || !std::isspace(static_cast<unsigned char>(d_[p_])))
            return false;
        // Skip must not be used here: a first sample of 10 or 32 looks like whitespace and would
        // be lost, shifting the whole image.
        ++p_;
        return true;
    }
    std::size_t Pos() const { return p_; }

private:
    void Skip()
    {
        while (p_ < d_.size()) {
            if (d_[p_] == '#') {
                // Stops on the newline itself, which the next turn skips as whitespace. A comment
                // without a newline runs to the end of the data.
                while (p_ < d_.size() && d_[p_] != '\n')
                    ++p_;
            } else if (std::isspace(static_cast<unsigned char>(d_[p_]))) {
                ++p_;
            } else {
                break;
            }
        }
    }
    const std::string& d_;
    // Starts behind the two-byte magic number, which IsPnm has to check first.
    std::size_t p_ = 2;
};

// Largest maxval of 8-bit samples, and of the 16-bit ones PNM also has.
constexpr long kMaxval8 = 255;
constexpr long kMaxval16 = 65535;

// Wide is kept apart from Bad so that ReadPnm can tell the user how to save the image; PnmSize
// turns down both.
enum class PnmHeader {
    Ok,
    Bad,
    Wide // 16-bit samples, which are not read
};

// The header after the magic number: width, height and (but for bitmaps)
// maxval.  The size is checked against kMaxFilePixels by the caller.
PnmHeader Header(PnmReader& r, int kind, long* w, long* h, long* maxval)
{
    *maxval = 1;
    if (!r.Number(w) || !r.Number(h) || *w <= 0 || *h <= 0)
        return PnmHeader::Bad;
    if (kind == 1 || kind == 4)
        return PnmHeader::Ok;
    if (!r.Number(maxval) || *maxval < 1 || *maxval > kMaxval16)
        return PnmHeader::Bad;
    return *maxval <= kMaxval8 ? PnmHeader::Ok : PnmHeader::Wide;
}

bool IsPnm(const std::string& d) { return d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6'; }

} // namespace

std::string TooManyPixels(uint64_t w, uint64_t h)
{
    return std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
           std::to_string(kMaxFilePixels / 1000000) + " megapixels the emulator takes";
}

// The sizes mean something only when this returns true, as a header that fails later may already
// have written them.
bool PnmSize(const std::string& head, long* w, long* h)
{
    if (!IsPnm(head))
        return false;
    PnmReader r(head);
    long maxval;
    // A header cut off by the end of `head` may still read as numbers: it
    // is whole only when something follows its last number.
    return Header(r, head[1] - '0', w, h, &maxval) == PnmHeader::Ok && r.Pos() < head.size();
}

bool ReadPnm(const std::string& path, Raster* out, std::string* err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *err = "cannot open " + path;
        return false;
    }
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!IsPnm(d)) {
        *err = path + ": not a PNM file";
        return false;
    }
    const int kind = d[1] - '0';
    PnmReader r(d);
    long w, h, maxval;
    const PnmHeader header = Header(r, kind, &w, &h, &maxval);
    if (header == PnmHeader::Wide) {
        *err = path + ": 16-bit samples are not taken (maxval " + std::to_string(maxval) +
               "); save the image with 8-bit samples";
        return false;
    }
    if (header != PnmHeader::Ok) {
        *err = path + ": bad PNM header";
        return false;
    }
    // Each side is at most 1000000000, so the product fits 64 bits. The check comes before the
    // sizes are narrowed to int and the pixels allocated.
    if (uint64_t(w) * uint64_t(h) > kMaxFilePixels) {
        *err = path + ": " + TooManyPixels(uint64_t(w), uint64_t(h));
        return false;
    }
    const bool bitmap = kind == 1 || kind == 4;
    const int comps = (kind == 3 || kind == 6) ? 3 : 1;
    Raster img(int(w), int(h), comps);
    const std::size_t samples = img.pixels.size();
    // Stretches samples to the full 0 to 255 range: with maxval 15, a 7 becomes 119. Samples above
    // maxval are cut to it, since they would otherwise overflow the byte.
    auto scale = [maxval](long v) { return uint8_t(std::min<long>(v, maxval) * 255 / maxval); };
    if (kind <= 3) {
        for (std::size_t i = 0; i < samples; ++i) {
            long v;
            int bit;
            if (bitmap ? !r.Bit(&bit) : !r.Number(&v)) {
                *err = path + ": truncated PNM data";
                return false;
            }
            // In PNM bitmaps a 1 is black, the reverse of the raster's scale.
            img.pixels[i] = bitmap ? uint8_t(bit ? 0 : 255) : scale(v);
        }
    } else {
        if (!r.BinaryStart()) {
            *err = path + ": bad PNM header";
            return false;
        }
        const std::size_t at = r.Pos();
        // Bitmap rows are padded to whole bytes: a width of 10 takes 2 bytes, the last 6 bits
        // unused.
        const std::size_t row_bytes = bitmap ? std::size_t((w + 7) / 8) : std::size_t(w) * comps;
        // The subtraction cannot wrap, because BinaryStart leaves the position at or before the
        // end. Bytes after the last row are ignored.
        if (d.size() - at < row_bytes * std::size_t(h)) {
            *err = path + ": truncated PNM data";
            return false;
        }
        const auto* src = reinterpret_cast<const uint8_t*>(d.data() + at);
        for (long y = 0; y < h; ++y) {
            // Bitmap pixels run from the highest bit down: pixel 10 is in byte 1, shifted right by
            // 5.
            const uint8_t* row = src + row_bytes * y;
            uint8_t* dst = img.Row(int(y));
            for (std::size_t i = 0; i < std::size_t(w) * comps; ++i)
                dst[i] = bitmap ? uint8_t((row[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255) : scale(row[i]);
        }
    }
    *out = std::move(img);
    return true;
}

bool WritePnm(const std::string& path, const Raster& r)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P%d\n%d %d\n255\n", r.components == 3 ? 6 : 5, r.width, r.height);
    const bool ok = std::fwrite(r.pixels.data(), 1, r.pixels.size(), f) == r.pixels.size();
    // The file is closed even after a short write, and the close counts too, since buffered data
    // may fail only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace scanemu
