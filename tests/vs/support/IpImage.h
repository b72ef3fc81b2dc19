// Test kit of the algorithm library's tests.  Everything here is built from
// the layout rule of the image records alone, never with the library's code:
//   - ExactBuffer, SizedRecord: buffers and records of exactly their size, so
//     that one byte past is an ASan report;
//   - TestImage: an image record over an exact-size pixel buffer, made from
//     text rows (binary) or byte tables (gray, colour), read back per pixel;
//   - Layouts: the unpadded and padded variants of an image (padding filled
//     with junk, so that a call that reads or keeps it shows);
//   - BandSplits / ForEachBand: any split of a page into bands, each band in
//     its own exact-size buffer;
//   - RunInPlace: a call with destination and source the same record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QorRecords.h"

namespace qortest {

// Junk in padding bytes and in the lines' unused trailing bits.
constexpr unsigned char kPadJunk = 0xA5;

class ExactBuffer {
public:
    ExactBuffer() = default;
    explicit ExactBuffer(std::size_t n, unsigned char fill = 0);
    unsigned char* data() const { return p_.get(); }
    std::size_t size() const { return n_; }

private:
    std::unique_ptr<unsigned char[]> p_;
    std::size_t n_ = 0;
};

// A record of type T in exactly n bytes (n may be less than sizeof(T): the
// fields past n are then out of bounds).  Zero-filled; when n covers the
// first word, that word (the record's size field) is n.
template <class T> class SizedRecord {
public:
    explicit SizedRecord(std::size_t n = sizeof(T)) : buf_(n)
    {
        if (n >= sizeof(unsigned long)) {
            unsigned long size = n;
            std::memcpy(buf_.data(), &size, sizeof size);
        }
    }
    T* get() const { return reinterpret_cast<T*>(buf_.data()); }
    T* operator->() const { return get(); }
    std::size_t size() const { return buf_.size(); }

private:
    ExactBuffer buf_;
};

class TestImage {
public:
    TestImage() = default;
    // A blank image: sync 0 means the least sync (no padding); the padding
    // bytes and unused trailing bits are filled with pad, the pixels with fill.
    TestImage(long width, long height, long bps, long spp, unsigned long order, long sync = 0, unsigned char fill = 0,
              unsigned char pad = kPadJunk);
    TestImage(const TestImage& other);
    TestImage& operator=(const TestImage& other);
    TestImage(TestImage&&) = default;
    TestImage& operator=(TestImage&&) = default;

    // Binary from rows of '#' (black, 1) and '.' (white, 0).
    static TestImage Binary(const std::vector<std::string>& rows, long extraPad = 0);
    // 8-bit gray from a byte table, one row per line.
    static TestImage Gray(const std::vector<std::vector<int>>& rows, long extraPad = 0);
    // 16-bit gray from a table of samples.
    static TestImage Gray16(const std::vector<std::vector<int>>& rows, long extraPad = 0);
    // 8-bit colour from rows of R, G, B triples, interleaved or planar.
    static TestImage Color(const std::vector<std::vector<int>>& rows, bool planar, long extraPad = 0);

    tagQORIMAGEINFO* rec() const { return rec_.get(); }
    tagQORIMAGEINFO* operator->() const { return rec_.get(); }
    unsigned char* pixels() const { return buf_.data(); }
    std::size_t bytes() const { return buf_.size(); }

    long width() const { return rec_->lWidth; }
    long height() const { return rec_->lHeight; }
    bool planar() const { return rec_->ulRGBOrder == 1; }
    // Start of (plane) line y, plane k.
    unsigned char* line(long y, long k = 0) const;
    // One pixel's sample k: a bit, a byte or a 16-bit word.
    unsigned Get(long x, long y, long k = 0) const;
    void Set(long x, long y, unsigned v, long k = 0);
    // Binary images back as rows of '#' and '.'.
    std::vector<std::string> Rows() const;
    // The same pixels with sync = least sync + extraPad (junk padding).
    TestImage WithPadding(long extraPad, unsigned char pad = kPadJunk) const;

private:
    std::unique_ptr<tagQORIMAGEINFO> rec_;
    ExactBuffer buf_;
};

// The least bytes of one (plane) line.
long LineBytes(long width, long bps, long spp, unsigned long order);

// True when both images have the same geometry and pixels; padding and the
// unused trailing bits of binary lines are not compared.  why (when given)
// receives the first difference.
bool SamePixels(const TestImage& a, const TestImage& b, std::string* why = nullptr);
bool SamePixels(const tagQORIMAGEINFO& a, const tagQORIMAGEINFO& b, std::string* why = nullptr);

// The unpadded image, one byte of padding, and padding to whole 32-bit words
// plus four bytes.
std::vector<TestImage> Layouts(const TestImage& image);

// Band heights that together make height lines: every split for small
// heights, otherwise a fixed choice (whole, lines of 1, 2 and 3, uneven
// pairs, a seeded random split).
std::vector<std::vector<long>> BandSplits(long height);
// Lines y .. y+n-1 of page in an exact-size image of their own.
TestImage Band(const TestImage& page, long y, long n);
// Calls fn for each band of the split, in order.
void ForEachBand(const TestImage& page, const std::vector<long>& split,
                 const std::function<void(TestImage& band, std::size_t index, bool last)>& fn);

// Runs op with one record as destination and source; returns that image.
TestImage RunInPlace(const TestImage& src, const std::function<void(tagQORIMAGEINFO* dst, tagQORIMAGEINFO* src)>& op);

} // namespace qortest
