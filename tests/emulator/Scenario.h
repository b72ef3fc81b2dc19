// A scenario: what the emulated scanner is, which sheets lie in its hopper
// and which faults it plays.  Written as command-line options or as a small
// text file with one "key value" per line (the same keys); ScenarioHelp()
// lists them.
#pragma once

#include "Pages.h"
#include "PatchCode.h"
#include "Sense.h"
#include "SideDamage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scanemu {

enum class DeviceConfig {
    Feeder,            // sheet-fed scanner (the default)
    Flatbed,           // flatbed unit without feeder: product "Tabex...", VPD flatbed flag, platen bit
    FeederWithFlatbed, // sheet-fed scanner with a flatbed attached (VPD flatbed flag)
};

enum class FaultKind {
    None,
    NoPaper,         // 3/3A/00
    Jam,             // 3/80/00
    CoverOpen,       // 3/80/01
    DoubleFeed,      // 3/81/01
    DoubleFeedEject, // the double-feed bit of the eject answer instead of a sense
    Skew,            // 3/81/02
    Staple,          // 3/81/04
    Hardware,        // 4/80/01
    NoCartridge,     // 3/36/00
};

// The command of its sheet at which a fault fires.
enum class FaultTrigger {
    ImageRead,
    Load,
    Scan,
    Eject,
    PaperLength
};

struct SheetFault {
    FaultKind kind = FaultKind::None;
    FaultTrigger trigger = FaultTrigger::ImageRead;
};

Sense FaultSense(FaultKind kind);

struct SheetSpec {
    PageContent front;
    PageContent back{ContentKind::Blank, {}};
    double width_mm = 210;
    double length_mm = 297;
    bool size_given = false; // else a sheet whose front is an image file has the image's size
    double slant_deg = 0;
    bool gray = false; // a gray original
    SheetFault fault;
    bool scripted_counts = false;  // change points given instead of counted
    long counts[4] = {0, 0, 0, 0}; // X front, Y front, X back, Y back
    int patch = 0;                 // patch-code type found on the sheet, 0 none
    PatchCodeSpec patch_code;      // a patch code printed on the sheet
    std::string micr;              // MICR text of the sheet
};

// Selects commands: "#N" is the Nth command the scanner received;
// "OP[/TYPE[/QUAL]]" matches by operation code, CDB byte 2 (data type or
// page) and CDB bytes 4-5 (qualifier or identification).  "^K" starts at
// the Kth matching command, "*T" affects T of them (0: all from the Kth).
struct CommandMatch {
    long ordinal = 0;
    int opcode = -1;
    int type = -1;
    int qualifier = -1;
    long occurrence = 1;
    long times = 1;

    bool Selects(const uint8_t* cdb, long ordinal_of_cdb) const;
};

// A command that fails with the given sense (nothing else happens).
struct FailRule {
    CommandMatch match;
    Sense sense;
};

enum class ReplyKind {
    Short,   // fewer bytes than the block (arg: how many; default half)
    Long,    // more bytes than asked (link only; arg: how many more, default 16)
    Garbage, // the block's bytes replaced by noise
    Bytes,   // `bytes` written over the reply from byte arg on, within what it delivers
};
struct ReplyRule {
    CommandMatch match;
    ReplyKind kind = ReplyKind::Short;
    long arg = -1;
    std::vector<uint8_t> bytes; // of ReplyKind::Bytes
    // No reply is longer than the largest transfer length a descriptor
    // names (24 bits), so a Bytes rule that reaches beyond it is refused.
    static constexpr long kMaxReplyLength = 0xFFFFFF;
};

enum class LinkFaultKind {
    Status,        // non-zero link status for the command packet (arg: the status, default 1)
    Resend,        // protocol 1: go-ahead 1 (send again) arg times (default 1)
    Refuse,        // protocol 1: go-ahead refusal (arg: value, default 0x85)
    GarbageAnswer, // protocol 1: a go-ahead word that is neither 0 nor 1 nor a marked error
    GarbageStatus, // a scanner status word other than 0 and 2 (arg: value, default 7)
    Close,         // the link closes in the middle of the data transfer
    Delay,         // arg milliseconds before the command packet is acknowledged
};
struct LinkRule {
    CommandMatch match;
    LinkFaultKind kind = LinkFaultKind::Status;
    long arg = -1;
};

