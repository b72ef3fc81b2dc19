/*
 * Moves the scenario's sheets from the hopper through the transport and answers the host's scan,
 * image and paper commands about them. Load or Scan feeds a sheet, MakeImages lays out its sides,
 * ReadImage streams the image at the head of the transport, and Discard drops that image and lets
 * scan-ahead feed more. The other reads speak either about the head image or about the last image
 * whose end was reported. Sheets are numbered from 1; 0 stands for the document on the glass, and
 * negative numbers for reference scans. A fault or a refused sheet clears the transport, gives the
 * other sheets back to the hopper and ends the batch.
 */
#include "SheetFlow.h"

#include "Bytes.h"
#include "SheetGeometry.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace scanemu {

namespace {

bool ReferenceScanId(int id) { return id == 0xFD || id == 0xFE || id == 0xF3 || id == 0xFF; }

} // namespace

SheetFlow::SheetFlow(const Scenario& s, ScannerSettings& settings, std::vector<std::string>& anomalies)
    : sc_(s), settings_(settings), anomalies_(anomalies), cache_(s)
{
    Reload();
}

// Refills the hopper with every sheet and arms all faults again. The counters run on across a
// reload.
void SheetFlow::Reload()
{
    hopper_.clear();
    for (std::size_t i = 0; i < sc_.sheets.size(); ++i)
        hopper_.push_back(int(i + 1));
    transport_.clear();
    // One entry more than there are sheets, because sheet numbers start at 1 and index the vector
    // directly.
    fired_.assign(sc_.sheets.size() + 1, false);
    double_feed_told_ = false;
    EndBatch();
}

// The hopper must not be empty; Load, TopUp and Convey each check that first. A sheet that went
// back to the hopper is counted again when it is fed again.
int SheetFlow::Pull()
{
    const int s = hopper_.front();
    hopper_.pop_front();
    ++counters_.sheets_fed;
    ++batch_fed_;
    settings_.CountPage();
    return s;
}

// Takes the next sheet from the hopper into the transport.
Outcome SheetFlow::Load()
{
    if (hopper_.empty())
        return Outcome::Fail(sense::kNoPaper);
    FedSheet f;
    f.sheet = Pull();
    // The sheet is not in the transport yet, so a fault or a refusal here simply drops it: it is
    // gone from the hopper and is not put back.
    if (FaultDue(f.sheet, FaultTrigger::Load))
        return FireFault(f.sheet);
    const Outcome small = RefuseSmall(f.sheet);
    if (!small.good)
        return small;
    transport_.push_back(std::move(f));
    // A new sheet ends the repeated double-feed answer that ReadEject gives about the previous
    // one.
    double_feed_told_ = false;
    return Outcome::Good();
}

// Resets the batch state only. Sheets still in the transport stay there, so a caller that wants
// them gone clears them first.
void SheetFlow::EndBatch()
{
    batch_active_ = false;
    stopped_ = false;
    batch_fed_ = 0;
}

bool SheetFlow::FaultDue(int sheet, FaultTrigger at) const
{
    // The glass and reference scans have no fault entry, and a fault that has fired once does not
    // fire again until Reload.
    if (sheet < 1 || fired_[std::size_t(sheet)])
        return false;
    const SheetFault& f = sc_.sheets[std::size_t(sheet - 1)].fault;
    // DoubleFeedEject is not a failing command: ReadEject reports it as a bit in its answer.
    if (f.kind == FaultKind::None || f.kind == FaultKind::DoubleFeedEject)
        return false;
    // A sheet that was fed or started without its own load or SCAN fails at
    // its first image READ instead.
    return f.trigger == at ||
           (at == FaultTrigger::ImageRead && (f.trigger == FaultTrigger::Load || f.trigger == FaultTrigger::Scan));
}

// The faulty sheet counts as fed and is not delivered; sheets fed after it go
// back to the hopper, so the next batch goes on with the following sheet.
Outcome SheetFlow::FireFault(int sheet, bool with_sense)
{
    // Clears the transport by way of ReturnToHopper, so references to a fed sheet or its images
    // are dead once this returns. Without with_sense the caller reports the fault in its own
    // reply.
    fired_[std::size_t(sheet)] = true;
    ++counters_.sheets_faulted;
    ReturnToHopper(sheet);
    EndBatch();
    return with_sense ? Outcome::Fail(FaultSense(sc_.sheets[std::size_t(sheet - 1)].fault.kind)) : Outcome::Good();
}

