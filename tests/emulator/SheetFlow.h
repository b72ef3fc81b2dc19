// The paper path: hopper, sheets in the transport, the images of each sheet
// and the page information the host reads after each image.
//
// A load (OBJECT POSITION 1) takes a sheet from the hopper (a second load
// while a sheet is in the transport changes nothing); SCAN starts the loaded
// sheet, or with scan-ahead on starts a batch in which the scanner keeps up
// to `ahead` further sheets fed.  Each started sheet yields one image per
// window of the SCAN list, read in order; each image is followed by its page
// information and ended by DISCARD.  STOP BATCH stops feeding (sheets fed
// are still read); ABORT ejects what is left.  A READ with nothing pending
// answers 3/3A/00 when a scan-ahead batch has run out of paper, 5/2C/00 when
// no scan is running.  A sheet of an image's size smaller than the feeder
// takes at the window's resolution jams at its load (or, fed ahead, at its
// first image READ) every time, the reason on standard error.  An eject
// answer that told a double feed is given again while the host asks again,
// until the next sheet is fed.
#pragma once

#include "Outcome.h"
#include "Scenario.h"
#include "Settings.h"
#include "SideImage.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace scanemu {

struct Counters {
    long sheets_fed = 0;       // pulls from the hopper
    long sheets_started = 0;   // sheets whose image READs the host has started
    long images_delivered = 0; // images read to their end
    long sheets_finished = 0;  // sheets whose last image was discarded
    long sheets_ejected = 0;   // ejected unread (abort, reject, convey)
    long sheets_faulted = 0;   // fed but not delivered because of a scripted fault
    long hopper = 0;           // sheets left in the hopper
    long in_transport = 0;     // sheets fed and not yet finished
};

class SheetFlow {
public:
    SheetFlow(const Scenario& s, ScannerSettings& settings, std::vector<std::string>& anomalies);

    Outcome ObjectPosition(const uint8_t* cdb);
    Outcome Scan(const uint8_t* list, std::size_t n);
    Outcome ReadImage(uint8_t* in, std::size_t alloc);
    Outcome ReadArea(int qualifier, uint8_t* in, std::size_t alloc);
    Outcome ReadEdge(uint8_t* in, std::size_t alloc);
    Outcome ReadEject(uint8_t* in, std::size_t alloc);
    Outcome ReadImageInfo(uint8_t* in, std::size_t alloc) const;
    Outcome ReadBatchInfo(uint8_t* in, std::size_t alloc) const;
    Outcome ReadMicr(uint8_t* in, std::size_t alloc) const;
    Outcome ReadPatch(uint8_t* in, std::size_t alloc) const;
    Outcome ReadPanel(uint8_t* in, std::size_t alloc);
    Outcome Discard();
    Outcome StopBatch();
    Outcome Convey();

    // Images started and not yet read to their end.
    int PendingImages() const;
    Counters GetCounters() const;
    const std::vector<std::shared_ptr<const SideImage>>& Deliveries() const { return deliveries_; }
    void ClearDeliveries() { deliveries_.clear(); }
    // Whether delivered sides are kept for Deliveries() (the default).
    void KeepDeliveries(bool on) { keep_deliveries_ = on; }
    // Puts every scenario sheet back into the hopper and re-arms the faults.
    void Reload();
    // Renders and encodes the sides of every sheet for the current windows
    // and SCAN list, so later scans serve them from the cache.
    void Prepare(bool duplex);

private:
    // The eject answer's byte 0.
    static constexpr uint8_t kEjectDone = 0x01;
    static constexpr uint8_t kEjectDoubleFeed = 0x80;

    struct PendingImage {
        int side = 0;
        std::shared_ptr<const SideImage> image;
        std::size_t offset = 0;
        bool end_reported = false;
        int eject_polls = 0;
        int length_polls = 0;
    };
    struct FedSheet {
        int sheet = 0;
        bool scanned = false;
        bool started = false;
        SideLayout layouts[2];
        bool has_side[2] = {false, false};
        std::deque<PendingImage> images;
    };

    int Pull();
    Outcome Load();
    bool FaultDue(int sheet, FaultTrigger at) const;
    Outcome FireFault(int sheet, bool with_sense = true);
    Outcome RefuseSmall(int sheet);
    void ReturnToHopper(int except_sheet);
    void EndBatch();
    bool MakeImages(FedSheet& f);
    void TopUp();
    PendingImage* Head();
    Outcome NothingPending();
    std::shared_ptr<const SideImage> Side(int sheet, int side, const SideLayout& l);
    ScanWork Work(int sheet) const;

    const Scenario& sc_;
    ScannerSettings& settings_;
    std::vector<std::string>& anomalies_;
    SideCache cache_;
    std::deque<int> hopper_;
    std::deque<FedSheet> transport_;
    std::vector<bool> fired_;
    std::vector<std::shared_ptr<const SideImage>> deliveries_;
    Counters counters_;
    // The running scan.
    bool batch_active_ = false;
    bool stopped_ = false;
    bool scan_ahead_ = false;
    bool platen_ = false;
    std::vector<int> list_;
    WindowView windows_[2];
    int mud_ = 1200;
    bool autosize_ = false;
    bool deskew_ = false;
    long batch_fed_ = 0;
    int last_sheet_ = 0;
    int last_side_ = 0;
    bool panel_reported_ = false;
    // An eject answer told a double feed: told again until a sheet is fed.
    bool double_feed_told_ = false;
    bool keep_deliveries_ = true;
};

} // namespace scanemu
