/*
 * Turns key/value settings, from a command line or a text file, into a Scenario. ApplyArgs and
 * ApplyText each cut their input into keys and values and hand them to Apply one at a time; the
 * "scenario" key goes back in through ApplyFile, so one file can pull in another. Device settings
 * land in base_ at once, while sheet defaults, per-sheet overrides and faults wait in the builder
 * until Build combines them, which makes their order relative to the sheet count irrelevant. Image
 * facts are cached by path when a key is applied, and Build takes them from that cache. Parsers
 * report failure by returning false, and the Apply methods add a message in *err.
 */
#include "Scenario.h"

#include "ModelTable.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace scanemu {

namespace {

// Base 0 lets the prefix choose the radix: "0x28" is 40 and "010" is 8, not 10. Negative numbers
// pass, so callers check the range themselves. *v is written on success alone, which leaves a
// default standing after a refusal.
bool ParseLong(const std::string& t, long* v)
{
    if (t.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(t.c_str(), &end, 0);
    // The number must reach the end of the text: "12x" stops at 'x' and is refused, as is text
    // with no digits at all.
    if (errno || *end != '\0')
        return false;
    *v = n;
    return true;
}

// The whole text must be a number, as in ParseLong, but the range is left to the caller.
bool ParseDouble(const std::string& t, double* v)
{
    if (t.empty())
        return false;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (*end != '\0')
        return false;
    *v = d;
    return true;
}

// Both bounds are inclusive, and they are checked on the long before it is narrowed to int.
bool ParseInt(const std::string& t, long lo, long hi, int* v)
{
    long n;
    if (!ParseLong(t, &n) || n < lo || n > hi)
        return false;
    *v = int(n);
    return true;
}

// An even number of hex digits, either case, after an optional "0x": one
// byte or more.
bool ParseHexBytes(std::string t, std::vector<uint8_t>* out)
{
    if (t.compare(0, 2, "0x") == 0 || t.compare(0, 2, "0X") == 0)
        t.erase(0, 2);
    if (t.empty() || t.size() % 2 != 0)
        return false;
    // Digits are checked up front because std::stoul would accept a sign or a leading blank within
    // a pair and throw on other characters.
    for (const char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    // Cleared only after the checks, so a refused text leaves *out as it was.
    out->clear();
    // Two digits make a byte, in the order written: "0x1Aff" gives 26 and then 255.
    for (std::size_t i = 0; i < t.size(); i += 2)
        out->push_back(uint8_t(std::stoul(t.substr(i, 2), nullptr, 16)));
    return true;
}

// Carriage returns count as blanks, so that text files with CRLF line ends give the same keys and
// values as those with plain newlines.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    // Without this return, the substr below would start at npos and throw for an all-blank text.
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// An empty text gives no parts, and a separator at the very end adds no empty part: "a/b/" gives
// two parts, while "a//b" gives three with an empty one in the middle. Callers that count parts
// depend on this.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep))
        out.push_back(cur);
    return out;
}

// Records just the kind and path. The image facts are filled in later by ReadImage or KnownFacts,
// and a "file:" without a path is refused.
bool ParseContent(const std::string& t, PageContent* c)
{
    if (t == "document")
        *c = PageContent{ContentKind::Document, {}};
    else if (t == "blank")
        *c = PageContent{ContentKind::Blank, {}};
    else if (t.compare(0, 5, "file:") == 0 && t.size() > 5)
        *c = PageContent{ContentKind::File, t.substr(5)};
    else
        return false;
    return true;
}

// Sizes are in millimetres: a lower-case name or WIDTHxLENGTH, so "100x150.5" is 100 wide and
// 150.5 long. A refused size may already have overwritten *w or *l.
bool ParseSize(const std::string& t, double* w, double* l)
{
    if (t == "a4") {
        *w = 210;
        *l = 297;
    } else if (t == "a5") {
        *w = 148;
        *l = 210;
    } else if (t == "letter") {
        *w = 215.9;
        *l = 279.4;
    } else if (t == "legal") {
        *w = 215.9;
        *l = 355.6;
    } else {
        const auto x = t.find('x');
        if (x == std::string::npos || !ParseDouble(t.substr(0, x), w) || !ParseDouble(t.substr(x + 1), l) || *w <= 0 ||
            *l <= 0 || *w > 2000 || *l > 6000)
            return false;
    }
    return true;
}

bool ParseMode(const std::string& t, bool* gray)
{
    if (t == "color" || t == "colour")
        *gray = false;
    else if (t == "gray" || t == "grey")
        *gray = true;
    else
        return false;
    return true;
}

// A table of these ends with a null name, which is how Lookup knows where to stop. Values are
// plain ints so that one type serves several enums; callers cast back.
struct Named {
    const char* name;
    int value;
};

// A miss leaves *v alone, so callers that use it after a miss must have set it beforehand.
bool Lookup(const Named* table, const std::string& t, int* v)
{
    for (; table->name; ++table)
        if (t == table->name) {
            *v = table->value;
            return true;
        }
    return false;
}

const Named kFaults[] = {{"nopaper", int(FaultKind::NoPaper)},
                         {"jam", int(FaultKind::Jam)},
                         {"cover", int(FaultKind::CoverOpen)},
                         {"doublefeed", int(FaultKind::DoubleFeed)},
                         {"doublefeed-eject", int(FaultKind::DoubleFeedEject)},
                         {"skew", int(FaultKind::Skew)},
                         {"staple", int(FaultKind::Staple)},
                         {"hardware", int(FaultKind::Hardware)},
                         {"cartridge", int(FaultKind::NoCartridge)},
                         {nullptr, 0}};
const Named kTriggers[] = {{"read", int(FaultTrigger::ImageRead)},     {"load", int(FaultTrigger::Load)},
                           {"scan", int(FaultTrigger::Scan)},          {"eject", int(FaultTrigger::Eject)},
                           {"length", int(FaultTrigger::PaperLength)}, {nullptr, 0}};
const Named kReplies[] = {{"short", int(ReplyKind::Short)},
                          {"long", int(ReplyKind::Long)},
                          {"garbage", int(ReplyKind::Garbage)},
                          {"bytes", int(ReplyKind::Bytes)},
                          {nullptr, 0}};
const Named kLinks[] = {{"status", int(LinkFaultKind::Status)},
                        {"resend", int(LinkFaultKind::Resend)},
                        {"refuse", int(LinkFaultKind::Refuse)},
                        {"garbage-answer", int(LinkFaultKind::GarbageAnswer)},
                        {"garbage-status", int(LinkFaultKind::GarbageStatus)},
                        {"close", int(LinkFaultKind::Close)},
                        {"delay", int(LinkFaultKind::Delay)},
                        {nullptr, 0}};
const Named kConfigs[] = {{"feeder", int(DeviceConfig::Feeder)},
                          {"flatbed", int(DeviceConfig::Flatbed)},
                          {"feeder+flatbed", int(DeviceConfig::FeederWithFlatbed)},
                          {nullptr, 0}};

// "KIND@MATCH[:ARG]" of the reply and link rules.
template <typename Kind>
bool ParseRule(const std::string& t, const Named* kinds, Kind* kind, CommandMatch* m, long* arg)
{
    // For example "long@0x28:8" gives the kind Long, the argument 8 and a match on operation code
    // 40.
    const auto at = t.find('@');
    int k;
    if (at == std::string::npos || !Lookup(kinds, t.substr(0, at), &k))
        return false;
    *kind = Kind(k);
    std::string rest = t.substr(at + 1);
    *arg = -1;
    // The argument is cut off before the match is parsed, since ParseCommandMatch would refuse the
    // ':'. Negative arguments are refused, which keeps -1 free to mean that none was given.
    const auto colon = rest.find(':');
    if (colon != std::string::npos) {
        if (!ParseLong(rest.substr(colon + 1), arg) || *arg < 0)
            return false;
        rest.resize(colon);
    }
    return ParseCommandMatch(rest, m);
}

// "key=value,key=value" of one sheet.
bool ApplySheetItems(const std::string& items, SheetSpec* s, std::string* err)
{
    // Items are written to *s from left to right, so a repeated item replaces the earlier one, and
    // those before a bad item stay applied. Apply therefore runs this on a throwaway sheet first,
    // and Build repeats it on the real one.
    for (const std::string& item : Split(items, ',')) {
        const auto eq = item.find('=');
        // With no '=' the position is npos, so the whole item becomes the key and the value is
        // empty.
        const std::string k = item.substr(0, eq);
        const std::string v = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = true;
        if (k == "front")
            ok = ParseContent(v, &s->front);
        else if (k == "back")
            ok = ParseContent(v, &s->back);
        else if (k == "size")
            ok = s->size_given = ParseSize(v, &s->width_mm, &s->length_mm);
        else if (k == "slant")
            ok = ParseDouble(v, &s->slant_deg) && s->slant_deg > -45 && s->slant_deg < 45;
        else if (k == "mode")
            ok = ParseMode(v, &s->gray);
        else if (k == "patch")
            ok = ParseInt(v, 0, 15, &s->patch);
        else if (k == "patchcode") {
            // The code must be a single character for which PatchBars returns bars; the size test
            // comes first so that v[0] is not read from an empty value.
            ok = v.size() == 1 && !PatchBars(v[0]).empty();
            s->patch_code.code = ok ? v[0] : 0;
        } else if (k == "orient")
            ok = ParseInt(v, 0, 270, &s->patch_code.orient) && s->patch_code.orient % 90 == 0;
        else if (k == "patchside") {
            // Each side is switched off only by naming the other one, so "both" leaves the two
            // set.
            ok = v == "front" || v == "back" || v == "both";
            s->patch_code.front = v != "back";
            s->patch_code.back = v != "front";
        } else if (k == "micr")
            s->micr = v;
        else if (k == "counts") {
            // Four numbers in the order of SheetSpec::counts, such as "120/80/0/0". The count of
            // parts is tested first, and the loop does not run when it is wrong, so parts[i] stays
            // in range.
            const auto parts = Split(v, '/');
            ok = parts.size() == 4;
            for (std::size_t i = 0; ok && i < 4; ++i)
                ok = ParseLong(parts[i], &s->counts[i]) && s->counts[i] >= 0;
            s->scripted_counts = ok;
        } else {
            *err = "unknown sheet item '" + k + "'";
            return false;
        }
        if (!ok) {
            *err = "bad sheet item '" + item + "'";
            return false;
        }
    }
    return true;
}

// Pairs a key with whether a value must follow it, which the parsers need to know before they call
// Apply.
struct KeyInfo {
    const char* name;
    bool takes_value;
};

// Keep this in step with the branches of Apply. ApplyArgs treats a key absent here as unknown even
// if Apply handles it, and a key listed here without a branch ends in Apply's "unknown scenario
// key" error.
const KeyInfo kKeys[] = {
    {"config", true},      {"model", true},        {"protocol", true},        {"stall", true},
    {"vendor", true},      {"product", true},      {"revision", true},        {"serial", true},
    {"firmware", true},    {"subfirmware", true},  {"counter", true},         {"part1", true},
    {"cmdversion", true},  {"basic-dpi", true},    {"max-width", true},       {"max-length", true},
    {"mud", true},         {"sheets", true},       {"duplex", false},         {"mode", true},
    {"size", true},        {"slant", true},        {"content", true},         {"platen", true},
    {"sheet", true},       {"front-file", true},   {"back-file", true},       {"ahead", true},
    {"eject-polls", true}, {"length-polls", true}, {"length-refused", false}, {"background", true},
    {"resolution", true},  {"por", true},          {"panel", true},           {"error-history", true},
    {"fault", true},       {"fail", true},         {"reply", true},           {"link", true},
    {"record", true},      {"scenario", true},     {"cycle", true},           {"damage", true},
    {"line-width", true},  {"eject-bits", true},   {"sense-bits", true},
};

} // namespace

// DoubleFeedEject yields an empty Sense, as None does, because it shows as a bit of the eject
// answer. With no default label, a compiler can warn when a new FaultKind is left out.
Sense FaultSense(FaultKind kind)
{
    switch (kind) {
    case FaultKind::NoPaper: return sense::kNoPaper;
    case FaultKind::Jam: return sense::kJam;
    case FaultKind::CoverOpen: return sense::kCoverOpen;
    case FaultKind::DoubleFeed: return sense::kDoubleFeed;
    case FaultKind::Skew: return sense::kSkew;
    case FaultKind::Staple: return sense::kStaple;
    case FaultKind::Hardware: return sense::kHardware;
    case FaultKind::NoCartridge: return sense::kNoCartridge;
    case FaultKind::DoubleFeedEject:
    case FaultKind::None: break;
    }
    return Sense{};
}

// Tests a single command against the pattern. It keeps no count, so `occurrence` and `times` are
// for the caller to apply to the commands selected here.
bool CommandMatch::Selects(const uint8_t* cdb, long ordinal_of_cdb) const
{
    // A set ordinal decides alone and the CDB is not looked at; 0 means unset, as commands are
    // numbered from 1.
    if (ordinal)
        return ordinal == ordinal_of_cdb;
    // A field of -1 matches anything. The CDB must be readable up to byte 5 when a qualifier is
    // set.
    if (opcode >= 0 && cdb[0] != opcode)
        return false;
    if (type >= 0 && cdb[2] != type)
        return false;
    // Bytes 4 and 5 are joined high byte first: 0x01 and 0x02 make 0x0102, or 258.
    if (qualifier >= 0 && ((cdb[4] << 8) | cdb[5]) != qualifier)
        return false;
    return true;
}

// Suffixes are peeled off from the right, so '^' must come before '*'. In "0x28/0x80^2*3" the
// times become 3, then the occurrence 2, and what is left gives opcode 40 and type 128 with the
// qualifier still -1. The result is built in a local and copied out at the end, so *out is
// unchanged on failure.
bool ParseCommandMatch(const std::string& text, CommandMatch* out)
{
    CommandMatch m;
    std::string t = text;
    const auto star = t.find('*');
    if (star != std::string::npos) {
        if (!ParseLong(t.substr(star + 1), &m.times) || m.times < 0)
            return false;
        t.resize(star);
    }
    const auto caret = t.find('^');
    if (caret != std::string::npos) {
        if (!ParseLong(t.substr(caret + 1), &m.occurrence) || m.occurrence < 1)
            return false;
        t.resize(caret);
    }
    // "#12" selects by position alone; 0 is refused because it stands for no ordinal.
    if (!t.empty() && t[0] == '#') {
        if (!ParseLong(t.substr(1), &m.ordinal) || m.ordinal < 1)
            return false;
    } else {
        // Empty text gives no parts and is refused, so there is no pattern for every command. An
        // empty field, as in "0x28//1", fails in ParseLong.
        const auto parts = Split(t, '/');
        if (parts.empty() || parts.size() > 3)
            return false;
        long v;
        int* fields[3] = {&m.opcode, &m.type, &m.qualifier};
        // The opcode and type are compared with one CDB byte each, the qualifier with two.
        const long limits[3] = {0xFF, 0xFF, 0xFFFF};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!ParseLong(parts[i], &v) || v < 0 || v > limits[i])
                return false;
            *fields[i] = int(v);
        }
    }
    *out = m;
    return true;
}

