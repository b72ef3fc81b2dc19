// A small host for the emulator's own tests and benchmark: it builds command
// descriptors by hand (byte layouts as the scanner documents them) and
// sends them through an IQorSti.
#pragma once

#include "EmulatorSti.h"
#include "IQorSti.h"
#include "ScannerCore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emutest {

using Bytes = std::vector<uint8_t>;

struct SenseBlock {
    uint8_t key = 0, asc = 0, ascq = 0;
    bool ili = false;
    uint32_t info = 0;
    Bytes raw;
};

// 6- and 10-byte descriptors.
Bytes Cdb6(uint8_t op, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0);
// READ (0x28) or SEND (0x2A): type in byte 2, qualifier in 4-5, length in 6-8.
Bytes Stream(uint8_t op, uint8_t type, uint16_t qualifier, uint32_t length);
// GET (0xE4) or SET (0xE5) SCAN PARAMETER of a 16-byte page.
Bytes ScanParam(uint8_t op, uint8_t page, uint16_t id);

// A 52-byte window block.
struct WindowSpec {
    uint8_t id = 0;
    uint16_t xdpi = 100, ydpi = 100;
    uint32_t x = 0, y = 0, width = 2400, length = 3600; // 1/1200 inch
    uint8_t composition = 5, bpp = 8, compression = 0x80, quality = 90;
};
Bytes WindowBlock(const WindowSpec& w);

class Host {
public:
    explicit Host(IQorSti& sti) : sti_(sti) {}

    long None(const Bytes& cdb);
    long Write(const Bytes& cdb, const Bytes& data);
    long Read(const Bytes& cdb, Bytes* data, std::size_t len);
    SenseBlock RequestSense();

    // Settings for a scan: both windows, scan-ahead (page 2 batch bit) and
    // automatic size (page 3).
    void Setup(const WindowSpec& front, const WindowSpec& back, bool scan_ahead, bool autosize = false);
    // Setup with the same window for both sides, then load and SCAN; true
    // when both succeed.
    bool Start(const WindowSpec& w, bool duplex = false, bool scan_ahead = true, bool autosize = false);
    long Load();            // OBJECT POSITION 1
    long Scan(bool duplex); // SCAN with window list 0 or 0 1
    long Discard();
    // Reads one image in READs of `chunk` bytes up to the end-of-image
    // sense; false when a READ fails otherwise (sense in *err).
    bool ReadImage(Bytes* image, std::size_t chunk, SenseBlock* err = nullptr);
    // The page information after an image, in the order the driver reads
    // it: image area, margins, edge information, eject (polled), paper
    // length (polled), then DISCARD.  False on a failure (sense in *err).
    bool PageInfo(SenseBlock* err = nullptr, int max_polls = 1000);

private:
    IQorSti& sti_;
};

std::string HexOf(const Bytes& b);

// A core built from scenario options (the test fails on a bad option).
std::unique_ptr<scanemu::ScannerCore> CoreFor(const std::vector<std::string>& options);

// A core with its in-process face and a host on it.
struct Rig {
    explicit Rig(const std::vector<std::string>& options) : core(CoreFor(options)), sti(*core), host(sti) {}
    std::unique_ptr<scanemu::ScannerCore> core;
    scanemu::EmulatorSti sti;
    Host host;
};

} // namespace emutest
