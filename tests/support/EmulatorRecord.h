// Reading the scanner emulator's record (--record FILE), which its link
// server writes when the link closes, in another process than the test's.
// The record ends with its counters line; only a text whose last line is
// that line, ended by its line end, is the whole record.
#pragma once

#include <filesystem>
#include <string>

#include "support/TempRoot.h"
#include "support/WaitFor.h"

namespace qortest {

// The record's last line, its counters ("counters fed=7 started=4 ...")
// with its line end; empty while the text has no such line whole.
inline std::string RecordCounters(const std::string& record)
{
    static const std::string kCounters = "counters ";
    if (record.empty() || record.back() != '\n')
        return std::string();
    const std::size_t last = record.rfind('\n', record.size() - 2);
    const std::size_t begin = last == std::string::npos ? 0 : last + 1;
    if (record.compare(begin, kCounters.size(), kCounters) != 0)
        return std::string();
    return record.substr(begin);
}

// Waits for the whole record at `path`; *record is the text as last read
// (empty when there was none).  False when it did not come whole.
inline bool AwaitRecord(const std::filesystem::path& path, std::string* record)
{
    return WaitFor([&] {
        *record = ReadFile(path);
        return !RecordCounters(*record).empty();
    });
}

} // namespace qortest