std::string Scenario::Product() const
{
    if (!product.empty())
        return product;
    return config == DeviceConfig::Flatbed ? "Tabex F200" : "Velan 7200";
}

// The model is looked up on each call and not when its key is parsed, so "model" may come before
// or after the overrides.
int Scenario::Protocol() const { return protocol >= 0 ? protocol : ProfileForModel(model).protocol; }
int Scenario::StallType() const { return stall_type >= 0 ? stall_type : ProfileForModel(model).stall_type; }
int Scenario::CommandSet() const { return cmd_version >= 0 ? cmd_version : ProfileForModel(model).command_type; }

// *takes_value is written only when the key is found, so read it only after a true result.
bool ScenarioBuilder::Known(const std::string& key, bool* takes_value)
{
    for (const KeyInfo& k : kKeys)
        if (key == k.name) {
            *takes_value = k.takes_value;
            return true;
        }
    return false;
}

// Nothing is rolled back on failure: several branches store the value before `ok` is judged. A
// branch that returns early has a more exact message in *err; the others share the general one at
// the end.
bool ScenarioBuilder::Apply(const std::string& key, const std::string& value, std::string* err)
{
    Scenario& s = base_;
    bool ok = true;
    int iv = 0;
    if (key == "config") {
        // On a miss `iv` keeps its initial 0, so the cast still yields a valid enumerator while
        // `ok` reports the error.
        ok = Lookup(kConfigs, value, &iv);
        s.config = DeviceConfig(iv);
    } else if (key == "model") {
        s.model = value;
    } else if (key == "protocol") {
        ok = ParseInt(value, 0, 1, &s.protocol);
    } else if (key == "stall") {
        ok = ParseInt(value, 0, 1, &s.stall_type);
    } else if (key == "vendor") {
        s.vendor = value;
    } else if (key == "product") {
        s.product = value;
    } else if (key == "revision") {
        s.revision = value;
    } else if (key == "serial") {
        s.serial = value;
    } else if (key == "firmware") {
        s.firmware = value;
    } else if (key == "subfirmware") {
        s.subfirmware = value;
    } else if (key == "counter") {
        ok = ParseLong(value, &s.total_counter) && s.total_counter >= 0;
    } else if (key == "part1") {
        ok = ParseLong(value, &s.part1_counter) && s.part1_counter >= 0;
    } else if (key == "cmdversion") {
        ok = ParseInt(value, 0, 1, &s.cmd_version);
    } else if (key == "basic-dpi") {
        // One value sets both directions.
        ok = ParseInt(value, 0, 0xFFFF, &s.basic_xdpi);
        s.basic_ydpi = s.basic_xdpi;
    } else if (key == "max-width") {
        ok = ParseLong(value, &s.max_width) && s.max_width > 0;
    } else if (key == "max-length") {
        ok = ParseLong(value, &s.max_length) && s.max_length > 0;
    } else if (key == "mud") {
        ok = ParseInt(value, 0, 0xFFFF, &s.mud);
    } else if (key == "sheets") {
        ok = ParseInt(value, 0, 100000, &sheet_count_);
    } else if (key == "duplex") {
        duplex_ = true;
    } else if (key == "mode") {
        ok = ParseMode(value, &gray_);
    } else if (key == "size") {
        ok = size_given_ = ParseSize(value, &width_mm_, &length_mm_);
    } else if (key == "slant") {
        ok = ParseDouble(value, &slant_) && slant_ > -45 && slant_ < 45;
    } else if (key == "content") {
        ok = ParseContent(value, &content_);
        // Returns directly so that the reason given by ReadImage is not replaced by the general
        // message.
        if (ok && !ReadImage(&content_, err))
            return false;
    } else if (key == "platen") {
        ok = ParseContent(value, &s.platen);
        if (ok && !ReadImage(&s.platen, err))
            return false;
    } else if (key == "sheet") {
        // "N:ITEMS", as in "2:front=blank,mode=gray", is split at the first colon because an item
        // may hold one itself ("file:"). The probe checks the items and brings their images into
        // the cache; the text is kept and replayed in Build, when the sheet defaults are final. N
        // is not compared with the sheet count, which may still change.
        const auto colon = value.find(':');
        SheetSpec probe;
        ok = colon != std::string::npos && ParseInt(value.substr(0, colon), 1, 100000, &iv);
        if (ok && (!ApplySheetItems(value.substr(colon + 1), &probe, err) || !ReadImage(&probe.front, err) ||
                   !ReadImage(&probe.back, err)))
            return false;
        if (ok)
            overrides_.push_back({iv, value.substr(colon + 1), SheetOverride::Side::None, {}});
    } else if (key == "front-file" || key == "back-file") {
        // "N:PATH": everything after the sheet number's colon is the path,
        // whatever it holds (commas, '=', ':', blanks...).
        const auto colon = value.find(':');
        // Without a colon the path is empty, and the check below refuses the value.
        PageContent c{ContentKind::File, colon == std::string::npos ? "" : value.substr(colon + 1)};
        ok = colon != std::string::npos && ParseInt(value.substr(0, colon), 1, 100000, &iv) && !c.path.empty();
        if (ok && !ReadImage(&c, err))
            return false;
        if (ok)
            overrides_.push_back(
                {iv, {}, key == "front-file" ? SheetOverride::Side::Front : SheetOverride::Side::Back, c.path});
    } else if (key == "ahead") {
        ok = ParseInt(value, 0, 1000, &s.ahead);
    } else if (key == "cycle") {
        ok = ParseInt(value, 0, 100000, &s.cycle);
    } else if (key == "eject-polls") {
        ok = ParseInt(value, 0, 1000000, &s.eject_polls);
    } else if (key == "eject-bits") {
        // Bits the eject answer uses for its own report are refused: 0x0200 passes, 0x8000 does
        // not.
        ok = ParseInt(value, 0, 0xFFFF, &iv) && (unsigned(iv) & Scenario::kEjectReportedBits) == 0;
        s.eject_bits = unsigned(iv);
    } else if (key == "sense-bits") {
        // Here the constant names the allowed bits, the reverse of eject-bits: 0x50 passes, 0x20
        // does not.
        ok = ParseInt(value, 0, 0xFF, &iv) && (unsigned(iv) & ~Scenario::kSenseFreeBits) == 0;
        s.sense_bits = unsigned(iv);
    } else if (key == "length-polls") {
        ok = ParseInt(value, 0, 1000000, &s.length_polls);
    } else if (key == "length-refused") {
        s.length_refused = true;
    } else if (key == "damage") {
        SideDamage d;
        ok = ParseSideDamage(value, &d);
        if (ok)
            s.damages.push_back(d);
    } else if (key == "line-width") {
        ok = ParseInt(value, -1, 1, &s.line_width_offset);
    } else if (key == "resolution") {
        ok = ParseInt(value, 1, 0xFFFF, &s.resolution);
    } else if (key == "background") {
        ok = ParseInt(value, 0, 255, &iv);
        s.background = uint8_t(iv);
    } else if (key == "por") {
        // "tur:3" sets 3, and plain "tur" sets 1.
        const auto colon = value.find(':');
        const std::string what = value.substr(0, colon);
        int n = 1;
        ok = colon == std::string::npos || ParseInt(value.substr(colon + 1), 0, 1000000, &n);
        if (what == "tur")
            s.por_tur = n;
        else if (what == "inquiry")
            s.por_inquiry = n;
        else if (what == "modesense")
            s.por_modesense = n;
        else
            ok = false;
    } else if (key == "panel") {
        ok = value == "start" || value == "stop";
        s.panel = value == "start" ? 1 : 2;
    } else if (key == "error-history") {
        // Codes add up when the key is repeated, and the limit of 16 applies to the total.
        for (const std::string& code : Split(value, ','))
            s.error_history.push_back(code);
        ok = s.error_history.size() <= 16;
    } else if (key == "fault") {
        // "KIND@SHEET[:TRIGGER]": "jam@3:eject" is cut into "jam", "3" and "eject". Without a
        // trigger the default, ImageRead, stays.
        const auto at = value.find('@');
        SheetFault f;
        std::string where = at == std::string::npos ? "" : value.substr(at + 1);
        const auto colon = where.find(':');
        if (colon != std::string::npos) {
            ok = Lookup(kTriggers, where.substr(colon + 1), &iv);
            f.trigger = FaultTrigger(iv);
            where.resize(colon);
        }
        // Starts from the earlier `ok` so that a bad trigger is not forgotten when the kind is
        // good.
        ok = ok && at != std::string::npos && Lookup(kFaults, value.substr(0, at), &iv);
        f.kind = FaultKind(iv);
        int sheet = 0;
        ok = ok && ParseInt(where, 1, 100000, &sheet);
        // Kept with its sheet number because the sheets do not exist until Build.
        if (ok)
            faults_.push_back({sheet, f});
    } else if (key == "fail") {
        // The match syntax has no '=', so the first one separates it from the sense.
        const auto eq = value.find('=');
        FailRule r;
        ok = eq != std::string::npos && ParseCommandMatch(value.substr(0, eq), &r.match) &&
             ParseSense(value.substr(eq + 1), &r.sense);
        if (ok)
            s.fails.push_back(r);
    } else if (key == "reply") {
        // "bytes@MATCH:OFFSET=HEX" alone has an '=', and needs its offset.
        ReplyRule r;
        // The hex part is cut off first, since ParseRule wants the argument to end the text.
        // "bytes@0x12:8=4142" gives opcode 18, offset 8 and the bytes 0x41 and 0x42.
        const auto eq = value.find('=');
        // The two sides must agree: a Bytes rule without '=' is refused, and so is another kind
        // with one.
        ok = ParseRule(value.substr(0, eq), kReplies, &r.kind, &r.match, &r.arg) &&
             (r.kind == ReplyKind::Bytes) == (eq != std::string::npos);
        // The length is subtracted from the limit, not added to the offset, because a huge offset
        // could overflow the sum. With two bytes the highest offset is 16777213. The bytes must be
        // parsed before their size is used.
        if (ok && r.kind == ReplyKind::Bytes)
            ok = r.arg >= 0 && ParseHexBytes(value.substr(eq + 1), &r.bytes) &&
                 r.arg <= ReplyRule::kMaxReplyLength - long(r.bytes.size());
        if (ok)
            s.replies.push_back(r);
    } else if (key == "link") {
        LinkRule r;
        ok = ParseRule(value, kLinks, &r.kind, &r.match, &r.arg);
        if (ok)
            s.links.push_back(r);
    } else if (key == "record") {
        s.record_path = value;
    } else if (key == "scenario") {
        // The file's keys take effect at this point, so later keys can override them. Its own
        // message, with path and line, is passed on as it is.
        return ApplyFile(value, err);
    } else {
        *err = "unknown scenario key '" + key + "'";
        return false;
    }
    if (!ok)
        *err = "bad value '" + value + "' for '" + key + "'";
    return ok;
}

