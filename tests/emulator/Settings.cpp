/*
 * Keeps what the host has set and answers the matching reads from it. The constructor fills each
 * store from the scenario, so reads have an answer before the first SET. The setters check length
 * and page or window number before they change anything, and a refused command leaves the old data
 * in place. ScanAhead, Platen, AutoSize and Deskew pick single bits out of the stored pages, and
 * these steer the paper handling. The command set of the scenario decides whether they look at the
 * scan parameter pages or the scan mode pages.
 */
#include "Settings.h"

#include "Bytes.h"

#include <algorithm>

namespace scanemu {

namespace {

// The scan mode pages that exist. The map never gains a key after construction, so any other page
// number is refused by GetScanMode and DefineScanMode.
const int kScanModePages[] = {0x30, 0x32, 0x36, 0x37, 0x11, 0x3A, 0x10};
const int kParamPages[] = {0, 1, 2, 3, 7};
// Pages kept once per side. The list must agree with PerSidePage, which decides whether a lookup
// uses the side or 0 as the second half of the key.
const int kSidePages[] = {4, 6, 0x11, 0xFF};

// Converts millimetres to window units, mud of them to the inch, and cuts off the fraction: 210 mm
// at 1200 is 9921, 297 mm is 14031.
long MmToUnits(double mm, int mud) { return long(mm / 25.4 * mud); }

} // namespace

// Reads fixed offsets up to byte 50, so the caller must pass a whole window block. No value is
// checked here; a resolution of 0 comes through as it is.
WindowView WindowView::Decode(const uint8_t* b)
{
    WindowView w;
    w.id = b[8];
    w.xdpi = int(Get16(b + 10));
    w.ydpi = int(Get16(b + 12));
    w.xoffset = long(Get32(b + 14));
    w.yoffset = long(Get32(b + 18));
    w.width = long(Get32(b + 22));
    w.length = long(Get32(b + 26));
    w.brightness = b[30];
    w.threshold = b[31];
    w.contrast = b[32];
    w.composition = b[33];
    w.bpp = b[34];
    w.compression = b[40];
    w.quality = b[41];
    w.rotation = int(Get16(b + 48));
    w.high_speed = (b[50] & 0x80) != 0;
    w.through_grc = (b[50] & 0x04) != 0;
    w.ae_mode = b[50] & 0x03;
    return w;
}

// Keeps a reference to the scenario, which must outlive this object, but copies the two counters
// because they change while the scanner runs.
ScannerSettings::ScannerSettings(const Scenario& s)
    : sc_(s), total_counter_(s.total_counter), part1_counter_(s.part1_counter)
{
    // A unit of 0 would make the default windows empty, so they are sized at 1200. The mode page
    // below still stores the raw 0, which the host then reads.
    const int mud = s.mud ? s.mud : 1200;
    for (int id = 0; id < 2; ++id) {
        uint8_t* w = windows_[id].data();
        // The length field counts the bytes after the first 8: 52 - 8 = 44.
        Put16(w + 6, kWindowSize - 8);
        w[8] = uint8_t(id);
        Put16(w + 10, 300);
        Put16(w + 12, 300);
        Put32(w + 22, uint32_t(MmToUnits(210, mud)));
        Put32(w + 26, uint32_t(MmToUnits(297, mud)));
        w[30] = w[31] = w[32] = 128;
        w[33] = 5;
        w[34] = 8;
        w[40] = 0x80;
        w[41] = 75;
    }
    // The length byte does not count itself, hence 11 for a page of 12.
    mode_[0] = kModePageSize - 1;
    mode_[4] = 0x03;
    mode_[5] = 0x06;
    Put16(&mode_[8], uint32_t(s.mud));

    const bool flatbed = s.config == DeviceConfig::Flatbed;
    for (int page : kParamPages)
        params_[{page, 0}] = std::vector<uint8_t>(kParamPageSize, 0);
    for (int page : kSidePages)
        for (int id = 0; id < 2; ++id)
            params_[{page, id}] = std::vector<uint8_t>(kParamPageSize, 0);
    // Must follow the loop above, which creates page 2. ScanAhead and Platen read the same two
    // bits back from byte 6.
    params_[{2, 0}][6] = uint8_t(0x40 | (flatbed ? 0x10 : 0)); // batch (scan-ahead), platen
    params_[{0x35, 0}] = std::vector<uint8_t>(kImprinterPageSize, 0);
    for (int page : kScanModePages) {
        std::vector<uint8_t> p(std::size_t(ScanModeLength(page)), 0);
        p[4] = uint8_t(page);
        p[5] = uint8_t(p.size());
        scan_modes_[page] = p;
    }
    // The old command set's counterpart of parameter page 2: the same two bits, here in byte 10 of
    // page 0x32.
    scan_modes_[0x32][10] = uint8_t(0x40 | (flatbed ? 0x10 : 0));

    user_data_.assign(kServiceBlockSize, 0);
    Put32(&user_data_[16], 355600);
    Put16(&user_data_[44], 32768);
    shading_.assign(kShadingSize, 0);

    error_history_.assign(kErrorHistorySize, 0);
    // 16 records of 12 bytes fill the 192-byte block, so further codes in the scenario are
    // dropped.
    for (std::size_t i = 0; i < s.error_history.size() && i < 16; ++i) {
        uint8_t* r = &error_history_[i * 12];
        Put16(r, 2020);
        r[2] = 1;
        r[3] = uint8_t(2 + i);
        r[4] = 3;
        r[5] = 4;
        r[6] = 5;
        PutText(r + 8, 4, s.error_history[i], 0);
    }
}

int ScannerSettings::ScanModeLength(int page) { return (page == 0x3A || page == 0x10 || page == 0x11) ? 24 : 20; }

// The unit the host last set, with 0 read as 1200, so callers can divide or scale by it.
int ScannerSettings::Mud() const
{
    const int m = int(Get16(&mode_[8]));
    return m ? m : 1200;
}

// The at() calls here and in the next three methods cannot throw: the constructor creates these
// pages and nothing erases them. The setters accept only the exact page length, so the byte
// indexes stay in range too.
bool ScannerSettings::ScanAhead() const
{
    if (sc_.CommandSet())
        return (params_.at({2, 0})[6] & 0x40) != 0;
    return (scan_modes_.at(0x32)[10] & 0x40) != 0;
}

bool ScannerSettings::Platen() const
{
    // A unit without a feeder stays on the glass even if the host clears the platen bit.
    if (sc_.config == DeviceConfig::Flatbed)
        return true;
    if (sc_.CommandSet())
        return (params_.at({2, 0})[6] & 0x10) != 0;
    return (scan_modes_.at(0x32)[10] & 0x10) != 0;
}

bool ScannerSettings::AutoSize() const
{
    // Either of the two bits is enough here, while the old command set has a single bit.
    if (sc_.CommandSet())
        return (params_.at({3, 0})[6] & 0x30) != 0;
    return (scan_modes_.at(0x32)[10] & 0x20) != 0;
}

bool ScannerSettings::Deskew() const
{
    if (sc_.CommandSet())
        return (params_.at({3, 0})[6] & 0x08) != 0;
    return (scan_modes_.at(0x30)[7] & 0x20) != 0;
}

// Builds one of two 64-byte answers: the standard one when the EVPD bit is clear, or page 0xF0
// when it is set. Any other page code is refused.
Outcome ScannerSettings::Inquiry(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    const bool evpd = cdb[1] & 0x01;
    std::array<uint8_t, kInquirySize> b{};
    b[0] = 0x06; // scanner device
    if (!evpd) {
        if (cdb[2] != 0)
            return Outcome::Fail(sense::kInvalidCdbField);
        b[2] = 0x02;
        b[3] = 0x02;
        // Counts the bytes after this one, 64 - 5 = 59. In the other answer the length sits in
        // byte 3, so it is 64 - 4 = 60.
        b[4] = kInquirySize - 5;
        PutText(&b[8], 8, sc_.vendor);
        PutText(&b[16], 16, sc_.Product());
        PutText(&b[32], 4, sc_.revision);
    } else {
        if (cdb[2] != 0xF0)
            return Outcome::Fail(sense::kInvalidCdbField);
        b[1] = 0xF0;
        b[3] = kInquirySize - 4;
        Put16(&b[5], uint32_t(sc_.basic_xdpi));
        Put16(&b[7], uint32_t(sc_.basic_ydpi));
        Put32(&b[20], uint32_t(sc_.max_width));
        Put32(&b[24], uint32_t(sc_.max_length));
        if (sc_.config != DeviceConfig::Feeder)
            b[31] |= 0x80;
        Put32(&b[48], uint32_t(sc_.max_width));
    }
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome ScannerSettings::ModeSense(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    // Only the low six bits hold the page code, so the two bits above them may be set without a
    // refusal.
    if ((cdb[2] & 0x3F) != 0x03)
        return Outcome::Fail(sense::kInvalidCdbField);
    return DeliverBlock(mode_.data(), mode_.size(), in, alloc);
}

Outcome ScannerSettings::ModeSelect(const uint8_t* out, std::size_t len)
{
    // The length is tested first, so out[4] is read only from a full page.
    if (len != kModePageSize || (out[4] & 0x3F) != 0x03)
        return Outcome::Fail(sense::Make(5, 0x26, 0));
    std::copy(out, out + kModePageSize, mode_.begin());
    // The host's own length byte is replaced, so ModeSense reports 11 whatever was sent.
    mode_[0] = kModePageSize - 1;
    return Outcome::Good();
}

Outcome ScannerSettings::SetWindow(const uint8_t* out, std::size_t len)
{
    if (len != kWindowSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    // The window number indexes an array of two, so it is checked before the copy.
    if (out[8] > 1)
        return Outcome::Fail(sense::Make(5, 0x26, 0));
    std::copy(out, out + kWindowSize, windows_[out[8]].begin());
    return Outcome::Good();
}

Outcome ScannerSettings::GetWindow(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    if (cdb[5] > 1)
        return Outcome::Fail(sense::kInvalidCdbField);
    return DeliverBlock(windows_[cdb[5]].data(), kWindowSize, in, alloc);
}

// For the emulator's own use: returns a copy, and an empty vector where GetScanParameter would
// answer with a sense. For pages that are not per side the id is ignored.
std::vector<uint8_t> ScannerSettings::ScanParameter(int page, int id) const
{
    const auto it = params_.find({page, PerSidePage(page) ? id : 0});
    return it == params_.end() ? std::vector<uint8_t>() : it->second;
}

Outcome ScannerSettings::GetScanParameter(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    const int page = cdb[2];
    const int id = int(Get16(cdb + 4));
    if (PerSidePage(page) && id > 1)
        return Outcome::Fail(sense::kInvalidCdbField);
    const auto it = params_.find({page, PerSidePage(page) ? id : 0});
    if (it == params_.end())
        return Outcome::Fail(sense::kInvalidCdbField);
    return DeliverBlock(it->second.data(), it->second.size(), in, alloc);
}

Outcome ScannerSettings::SetScanParameter(const uint8_t* cdb, const uint8_t* out, std::size_t len)
{
    const int page = cdb[2];
    const int id = int(Get16(cdb + 4));
    const auto it = params_.find({page, PerSidePage(page) ? id : 0});
    if (it == params_.end() || (PerSidePage(page) && id > 1))
        return Outcome::Fail(sense::kInvalidCdbField);
    // A page keeps the size the constructor gave it: 16 bytes, or 320 for page 0x35.
    if (len != it->second.size())
        return Outcome::Fail(sense::kInvalidCdbField);
    it->second.assign(out, out + len);
    return Outcome::Good();
}

std::vector<uint8_t> ScannerSettings::ScanMode(int page) const
{
    const auto it = scan_modes_.find(page);
    return it == scan_modes_.end() ? std::vector<uint8_t>() : it->second;
}

Outcome ScannerSettings::GetScanMode(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    const auto it = scan_modes_.find(cdb[2] & 0x3F);
    if (it == scan_modes_.end())
        return Outcome::Fail(sense::kInvalidCdbField);
    return DeliverBlock(it->second.data(), it->second.size(), in, alloc);
}

Outcome ScannerSettings::DefineScanMode(const uint8_t* out, std::size_t len)
{
    // Bytes 4 and 5, page and length, must be there before the page can be looked up.
    if (len < 6)
        return Outcome::Fail(sense::kInvalidCdbField);
    const auto it = scan_modes_.find(out[4] & 0x3F);
    if (it == scan_modes_.end())
        return Outcome::Fail(sense::Make(5, 0x26, 0));
    if (len != it->second.size())
        return Outcome::Fail(sense::kInvalidCdbField);
    it->second.assign(out, out + len);
    return Outcome::Good();
}

std::vector<uint8_t> ScannerSettings::Gamma(bool back, int colour) const
{
    const auto it = gammas_.find({back ? 1 : 0, colour});
    return it == gammas_.end() ? std::vector<uint8_t>() : it->second;
}

// Byte 4 of the CDB carries the side in bit 0x40 and the colour in the low six bits, so 0x42 is
// colour 2 of the back. SendGamma builds its key the same way.
Outcome ScannerSettings::ReadGamma(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    const auto it = gammas_.find({(cdb[4] & 0x40) ? 1 : 0, cdb[4] & 0x3F});
    if (it != gammas_.end())
        return DeliverBlock(it->second.data(), it->second.size(), in, alloc);
    // No table was sent for this key, so the answer is the identity ramp, 0 to 255. Gamma()
    // returns an empty vector in that case, which lets a caller tell the default from a table the
    // host sent.
    std::array<uint8_t, kGammaSize> ramp;
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    return DeliverBlock(ramp.data(), ramp.size(), in, alloc);
}

Outcome ScannerSettings::SendGamma(const uint8_t* cdb, const uint8_t* out, std::size_t len)
{
    if (len != kGammaSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    gammas_[{(cdb[4] & 0x40) ? 1 : 0, cdb[4] & 0x3F}] = std::vector<uint8_t>(out, out + len);
    return Outcome::Good();
}

// The block is built anew each time from the live counters and the scenario's serial; all other
// bytes are 0.
Outcome ScannerSettings::ReadService(uint8_t* in, std::size_t alloc) const
{
    std::array<uint8_t, kServiceBlockSize> b{};
    Put32(&b[4], uint32_t(total_counter_));
    Put32(&b[68], uint32_t(part1_counter_));
    PutText(&b[108], 16, sc_.serial, 0);
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome ScannerSettings::SendService(const uint8_t* out, std::size_t len)
{
    if (len != kServiceBlockSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    // Only the two counters are taken from the block. A changed serial or any other byte is not
    // kept, so ReadService will not return it.
    total_counter_ = long(Get32(out + 4));
    part1_counter_ = long(Get32(out + 68));
    return Outcome::Good();
}

Outcome ScannerSettings::ReadUserData(uint8_t* in, std::size_t alloc) const
{
    return DeliverBlock(user_data_.data(), user_data_.size(), in, alloc);
}

Outcome ScannerSettings::SendUserData(const uint8_t* out, std::size_t len)
{
    if (len != kServiceBlockSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    user_data_.assign(out, out + len);
    return Outcome::Good();
}

Outcome ScannerSettings::ReadShading(uint8_t* in, std::size_t alloc) const
{
    return DeliverBlock(shading_.data(), shading_.size(), in, alloc);
}

Outcome ScannerSettings::SendShading(const uint8_t* out, std::size_t len)
{
    if (len > kShadingSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    // A block shorter than the store replaces its start and leaves the rest as it was, unlike
    // WriteErrorHistory, which clears the store first.
    std::copy(out, out + len, shading_.begin());
    return Outcome::Good();
}

Outcome ScannerSettings::GetAdjust(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    const auto it = adjust_.find(int(Get16(cdb + 4)));
    // An identification that was never set is no error: it answers with a block of no bytes.
    if (it == adjust_.end())
        return DeliverBlock(nullptr, 0, in, alloc);
    return DeliverBlock(it->second.data(), it->second.size(), in, alloc);
}

Outcome ScannerSettings::SetAdjust(const uint8_t* cdb, const uint8_t* out, std::size_t len)
{
    if (len > kAdjustSize)
        return Outcome::Fail(sense::kInvalidCdbField);
    // The entry takes the length sent, up to 96 bytes, and a later SET for the same identification
    // replaces it whole.
    adjust_[int(Get16(cdb + 4))] = std::vector<uint8_t>(out, out + len);
    return Outcome::Good();
}

Outcome ScannerSettings::ReadErrorHistory(uint8_t* in, std::size_t alloc) const
{
    return DeliverBlock(error_history_.data(), error_history_.size(), in, alloc);
}

Outcome ScannerSettings::WriteErrorHistory(const uint8_t* out, std::size_t len)
{
    if (len > kErrorHistorySize)
        return Outcome::Fail(sense::kInvalidCdbField);
    std::fill(error_history_.begin(), error_history_.end(), 0);
    std::copy(out, out + len, error_history_.begin());
    return Outcome::Good();
}

Outcome ScannerSettings::Firmware(const uint8_t* cdb, uint8_t* in, std::size_t alloc) const
{
    // The 24-bit field chooses the block: 0 is the main firmware, 1 the sub firmware.
    const uint32_t selector = Get24(cdb + 3);
    if (cdb[2] != 0xCF || selector > 1)
        return Outcome::Fail(sense::kInvalidCdbField);
    std::array<uint8_t, kFirmwareBlockSize> b{};
    PutText(&b[0], 16, selector ? "VELAN SUB FW" : "VELAN MAIN FW");
    PutText(&b[16], 8, selector ? sc_.subfirmware : sc_.firmware);
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

// Takes any length; only the last buffer sent is kept, for LastBuffer().
Outcome ScannerSettings::Buffer(const uint8_t* out, std::size_t len)
{
    buffer_.assign(out, out + len);
    return Outcome::Good();
}

} // namespace scanemu