// A sheet the feeder does not take at the current window's resolution: it
// jams, is not delivered, and the sheets fed after it go back to the hopper.
Outcome SheetFlow::RefuseSmall(int sheet)
{
    if (sheet < 1)
        return Outcome::Good();
    const WindowView w = WindowView::Decode(settings_.Window(0).data());
    const std::string why = SheetTooSmall(sc_.sheets[std::size_t(sheet - 1)], w.xdpi, w.ydpi);
    if (why.empty())
        return Outcome::Good();
    std::fprintf(stderr, "scanner_emulator: %s\n", why.c_str());
    ++counters_.sheets_faulted;
    ReturnToHopper(sheet);
    EndBatch();
    return Outcome::Fail(sense::kJam);
}

void SheetFlow::ReturnToHopper(int except_sheet)
{
    // Going from the back keeps the paper order: with 2, 3, 4 in the transport, 5 in the hopper
    // and 2 excepted, 4 and then 3 go in front, which leaves 3, 4, 5. The glass and reference
    // scans are no paper and are dropped.
    for (auto it = transport_.rbegin(); it != transport_.rend(); ++it)
        if (it->sheet != except_sheet && it->sheet > 0)
            hopper_.push_front(it->sheet);
    transport_.clear();
}

// Gets one side from the cache and notes any error text as an anomaly. Damage is applied after the
// cache and only to JPEG sides; the first matching entry wins.
std::shared_ptr<const SideImage> SheetFlow::Side(int sheet, int side, const SideLayout& l)
{
    std::string err;
    auto img = cache_.Get(sheet, side, l, &err);
    if (!err.empty())
        anomalies_.push_back("sheet " + std::to_string(sheet) + ": " + err);
    for (const SideDamage& d : sc_.damages)
        if (img && l.jpeg && d.sheet == sheet && d.side == side)
            return Damaged(*img, d.kind);
    return img;
}

// Lays out the sheet's sides and queues one pending image for each, in the order of the SCAN list.
// Nothing is rendered yet: ReadImage or ReadEdge does that through Side. The layout uses the
// windows copied at SCAN, so a later SetWindow does not change a sheet already laid out.
bool SheetFlow::MakeImages(FedSheet& f)
{
    const SheetSpec& spec = cache_.Spec(f.sheet);
    // The glass and reference scans give one image however many windows were listed.
    const std::size_t sides = f.sheet == 0 || f.sheet < 0 ? 1 : list_.size();
    for (std::size_t i = 0; i < sides; ++i) {
        const int side = f.sheet < 0 ? 0 : list_[i];
        const SideLayout l = SideLayout::Make(windows_[side], mud_, Work(f.sheet), spec, sc_.line_width_offset);
        // Refuses a window without resolution or with a side too big to hold before anything is
        // stored for that side; Scan turns this into a sense.
        if (l.window.xdpi <= 0 || l.window.ydpi <= 0 || l.width_px < 0 || l.RawBytes() > kMaxSideBytes)
            return false;
        f.layouts[side] = l;
        f.has_side[side] = true;
        PendingImage img;
        img.side = side;
        img.eject_polls = sc_.eject_polls;
        img.length_polls = sc_.length_polls;
        f.images.push_back(img);
    }
    f.scanned = true;
    return true;
}

// Feeds until the head sheet and sc_.ahead more are in the transport, 3 sheets for an ahead of 2.
// Load faults and the size check are not tried here; they come up when the sheet's first image is
// read, as on a scanner that runs ahead of its host.
void SheetFlow::TopUp()
{
    if (!batch_active_ || stopped_ || !scan_ahead_ || platen_)
        return;
    while (transport_.size() < std::size_t(1 + sc_.ahead) && !hopper_.empty()) {
        FedSheet f;
        f.sheet = Pull();
        MakeImages(f);
        transport_.push_back(std::move(f));
    }
}

// The image the host is working on, or null if the front sheet was not scanned or nothing is
// there. The pointer dies when its image or sheet leaves the transport.
SheetFlow::PendingImage* SheetFlow::Head()
{
    if (transport_.empty() || !transport_.front().scanned || transport_.front().images.empty())
        return nullptr;
    return &transport_.front().images.front();
}