// Takes "--key value" and "--key=value". Arguments are applied as they are met, so those before a
// bad one have already taken effect.
bool ScenarioBuilder::ApplyArgs(const std::vector<std::string>& args, std::string* err, std::vector<std::string>* rest)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takes = false;
        // An argument without "--" gets an empty key and so takes the same path as an unknown
        // option.
        std::string key = a.compare(0, 2, "--") == 0 ? a.substr(2) : "";
        std::string value;
        // Split at the first '=' because values may hold more: "--sheet=2:mode=gray" gives the
        // value "2:mode=gray".
        const auto eq = key.find('=');
        const bool inline_value = eq != std::string::npos;
        if (inline_value) {
            value = key.substr(eq + 1);
            key.resize(eq);
        }
        if (key.empty() || !Known(key, &takes)) {
            if (!rest) {
                *err = "unknown option '" + a + "'";
                return false;
            }
            // Only this argument is passed on. A separate value after an unknown option follows on
            // the next turn, as it has no "--" either.
            rest->push_back(a);
            continue;
        }
        if (takes && !inline_value) {
            if (i + 1 >= args.size()) {
                *err = "option '" + a + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "--line-width -1"
            // work.
            value = args[++i];
        }
        if (!Apply(key, value, err))
            return false;
    }
    return true;
}

