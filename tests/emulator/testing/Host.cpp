/*
 * Packs command blocks byte by byte, high byte first, and sends them through IQorSti. None, Write
 * and Read are the ways out to the scanner, and the larger steps are built on them. A scan runs
 * Setup, Load and Scan, then ReadImage and PageInfo. A nonzero code from a read says only that
 * something is pending; RequestSense fetches what it was, and ReadImage depends on that answer to
 * find the end of an image.
 */
#include "Host.h"

#include <cstdio>
#include <cstdlib>

namespace emutest {

namespace {

void Be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t Be32Of(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

} // namespace

Bytes Cdb6(uint8_t op, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5)
{
    return Bytes{op, b1, b2, b3, b4, b5};
}

Bytes Stream(uint8_t op, uint8_t type, uint16_t qualifier, uint32_t length)
{
    // Only 24 bits of the length are sent, so it must stay below 0x1000000, which would go out as
    // 0.
    return Bytes{op,
                 0,
                 type,
                 0,
                 uint8_t(qualifier >> 8),
                 uint8_t(qualifier),
                 uint8_t(length >> 16),
                 uint8_t(length >> 8),
                 uint8_t(length),
                 0};
}

Bytes ScanParam(uint8_t op, uint8_t page, uint16_t id)
{
    return Bytes{op, 0, page, 0, uint8_t(id >> 8), uint8_t(id), 0, 0, 0x10, 0};
}

Bytes WindowBlock(const WindowSpec& w)
{
    Bytes b(52, 0);
    // Counts the bytes after the 8-byte header: 52 - 8 = 44. It has to change together with the
    // block size and the 52 in Setup's descriptors.
    b[7] = 44;
    b[8] = w.id;
    b[10] = uint8_t(w.xdpi >> 8);
    b[11] = uint8_t(w.xdpi);
    b[12] = uint8_t(w.ydpi >> 8);
    b[13] = uint8_t(w.ydpi);
    Be32(&b[14], w.x);
    Be32(&b[18], w.y);
    Be32(&b[22], w.width);
    Be32(&b[26], w.length);
    b[33] = w.composition;
    b[34] = w.bpp;
    b[40] = w.compression;
    b[41] = w.quality;
    return b;
}

long Host::None(const Bytes& cdb)
{
    Bytes c = cdb;
    return sti_.ExecNone(c.data(), unsigned(c.size()));
}

long Host::Write(const Bytes& cdb, const Bytes& data)
{
    Bytes c = cdb, d = data;
    return sti_.ExecWrite(c.data(), d.empty() ? nullptr : d.data(), d.size());
}

long Host::Read(const Bytes& cdb, Bytes* data, std::size_t len)
{
    Bytes c = cdb;
    // Clears what an earlier read left and fixes the size at len, so the buffer keeps that size
    // even when the command fails or delivers less.
    data->assign(len, 0);
    return sti_.ExecRead(c.data(), data->empty() ? nullptr : data->data(), len);
}

SenseBlock Host::RequestSense()
{
    SenseBlock s;
    Read(Cdb6(0x03, 0, 0, 0, 14), &s.raw, 14);
    s.key = s.raw[2] & 0x0F;
    s.ili = (s.raw[2] & 0x20) != 0;
    // Bytes 3 to 6 hold the residue of a short read; 00 00 01 2C gives 300.
    s.info = Be32Of(&s.raw[3]);
    s.asc = s.raw[12];
    s.ascq = s.raw[13];
    return s;
}

void Host::Setup(const WindowSpec& front, const WindowSpec& back, bool scan_ahead, bool autosize)
{
    // Works on copies so that the ids are 0 and 1 whatever the caller filled in; Start passes the
    // same window twice.
    WindowSpec f = front, b = back;
    f.id = 0;
    b.id = 1;
    Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(f));
    Write(Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, WindowBlock(b));
    Bytes page2(16, 0), page3(16, 0);
    page2[6] = scan_ahead ? 0x40 : 0x00;
    page3[6] = autosize ? 0x20 : 0x00;
    Write(ScanParam(0xE5, 2, 0), page2);
    Write(ScanParam(0xE5, 3, 0), page3);
}

bool Host::Start(const WindowSpec& w, bool duplex, bool scan_ahead, bool autosize)
{
    Setup(w, w, scan_ahead, autosize);
    return Load() == 0 && Scan(duplex) == 0;
}

long Host::Load() { return None(Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}); }

long Host::Scan(bool duplex)
{
    // Byte 4 of the descriptor is the size of the window list, so it must match the bytes sent:
    // two for duplex, one for a single side.
    return duplex ? Write(Cdb6(0x1B, 0, 0, 0, 2), Bytes{0, 1}) : Write(Cdb6(0x1B, 0, 0, 0, 1), Bytes{0});
}

long Host::Discard() { return Write(Cdb6(0xC4, 0, 0, 0, 1), Bytes{0}); }

bool Host::ReadImage(Bytes* image, std::size_t chunk, SenseBlock* err)
{
    image->clear();
    Bytes part;
    for (;;) {
        const long rc = Read(Stream(0x28, 0, 0, uint32_t(chunk)), &part, chunk);
        if (rc == 0) {
            image->insert(image->end(), part.begin(), part.end());
            continue;
        }
        const SenseBlock s = RequestSense();
        if (!s.ili) {
            if (err)
                *err = s;
            return false;
        }
        // The last read comes up short and info says by how much: with a chunk of 1000 and info
        // 300, the first 700 bytes belong to the image and the rest is filler.
        image->insert(image->end(), part.begin(), part.begin() + std::ptrdiff_t(chunk - s.info));
        return true;
    }
}

bool Host::PageInfo(SenseBlock* err, int max_polls)
{
    Bytes d;
    auto fail = [&] {
        if (err)
            *err = RequestSense();
        return false;
    };
    if (Read(Stream(0x28, 0x80, 0, 16), &d, 16) || Read(Stream(0x28, 0x80, 1, 16), &d, 16) ||
        Read(Stream(0x28, 0x9B, 0, 16), &d, 16))
        return fail();
    int polls = 0;
    do {
        if (Read(Stream(0x28, 0xA1, 0, 2), &d, 2))
            return fail();
        // The read itself succeeded, so no sense is fetched and *err stays as it was.
        if (d[0] & 0x80)
            return false;
    } while (!(d[0] & 0x01) && ++polls < max_polls);
    polls = 0;
    do {
        // A negative length means not known yet: FF FF FF FF reads as -1 and is polled again.
        // Running out of polls is not a failure; the code goes on to Discard.
        if (Read(Stream(0x28, 0x80, 4, 16), &d, 16))
            return fail();
    } while (int32_t(Be32Of(&d[12])) < 0 && ++polls < max_polls);
    return Discard() == 0 || fail();
}

std::unique_ptr<scanemu::ScannerCore> CoreFor(const std::vector<std::string>& options)
{
    scanemu::ScenarioBuilder b;
    std::string err;
    if (!b.ApplyArgs(options, &err)) {
        std::fprintf(stderr, "bad scenario: %s\n", err.c_str());
        std::abort();
    }
    return std::make_unique<scanemu::ScannerCore>(b.Build());
}

std::string HexOf(const Bytes& b)
{
    std::string s;
    char t[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Four bytes hold the longest piece: a space, two digits and the terminator.
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

} // namespace emutest