// Decides what a READ without a pending image means. In a scan-ahead batch whose transport has run
// empty it tries to feed, and if that brings nothing, or the batch was stopped, the batch ends
// with "no paper". In any other state the host has read out of turn. After a good outcome the
// caller must call Head() again.
Outcome SheetFlow::NothingPending()
{
    if (batch_active_ && scan_ahead_ && !platen_ && transport_.empty()) {
        TopUp();
        if (Head())
            return Outcome::Good();
        EndBatch();
        return Outcome::Fail(sense::kNoPaper);
    }
    return Outcome::Fail(sense::kSequenceError);
}

Outcome SheetFlow::ObjectPosition(const uint8_t* cdb)
{
    switch (cdb[1] & 0x07) {
    case 0: // abort: the scanner ejects what is left
        for (const FedSheet& f : transport_)
            if (f.sheet > 0)
                ++counters_.sheets_ejected;
        transport_.clear();
        EndBatch();
        return Outcome::Good();
    case 1: // load a sheet
        if (sc_.config == DeviceConfig::Flatbed)
            return Outcome::Fail(sense::kNoPaper);
        // A second load while a sheet is waiting succeeds without feeding another.
        return transport_.empty() ? Load() : Outcome::Good();
    case 4: // reject the loaded sheet
        // Once the first image READ has started the sheet it is no longer rejected, yet the
        // command still succeeds.
        if (!transport_.empty() && !transport_.front().started) {
            if (transport_.front().sheet > 0)
                ++counters_.sheets_ejected;
            transport_.pop_front();
        }
        return Outcome::Good();
    default: return Outcome::Fail(sense::kInvalidCdbField);
    }
}

// Starts a scan for the listed windows. The list is checked before any state changes; then the
// settings are copied, so the whole batch runs on what was set at this moment. Without scan-ahead,
// each SCAN brings one sheet.
Outcome SheetFlow::Scan(const uint8_t* list, std::size_t n)
{
    const Sense bad_list = sense::Make(5, 0x26, 0);
    if (n < 1 || n > 2)
        return Outcome::Fail(sense::kInvalidCdbField);
    const bool reference = ReferenceScanId(list[0]);
    if (!reference)
        for (std::size_t i = 0; i < n; ++i)
            if (list[i] > 1 || (i && list[i] == list[0]))
                return Outcome::Fail(bad_list);
    list_.assign(list, list + n);
    windows_[0] = WindowView::Decode(settings_.Window(0).data());
    windows_[1] = WindowView::Decode(settings_.Window(1).data());
    mud_ = settings_.Mud();
    autosize_ = settings_.AutoSize();
    deskew_ = settings_.Deskew();
    platen_ = settings_.Platen();
    scan_ahead_ = settings_.ScanAhead();

    if (reference || platen_) {
        // A reference scan, or the document on the glass: one image, no paper moves.
        FedSheet f;
        // These numbers keep the scan out of the paper paths: everything that indexes sc_.sheets
        // or counts paper tests for a sheet above 0.
        f.sheet = reference ? (list[0] == 0xFF ? -2 : -1) : 0;
        if (reference)
            list_.assign(1, 0);
        if (!MakeImages(f))
            return Outcome::Fail(bad_list);
        // Marked as started so that ReadImage skips the fault and size checks and does not count a
        // sheet.
        f.started = true;
        transport_.push_back(std::move(f));
        batch_active_ = true;
        // Set even for a reference scan on a feeder unit, so that neither TopUp nor NothingPending
        // feeds paper behind it.
        scan_ahead_ = false;
        platen_ = true;
        return Outcome::Good();
    }

    if (!batch_active_) {
        batch_active_ = true;
        stopped_ = false;
    }
    // A sheet brought in earlier by ObjectPosition is scanned first; only without one does SCAN
    // load a sheet itself.
    auto it = std::find_if(transport_.begin(), transport_.end(), [](const FedSheet& f) { return !f.scanned; });
    if (it == transport_.end()) {
        const Outcome loaded = Load();
        if (!loaded.good) {
            EndBatch();
            return loaded;
        }
        // Load has just appended the sheet, so it is the last one.
        it = transport_.end() - 1;
    }
    if (FaultDue(it->sheet, FaultTrigger::Scan))
        return FireFault(it->sheet);
    if (!MakeImages(*it))
        return Outcome::Fail(bad_list);
    for (FedSheet& f : transport_)
        if (!f.scanned)
            MakeImages(f);
    TopUp();
    return Outcome::Good();
}

