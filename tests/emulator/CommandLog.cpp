/*
 * Turns the collected command records and event lists into one plain text report and replaces the
 * report file with it in a single step. Text builds the whole report in memory; WriteFile puts it
 * into a fresh file in the target's own directory and renames that over the target, so a failure
 * on the way leaves the earlier report as it was.
 */
#include "CommandLog.h"

#include "Bytes.h"
#include "FdIo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace scanemu {

namespace {

std::string CountersText(const Counters& c)
{
    // The labels take 60 characters and seven non-negative 64-bit counts at most 133, so the
    // longest such text is 193 plus its terminator.
    char b[200];
    std::snprintf(b, sizeof b, "fed=%ld started=%ld delivered=%ld finished=%ld ejected=%ld faulted=%ld hopper=%ld",
                  c.sheets_fed, c.sheets_started, c.images_delivered, c.sheets_finished, c.sheets_ejected,
                  c.sheets_faulted, c.hopper);
    return b;
}

// Keeps a dump free of spaces, which separate the fields of a line: 00 1A FF becomes 00.1A.FF, and
// no bytes become "-" so that the field is never blank.
std::string Compact(const std::vector<uint8_t>& v, std::size_t limit)
{
    std::string s = Hex(v, limit);
    for (char& ch : s)
        if (ch == ' ')
            ch = '.';
    return s.empty() ? "-" : s;
}

// A new file beside `path` under a name of its own (*made), opened for
// writing; -1 when none could be made.  It is always made afresh: a file or
// link found under the name is never written through.
int CreateBeside(const std::string& path, std::string* made)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld-%08x.new", static_cast<long>(getpid()),
                      static_cast<unsigned>(entropy()));
        *made = path + suffix;
        const int fd = open(made->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors, such as a missing
        // directory, would just repeat.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
        // The dump stops at 64 bytes while out= gives the full size.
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
    const std::string text = Text(now);
    std::string temp;
    const int fd = CreateBeside(path, &temp);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.data(), text.size());
    // close runs first and in every case, so the descriptor is released; its result counts because
    // a write error may surface only there.
    if (close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace scanemu