// Stops at the first bad line; the lines before it stay applied.
bool ScenarioBuilder::ApplyText(const std::string& text, std::string* err)
{
    int line_no = 0;
    for (const std::string& raw : Split(text, '\n')) {
        ++line_no;
        // A comment: '#' at the start of a line, or a '#' between blanks (or
        // at the end) after the value; the "#N" of a command match stays.
        auto blank = [&raw](std::size_t i) {
            // Past the end counts as blank, so a '#' closing the line starts a comment; '\r' does
            // too, for CRLF files.
            return i >= raw.size() || raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r';
        };
        std::size_t hash = 0;
        // In "sheets 3 # note" the '#' has blanks on both sides and the line is cut there. In
        // "fail #3=..." a digit follows, so the search goes on, finds nothing, and npos keeps the
        // whole line. Testing hash > 0 first keeps hash - 1 from wrapping round.
        while ((hash = raw.find('#', hash)) != std::string::npos && hash > 0 && !(blank(hash - 1) && blank(hash + 1)))
            ++hash;
        const std::string line = Trim(raw.substr(0, hash));
        if (line.empty())
            continue;
        // Only the first run of blanks separates key and value; blanks inside the value are kept.
        const auto sp = line.find_first_of(" \t");
        const std::string key = line.substr(0, sp);
        const std::string value = sp == std::string::npos ? "" : Trim(line.substr(sp));
        bool takes;
        // Equal flags mean a mismatch: a value is needed and missing, or present and not wanted.
        // Unknown keys skip this test and are reported by Apply.
        if (Known(key, &takes) && takes == value.empty()) {
            *err = "line " + std::to_string(line_no) + ": '" + key + (takes ? "' needs a value" : "' takes no value");
            return false;
        }
        if (!Apply(key, value, err)) {
            *err = "line " + std::to_string(line_no) + ": " + *err;
            return false;
        }
    }
    return true;
}

