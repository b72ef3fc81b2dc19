// The record of everything the scanner received: every command with its
// descriptor, data, time, outcome and the paper counters after it; link
// events of the program faces; and anomalies (host behaviour that a real
// scanner would not expect, such as a descriptor length that differs from
// the operation code's).
#pragma once

#include "Sense.h"
#include "SheetFlow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scanemu {

struct CommandRecord {
    long seq = 0;         // 1 for the first command
    uint64_t time_ns = 0; // from the core's clock
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data_out;      // what the host sent
    std::size_t data_in = 0;            // bytes delivered to the host
    std::vector<uint8_t> data_in_bytes; // their copy (not kept for image data)
    bool good = true;                   // false: CHECK CONDITION
    Sense sense;                        // with !good
    Counters counters;                  // after the command

    uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
};

class CommandLog {
public:
    std::vector<CommandRecord> commands;
    std::vector<std::string> link_events;
    std::vector<std::string> rule_hits; // the scenario's --fail and --reply rules that fired
    std::vector<std::string> anomalies;

    // Text form: one "cmd" line per command, then "link", "rule" and
    // "anomaly" lines and a final "counters" line.
    std::string Text(const Counters& now) const;
    // Writes the text to a new file beside `path`, which then takes its
    // name: a reader of `path` sees the record that was there or the new
    // one, each whole, never one cut short.  False when it cannot.
    bool WriteFile(const std::string& path, const Counters& now) const;
};

} // namespace scanemu