struct Scenario {
    // Identity.
    DeviceConfig config = DeviceConfig::Feeder;
    std::string model;   // the model name the host was given (bridge protocol)
    int protocol = -1;   // bridge protocol 0 or 1; -1: from the model name
    int stall_type = -1; // 0 or 1; -1: from the model name
    std::string vendor = "ORVANE";
    std::string product; // empty: "Velan 7200", or "Tabex F200" for a flatbed unit
    std::string revision = "1.00";
    std::string serial = "VLN72A0012345678";
    std::string firmware = "01A20304"; // main firmware version (8 characters)
    std::string subfirmware = "00B10002";
    long total_counter = 12345;
    long part1_counter = 2345;
    int cmd_version = -1; // command set (0 old, 1 new); -1: from the model name
    int basic_xdpi = 1200;
    int basic_ydpi = 1200;
    long max_width = 10200;  // pixels at the basic resolution (8.5 in)
    long max_length = 16800; // (14 in)
    int mud = 1200;          // measurement unit divisor of the mode page
    // The smallest sheet the feeder takes, either way (inches; 50.8 mm).
    static constexpr double kMinSheetIn = 2.0;

    // Sheets.
    std::vector<SheetSpec> sheets; // the hopper, first sheet first
    PageContent platen;            // the document on the flatbed glass
    int ahead = 2;                 // sheets fed beyond the one being read (scan-ahead)
    int cycle = 0;                 // sheets after the first N repeat their sides (0: each its own)
    int eject_polls = 0;           // eject answers without the eject bit per side
    // Bits set in every eject answer besides those it reports (eject done,
    // double feed): byte 0's in the high byte.
    static constexpr unsigned kEjectReportedBits = 0x8100;
    unsigned eject_bits = 0;
    // Bits of the sense block's byte 2 that carry no meaning here (4, 6 and
    // 7; the key and the incorrect length are the scanner's report), set in
    // every block REQUEST SENSE returns.
    static constexpr unsigned kSenseFreeBits = 0xD0;
    unsigned sense_bits = 0;
    int length_polls = 0;        // paper-length answers of -1 per side
    bool length_refused = false; // the paper-length READ fails with 5/24/00
    uint8_t background = 255;    // outside the sheet
    // The scan resolution the host will use, so that a sheet of an image's
    // size is measured when the scenario is read (0: when it is fed).
    int resolution = 0;

    // Faults and events.
    int por_tur = 0; // power-on reset for the first N of each
    int por_inquiry = 0;
    int por_modesense = 0;
    int panel = 0;                          // 1 start key, 2 stop key, reported once
    std::vector<std::string> error_history; // four-character codes
    std::vector<FailRule> fails;
    std::vector<ReplyRule> replies;
    std::vector<LinkRule> links;
    std::vector<SideDamage> damages; // sides sent damaged
    int line_width_offset = 0;       // pixels added to every line width (-1, 0, +1)

    std::string record_path; // the program writes its record here

    std::string Product() const;
    // The values in force, from the overrides or else the model name.
    int Protocol() const;
    int StallType() const;
    int CommandSet() const;
};

// Builds a scenario from options ("--sheets", "3", "--duplex", ...) and
// files ("--scenario", "path"); keys apply in order, and the sheet list is
// made at the end, so "--duplex" after "--sheets" still gives backs.
class ScenarioBuilder {
public:
    // One key (without "--") and its value ("" for a switch).
    bool Apply(const std::string& key, const std::string& value, std::string* err);
    // Options as on a command line; unknown options are an error unless
    // `rest` is given, which then receives them in order.
    bool ApplyArgs(const std::vector<std::string>& args, std::string* err, std::vector<std::string>* rest = nullptr);
    // The text-file form: "key value" per line; a '#' at the start of a
    // line, or a " # " after the value, starts a comment.
    bool ApplyText(const std::string& text, std::string* err);
    bool ApplyFile(const std::string& path, std::string* err);
    // Whether a key takes a value.
    static bool Known(const std::string& key, bool* takes_value);
    // Image files are read when their key is applied, so a file that is no
    // readable image is refused before any scan (see ReadImageFile).

    Scenario Build() const;

private:
    // A --sheet item list, or one side's image file (--front-file,
    // --back-file).
    struct SheetOverride {
        enum class Side {
            None,
            Front,
            Back
        };
        int number;
        std::string items;
        Side side;
        std::string path;
    };
    Scenario base_;
    int sheet_count_ = 1;
    bool duplex_ = false;
    bool gray_ = false;
    bool ReadImage(PageContent* c, std::string* err);
    void KnownFacts(PageContent* c) const;

    double width_mm_ = 210, length_mm_ = 297, slant_ = 0;
    bool size_given_ = false;
    PageContent content_;
    std::map<std::string, ImageFacts> images_; // the files read, by path
    std::vector<std::pair<int, SheetFault>> faults_;
    std::vector<SheetOverride> overrides_;
};

bool ParseCommandMatch(const std::string& text, CommandMatch* out);

// Help text of the scenario keys and the file format.
const char* ScenarioHelp();

} // namespace scanemu