// Hands out the head image in pieces of the host's size. With a stream of 1000 bytes and READs of
// 400, two succeed in full and the third delivers 200 with a residue of 200. With a stream of 800
// the third delivers nothing and reports a residue of 400, since a full READ never tells the end.
Outcome SheetFlow::ReadImage(uint8_t* in, std::size_t alloc)
{
    PendingImage* img = Head();
    if (!img) {
        const Outcome o = NothingPending();
        if (!o.good)
            return o;
        img = Head();
    }
    FedSheet& f = transport_.front();
    // The first image READ of a sheet is the last point at which a fault can stop it, and the only
    // such check for sheets fed by TopUp. Both failures clear the transport, so f and img must not
    // be used after them.
    if (!f.started) {
        if (FaultDue(f.sheet, FaultTrigger::ImageRead))
            return FireFault(f.sheet);
        const Outcome small = RefuseSmall(f.sheet);
        if (!small.good)
            return small;
        f.started = true;
        ++counters_.sheets_started;
    }
    // Rendered on first use and then kept, so all READs of this image see the same stream.
    if (!img->image)
        img->image = Side(f.sheet, img->side, f.layouts[img->side]);
    const std::vector<uint8_t>& data = *img->image->stream;
    const std::size_t n = std::min(alloc, data.size() - img->offset);
    if (n)
        std::copy(data.begin() + std::ptrdiff_t(img->offset), data.begin() + std::ptrdiff_t(img->offset + n), in);
    img->offset += n;
    if (n == alloc)
        return Outcome::Good(n);
    // The end of the image: a short READ with the residue.
    if (!img->end_reported) {
        img->end_reported = true;
        ++counters_.images_delivered;
        if (keep_deliveries_)
            deliveries_.push_back(img->image);
        last_sheet_ = f.sheet;
        last_side_ = img->side;
    }
    return Outcome::Fail(sense::EndOfImage(uint32_t(alloc - n)), n);
}

// Answers about the head image from its layout, without rendering it. Qualifiers in the same case
// give the same answer; it never feeds a sheet to have something to report.
Outcome SheetFlow::ReadArea(int qualifier, uint8_t* in, std::size_t alloc)
{
    PendingImage* img = Head();
    if (!img)
        return Outcome::Fail(sense::kSequenceError);
    FedSheet& f = transport_.front();
    const SideLayout& l = f.layouts[img->side];
    std::array<uint8_t, 32> b{};
    switch (qualifier) {
    case 0:
    case 16:
    case 18: // image area
        Put32(&b[0], uint32_t(l.area_x));
        Put32(&b[4], uint32_t(l.area_y));
        Put32(&b[8], uint32_t(l.area_width));
        Put32(&b[12], uint32_t(l.area_length));
        break;
    case 1:
    case 17:
    case 19: // margins: the image area is the window
        break;
    case 4:
    case 20:
    case 22: { // paper information
        if (FaultDue(f.sheet, FaultTrigger::PaperLength))
            return FireFault(f.sheet);
        if (sc_.length_refused)
            return Outcome::Fail(sense::kInvalidCdbField);
        long length = l.paper_length;
        // Each side first answers -1 (0xFFFFFFFF on the wire) for the scripted number of polls,
        // then gives the real length.
        if (img->length_polls > 0) {
            --img->length_polls;
            length = -1;
        }
        Put32(&b[12], uint32_t(length));
        break;
    }
    case 5:
    case 7:
    case 21:
    case 23: // four corner points
        // Four x, y pairs: the upper left, upper right, lower left and lower right corner of the
        // image area.
        Put32(&b[0], uint32_t(l.area_x));
        Put32(&b[4], uint32_t(l.area_y));
        Put32(&b[8], uint32_t(l.area_x + l.area_width));
        Put32(&b[12], uint32_t(l.area_y));
        Put32(&b[16], uint32_t(l.area_x));
        Put32(&b[20], uint32_t(l.area_y + l.area_length));
        Put32(&b[24], uint32_t(l.area_x + l.area_width));
        Put32(&b[28], uint32_t(l.area_y + l.area_length));
        break;
    default: return Outcome::Fail(sense::kInvalidCdbField);
    }
    // The low four bits fold 21 and 23 onto 5 and 7, the corner points, which need 32 bytes; the
    // other answers take 16.
    return DeliverBlock(b.data(), (qualifier & 0x0F) == 5 || (qualifier & 0x0F) == 7 ? 32 : 16, in, alloc);
}