// The path is opened as given, so a relative one starts from the working directory, not from the
// file that names it. Binary mode leaves '\r' in the text for ApplyText to drop.
bool ScenarioBuilder::ApplyFile(const std::string& path, std::string* err)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *err = "cannot read scenario file " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ApplyText(text, err)) {
        *err = path + ": " + *err;
        return false;
    }
    return true;
}

// Fills in the facts of file content and accepts other kinds untouched. A file is read once per
// path string; a failed read is not cached, so it is tried again when named again.
bool ScenarioBuilder::ReadImage(PageContent* c, std::string* err)
{
    if (c->kind != ContentKind::File)
        return true;
    const auto known = images_.find(c->path);
    if (known != images_.end()) {
        c->facts = known->second;
        return true;
    }
    // The pixels are dropped; only the facts are kept.
    Raster ignored;
    if (!ReadImageFile(c->path, &ignored, &c->facts, err))
        return false;
    images_[c->path] = c->facts;
    return true;
}

// The const counterpart of ReadImage for Build: it looks in the cache and does not open files, and
// a path not found there leaves the facts as they are.
void ScenarioBuilder::KnownFacts(PageContent* c) const
{
    const auto known = images_.find(c->path);
    if (c->kind == ContentKind::File && known != images_.end())
        c->facts = known->second;
}

