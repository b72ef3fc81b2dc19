#include "CommandLog.h"

#include "Bytes.h"

#include <cstdio>
#include <fstream>

namespace scanemu {

namespace {

std::string CountersText(const Counters& c)
{
    char b[200];
    std::snprintf(b, sizeof b, "fed=%ld started=%ld delivered=%ld finished=%ld ejected=%ld faulted=%ld hopper=%ld",
                  c.sheets_fed, c.sheets_started, c.images_delivered, c.sheets_finished, c.sheets_ejected,
                  c.sheets_faulted, c.hopper);
    return b;
}

std::string Compact(const std::vector<uint8_t>& v, std::size_t limit)
{
    std::string s = Hex(v, limit);
    for (char& ch : s)
        if (ch == ' ')
            ch = '.';
    return s.empty() ? "-" : s;
}

} // namespace

std::string CommandLog::Text(const Counters& now) const
{
    std::string out = "# scanner emulator record\n";
    char b[128];
    for (const CommandRecord& r : commands) {
        std::snprintf(b, sizeof b, "cmd %ld t=%llu cdb=", r.seq, static_cast<unsigned long long>(r.time_ns / 1000));
        out += b;
        out += Compact(r.cdb, 16);
        std::snprintf(b, sizeof b, " out=%zu in=%zu status=%d sense=", r.data_out.size(), r.data_in, r.good ? 0 : 2);
        out += b;
        out += r.good ? "-" : r.sense.Text();
        out += " " + CountersText(r.counters);
        out += " data=" + Compact(r.data_out, 64) + "\n";
    }
    for (const std::string& e : link_events)
        out += "link " + e + "\n";
    for (const std::string& h : rule_hits)
        out += "rule " + h + "\n";
    for (const std::string& a : anomalies)
        out += "anomaly " + a + "\n";
    out += "counters " + CountersText(now) + "\n";
    return out;
}

bool CommandLog::WriteFile(const std::string& path, const Counters& now) const
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << Text(now);
    return bool(f);
}

} // namespace scanemu
