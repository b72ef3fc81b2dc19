// The emulated scanner: answers command descriptors with their data the way
// the scanner does, keeps its settings and paper path, plays the scenario's
// faults, holds the sense of the last failure until a REQUEST SENSE reads
// it, and records every command.  Both faces (the in-process IQorSti and
// the bridge link server) drive one core.  Thread-safe: one lock around each
// command and each inspection.
#pragma once

#include "CommandLog.h"
#include "Scenario.h"
#include "Settings.h"
#include "SheetFlow.h"
#include "SideImage.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanemu {

// The direction in which the host moves data with a command.
enum class HostDir {
    None,
    In,
    Out
};

struct ExecResult {
    bool good = true; // false: CHECK CONDITION, the sense waits for REQUEST SENSE
    Sense sense;
    std::size_t delivered = 0; // data-in bytes written to the host's buffer
    long long_extra = 0;       // a scripted long reply: bytes to send beyond the asked length
};

class ScannerCore {
public:
    explicit ScannerCore(Scenario s);
    ScannerCore(const ScannerCore&) = delete;
    ScannerCore& operator=(const ScannerCore&) = delete;

    // One command.  `cdb` holds the descriptor (its length follows from the
    // operation code); `out` the data the host sends; `in` room for
    // `in_cap` data-in bytes.  `cdb_len` is the descriptor length the host
    // named, when it names one (a difference from the operation code's is
    // recorded as an anomaly).  `ordinal` is the number TakeOrdinal gave the
    // command when it arrived, or 0 to number it now.
    ExecResult Execute(const uint8_t* cdb, HostDir dir, const uint8_t* out, std::size_t out_len, uint8_t* in,
                       std::size_t in_cap, long cdb_len = -1, long ordinal = 0);

    // The scanner's own command table.
    static bool Known(uint8_t op);
    static int CdbLength(uint8_t op);
    static HostDir Direction(uint8_t op);
    static std::size_t TransferLength(const uint8_t* cdb);

    const Scenario& GetScenario() const { return sc_; }

    // Inspection (copies, safe while other threads send commands).
    std::vector<CommandRecord> Commands() const;
    std::vector<std::string> Anomalies() const;
    std::vector<std::string> LinkEvents() const;
    Counters GetCounters() const;
    std::vector<std::shared_ptr<const SideImage>> Deliveries() const;
    Sense HeldSense(bool* failure = nullptr) const;
    std::array<uint8_t, kWindowSize> Window(int id) const;
    std::vector<uint8_t> ScanParameter(int page, int id = 0) const;
    std::vector<uint8_t> ScanMode(int page) const;
    std::vector<uint8_t> Gamma(bool back, int colour) const;
    std::vector<uint8_t> UserData() const;
    long TotalCounter() const;
    long Part1Counter() const;
    std::string RecordText() const;
    bool WriteRecord(const std::string& path) const;

    // Notes from the faces.
    void AddLinkEvent(const std::string& e);
    void AddAnomaly(const std::string& a);
    // Numbers a command on its arrival (commands that a link fault stops
    // before they run are counted too).
    long TakeOrdinal();
    // The link fault for a new command packet, or null (counts the match).
    const LinkRule* LinkFaultFor(const uint8_t* cdb, long ordinal);

    // Control.
    void SetClock(std::function<uint64_t()> clock);
    // Called before each command (without the lock: it may block, e.g. to
    // hold the scanner while a test looks at the host) and after it, on the
    // thread that sent the command.
    void SetBeforeCommand(std::function<void(const uint8_t* cdb)> f);
    void SetAfterCommand(std::function<void(const CommandRecord&)> f);
    // Keep (default) or drop the per-command records (counters stay).
    void SetRecording(bool on);
    void ClearRecord();
    void Reload();
    void Prepare(bool duplex);
    void ClearDeliveries();
    // Keep (default) or drop the delivered sides with their streams and
    // reference rasters; long runs that do not compare pages drop them.
    void KeepDeliveries(bool on);

private:
    Outcome Dispatch(const uint8_t* cdb, const uint8_t* out, std::size_t out_len, uint8_t* in, std::size_t alloc);
    Outcome Read(const uint8_t* cdb, uint8_t* in, std::size_t alloc);
    Outcome Send(const uint8_t* cdb, const uint8_t* out, std::size_t len);
    Outcome Checked(const uint8_t* cdb, HostDir dir, const uint8_t* out, std::size_t out_len, uint8_t* in,
                    std::size_t in_cap, const ReplyRule* reply, long* long_extra);
    bool Hit(const CommandMatch& m, long& hits, const uint8_t* cdb, long ordinal);

    const Scenario sc_;
    mutable std::mutex mu_;
    CommandLog log_;
    ScannerSettings settings_;
    SheetFlow flow_;
    Sense held_;
    bool held_failure_ = false;
    long seq_ = 0;
    int por_tur_, por_inquiry_, por_modesense_;
    std::vector<long> fail_hits_, reply_hits_, link_hits_;
    std::vector<uint8_t> scratch_;
    uint32_t noise_ = 0x2545F491u;
    bool recording_ = true;
    std::function<uint64_t()> clock_;
    std::function<void(const uint8_t*)> before_;
    std::function<void(const CommandRecord&)> after_;
};

} // namespace scanemu
