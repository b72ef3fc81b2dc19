// The scanner's stored settings: windows, the measurement-unit mode page,
// scan parameter pages (new command set), scan mode pages (old command
// set), gamma tables, user and service data, adjust and shading data, the
// error history and firmware identity.  Every SET is kept byte for byte, so
// tests can read back exactly what the scanner was told; every GET answers
// from what is kept (plausible defaults before the first SET).
#pragma once

#include "Outcome.h"
#include "Scenario.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace scanemu {

constexpr std::size_t kWindowSize = 52;
constexpr std::size_t kModePageSize = 12;
constexpr std::size_t kParamPageSize = 16;
constexpr std::size_t kImprinterPageSize = 320;
constexpr std::size_t kInquirySize = 64;
constexpr std::size_t kServiceBlockSize = 128;
constexpr std::size_t kGammaSize = 256;
constexpr std::size_t kShadingSize = 10244;
constexpr std::size_t kAdjustSize = 96;
constexpr std::size_t kErrorHistorySize = 192;
constexpr std::size_t kFirmwareBlockSize = 24;

// The fields of a window block.
struct WindowView {
    int id = 0;
    int xdpi = 0, ydpi = 0;
    long xoffset = 0, yoffset = 0, width = 0, length = 0; // window units
    int brightness = 0, threshold = 0, contrast = 0;
    int composition = 0; // 0 bi-level, 1 dithered, 2 gray, 5 colour
    int bpp = 0;
    int compression = 0; // 0 none, 0x80 JPEG
    int quality = 0;
    int rotation = 0;
    bool high_speed = false, through_grc = false;
    int ae_mode = 0;

    static WindowView Decode(const uint8_t* block);
    int Samples() const { return composition == 5 ? 3 : 1; }
    bool Jpeg8() const { return bpp == 8 && compression == 0x80; }
};

class ScannerSettings {
public:
    explicit ScannerSettings(const Scenario& s);

    // Command handlers.  `in` holds `alloc` bytes; `out` the data sent.
    Outcome Inquiry(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome ModeSense(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome ModeSelect(const uint8_t* out, std::size_t len);
    Outcome SetWindow(const uint8_t* out, std::size_t len);
    Outcome GetWindow(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome GetScanParameter(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome SetScanParameter(const uint8_t* cdb, const uint8_t* out, std::size_t len);
    Outcome GetScanMode(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome DefineScanMode(const uint8_t* out, std::size_t len);
    Outcome ReadGamma(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome SendGamma(const uint8_t* cdb, const uint8_t* out, std::size_t len);
    Outcome ReadService(uint8_t* in, std::size_t alloc) const;
    Outcome SendService(const uint8_t* out, std::size_t len);
    Outcome ReadUserData(uint8_t* in, std::size_t alloc) const;
    Outcome SendUserData(const uint8_t* out, std::size_t len);
    Outcome ReadShading(uint8_t* in, std::size_t alloc) const;
    Outcome SendShading(const uint8_t* out, std::size_t len);
    Outcome GetAdjust(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome SetAdjust(const uint8_t* cdb, const uint8_t* out, std::size_t len);
    Outcome ReadErrorHistory(uint8_t* in, std::size_t alloc) const;
    Outcome WriteErrorHistory(const uint8_t* out, std::size_t len);
    Outcome Firmware(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const;
    Outcome Buffer(const uint8_t* out, std::size_t len);

    // A sheet was fed: the total page counter counts it.
    void CountPage() { ++total_counter_; }

    // What the scanner was told.
    const std::array<uint8_t, kWindowSize>& Window(int id) const { return windows_[id ? 1 : 0]; }
    // A scan parameter page (per-side pages 4, 6, 0x11, 0xFF by identification);
    // empty when unknown.
    std::vector<uint8_t> ScanParameter(int page, int id = 0) const;
    std::vector<uint8_t> ScanMode(int page) const;
    std::vector<uint8_t> Gamma(bool back, int colour) const;
    const std::vector<uint8_t>& UserData() const { return user_data_; }
    const std::vector<uint8_t>& LastBuffer() const { return buffer_; }
    int Mud() const;
    long TotalCounter() const { return total_counter_; }
    long Part1Counter() const { return part1_counter_; }

    // The settings that steer the sheet flow, from whichever command set is
    // in force.
    bool ScanAhead() const;
    bool Platen() const;
    bool AutoSize() const;
    bool Deskew() const;

private:
    static bool PerSidePage(int page) { return page == 4 || page == 6 || page == 0x11 || page == 0xFF; }
    static int ScanModeLength(int page);

    const Scenario& sc_;
    std::array<std::array<uint8_t, kWindowSize>, 2> windows_{};
    std::array<uint8_t, kModePageSize> mode_{};
    std::map<std::pair<int, int>, std::vector<uint8_t>> params_;
    std::map<int, std::vector<uint8_t>> scan_modes_;
    std::map<std::pair<int, int>, std::vector<uint8_t>> gammas_;
    std::map<int, std::vector<uint8_t>> adjust_;
    std::vector<uint8_t> user_data_;
    std::vector<uint8_t> shading_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> error_history_;
    long total_counter_;
    long part1_counter_;
};

} // namespace scanemu