// Works on a copy and leaves the builder unchanged, so it can be called again after more keys. The
// order matters: defaults first, then overrides, which replace parts of them, then faults.
Scenario ScenarioBuilder::Build() const
{
    Scenario s = base_;
    s.sheets.clear();
    for (int i = 0; i < sheet_count_; ++i) {
        SheetSpec sh;
        sh.front = content_;
        sh.back = duplex_ ? content_ : PageContent{ContentKind::Blank, {}};
        sh.width_mm = width_mm_;
        sh.length_mm = length_mm_;
        sh.slant_deg = slant_;
        sh.size_given = size_given_;
        sh.gray = gray_;
        s.sheets.push_back(sh);
    }
    // The item texts already passed on the probe in Apply, so no message is expected here.
    std::string ignored;
    // Overrides run in the order given, so the later one wins for the same side or item. Those for
    // sheets beyond the count are skipped, which also keeps the index in range.
    for (const SheetOverride& o : overrides_)
        if (o.number <= sheet_count_) {
            SheetSpec& sh = s.sheets[std::size_t(o.number - 1)];
            if (o.side == SheetOverride::Side::Front)
                sh.front = PageContent{ContentKind::File, o.path};
            else if (o.side == SheetOverride::Side::Back)
                sh.back = PageContent{ContentKind::File, o.path};
            else
                ApplySheetItems(o.items, &sh, &ignored);
            // An override replaces the whole PageContent with a bare path, so the facts have to be
            // put back from the cache.
            KnownFacts(&sh.front);
            KnownFacts(&sh.back);
        }
    // A sheet holds one fault, so the last one given for it replaces the others.
    for (const auto& f : faults_)
        if (f.first <= sheet_count_)
            s.sheets[std::size_t(f.first - 1)].fault = f.second;
    return s;
}

} // namespace scanemu