Outcome SheetFlow::ReadEdge(uint8_t* in, std::size_t alloc)
{
    if (!Head())
        return Outcome::Fail(sense::kSequenceError);
    FedSheet& f = transport_.front();
    std::array<uint8_t, 16> b{};
    const SheetSpec& spec = cache_.Spec(f.sheet);
    for (int side = 0; side < 2; ++side) {
        long x = 0, y = 0;
        // Counts given in the scenario win over measured ones and are stored as front x, front y,
        // back x, back y. Otherwise the side is rendered if need be, and a side that was not
        // scanned reports 0.
        if (f.sheet > 0 && spec.scripted_counts) {
            x = spec.counts[2 * side];
            y = spec.counts[2 * side + 1];
        } else if (f.has_side[side]) {
            const ChangePoints cp = Side(f.sheet, side, f.layouts[side])->counts;
            x = cp.x;
            y = cp.y;
        }
        Put32(&b[8 * side], uint32_t(x));
        Put32(&b[8 * side + 4], uint32_t(y));
    }
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

// Reports whether the head image's side is out. That holds once all its bytes were delivered, even
// if the READ that reports the end has not come yet; until then the answer is good but lacks the
// eject bit.
Outcome SheetFlow::ReadEject(uint8_t* in, std::size_t alloc)
{
    std::array<uint8_t, 2> b{};
    PendingImage* img = Head();
    if (img) {
        const int sheet = transport_.front().sheet;
        if (FaultDue(sheet, FaultTrigger::Eject))
            return FireFault(sheet);
        const bool read = img->image && img->offset >= img->image->stream->size();
        // Counts down only after the image was read in full, so polls made too early use up none
        // of the scripted ones.
        if (read && img->eject_polls > 0) {
            --img->eject_polls;
        } else if (read) {
            b[0] = kEjectDone;
            if (sheet > 0 && !fired_[std::size_t(sheet)] &&
                sc_.sheets[std::size_t(sheet - 1)].fault.kind == FaultKind::DoubleFeedEject) {
                b[0] |= kEjectDoubleFeed;
                // This clears the transport, so img must not be used below. The flag set next is
                // what a repeated question is answered from.
                FireFault(sheet, false);
                double_feed_told_ = true;
            }
        }
    } else if (double_feed_told_) {
        // The sheet went back to the hopper, but asked again the scanner
        // gives the same answer about it.
        b[0] = kEjectDone | kEjectDoubleFeed;
    } else {
        return Outcome::Fail(sense::kSequenceError);
    }
    // The high byte of the scripted bits belongs to byte 0: 0x7EFF sets 0x7E there and 0xFF in
    // byte 1.
    b[0] |= uint8_t(sc_.eject_bits >> 8);
    b[1] |= uint8_t(sc_.eject_bits);
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome SheetFlow::ReadImageInfo(uint8_t* in, std::size_t alloc) const
{
    std::array<uint8_t, kServiceBlockSize> b{};
    if (last_sheet_ > 0) {
        const SheetSpec& s = sc_.sheets[std::size_t(last_sheet_ - 1)];
        // Blankness comes from the scenario's content kind, not from the pixels delivered. Both
        // sides are reported whichever was read last; bit 0x04 tells that it was the back.
        b[0] = uint8_t((s.front.kind == ContentKind::Blank ? 0x01 : 0) |
                       (s.back.kind == ContentKind::Blank ? 0x02 : 0) | (last_side_ ? 0x04 : 0));
    }
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome SheetFlow::ReadBatchInfo(uint8_t* in, std::size_t alloc) const
{
    std::array<uint8_t, kServiceBlockSize> b{};
    Put32(&b[4], uint32_t(batch_fed_));
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome SheetFlow::ReadMicr(uint8_t* in, std::size_t alloc) const
{
    std::array<uint8_t, kServiceBlockSize> b{};
    // One byte less than the block, so the text always ends in a zero byte.
    if (last_sheet_ > 0)
        PutText(b.data(), b.size() - 1, sc_.sheets[std::size_t(last_sheet_ - 1)].micr, 0);
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome SheetFlow::ReadPatch(uint8_t* in, std::size_t alloc) const
{
    std::array<uint8_t, 2> b{};
    if (last_sheet_ > 0) {
        const int patch = sc_.sheets[std::size_t(last_sheet_ - 1)].patch;
        // Bit 0x80 says that a code is present: type 3 reads 0x83, and no patch reads 0.
        if (patch)
            b[0] = uint8_t(0x80 | (patch & 0x0F));
    }
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

Outcome SheetFlow::ReadPanel(uint8_t* in, std::size_t alloc)
{
    std::array<uint8_t, 8> b{};
    // The key is reported once; later panel READs answer with zeros, also after a Reload.
    if (sc_.panel && !panel_reported_) {
        panel_reported_ = true;
        b[0] = sc_.panel == 1 ? 0x80 : 0x40;
    }
    return DeliverBlock(b.data(), b.size(), in, alloc);
}

// Drops the head image, read or not, and the sheet with its last image.
Outcome SheetFlow::Discard()
{
    if (!Head())
        return Outcome::Fail(sense::kSequenceError);
    FedSheet& f = transport_.front();
    f.images.pop_front();
    if (!f.images.empty())
        return Outcome::Good();
    // Noted before pop_front, which destroys the sheet f refers to.
    const bool paper = f.sheet > 0;
    transport_.pop_front();
    if (paper)
        ++counters_.sheets_finished;
    // A scan-ahead batch stays active even when its transport is now empty, so that the next READ
    // gets "no paper" from NothingPending and not a sequence error. Without scan-ahead the batch
    // ends here.
    if (batch_active_ && scan_ahead_ && !platen_)
        TopUp();
    else if (transport_.empty())
        EndBatch();
    return Outcome::Good();
}

// Only stops further feeding: sheets already in the transport can still be read, and then the
// batch ends with "no paper".
Outcome SheetFlow::StopBatch()
{
    if (batch_active_)
        stopped_ = true;
    return Outcome::Good();
}

// Passes one sheet through without delivering it: the waiting one, or else the next from the
// hopper. A sheet whose images are being read stays, and an empty hopper is no error.
Outcome SheetFlow::Convey()
{
    if (!transport_.empty() && !transport_.front().started) {
        if (transport_.front().sheet > 0)
            ++counters_.sheets_ejected;
        transport_.pop_front();
    } else if (transport_.empty() && !hopper_.empty() && sc_.config != DeviceConfig::Flatbed) {
        Pull();
        ++counters_.sheets_ejected;
    }
    return Outcome::Good();
}

int SheetFlow::PendingImages() const
{
    int n = 0;
    // An image whose end was reported but which was not discarded yet no longer counts.
    for (const FedSheet& f : transport_)
        for (const PendingImage& i : f.images)
            n += i.end_reported ? 0 : 1;
    return n;
}

Counters SheetFlow::GetCounters() const
{
    Counters c = counters_;
    // These two are taken from the live queues at the moment of asking, so they cannot drift from
    // them.
    c.hopper = long(hopper_.size());
    c.in_transport = long(transport_.size());
    return c;
}

// Renders every sheet through Side with the windows set now, so that later READs find the sides in
// the cache. Call it after the settings are made: the layouts must match those MakeImages will ask
// for.
void SheetFlow::Prepare(bool duplex)
{
    const WindowView w[2] = {WindowView::Decode(settings_.Window(0).data()),
                             WindowView::Decode(settings_.Window(1).data())};
    // Must come before the loop, because Work reads both members. The next Scan sets them again.
    autosize_ = settings_.AutoSize();
    deskew_ = settings_.Deskew();
    for (std::size_t i = 0; i < sc_.sheets.size(); ++i)
        for (int side = 0; side < (duplex ? 2 : 1); ++side)
            Side(int(i + 1), side,
                 SideLayout::Make(w[side], settings_.Mud(), Work(int(i + 1)), sc_.sheets[i], sc_.line_width_offset));
}

// Gathers what a layout needs beyond the window and the sheet. A maximum width of 10200 at 1200
// dpi is a scan width of 8.5 in; with a basic resolution of 0 the field keeps its default, as
// there is nothing to divide by.
ScanWork SheetFlow::Work(int sheet) const
{
    ScanWork w;
    w.autosize = autosize_;
    w.deskew = deskew_;
    w.sheet = sheet >= 0;
    // The feeder centres a sheet in its scan width (the inquiry's maximum
    // width); the document on the glass lies at the origin.
    if (sheet > 0 && sc_.basic_xdpi > 0)
        w.scan_width_in = double(sc_.max_width) / sc_.basic_xdpi;
    return w;
}

} // namespace scanemu
