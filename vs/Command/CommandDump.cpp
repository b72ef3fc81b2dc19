// Diagnostic dumps of commands: the command logs (every command entering the
// driver and every command sent to the scanner) and the object dumps into
// the main log.  Nothing is formatted while logging is off.
#include <cstdio>
#include <cstring>

#include "Log.h"
#include "vs/Command/Command.h"
#include "vs/Command/OpCode.h"

namespace {

struct NameRow {
    unsigned char code;
    const char* name;
};

// Searched from the top; the first match wins.
const NameRow kNames[] = {
    {OP_REQUEST_SENSE, "RequestSense"},
    {OP_TEST_UNIT_READY, "TestUnitReady"},
    {OP_INQUIRY, "Inquiry"},
    {OP_MODE_SELECT, "ModeSelect"},
    {OP_SET_WINDOW, "SetWindow"},
    {OP_GET_WINDOW, "GetWindow"},
    {OP_DEFINE_SCAN_MODE, "DefineScanMode"},
    {OP_GET_SCAN_MODE, "GetScanMode"},
    {OP_SCAN, "Scan"},
    {OP_READ, "Read"},
    {OP_SEND, "Send"},
    {OP_STOP_BATCH, "StopBatch"},
    {OP_OBJECT_POSITION, "ObjectPosition"},
    {OP_SET_ADJUST_DATA, "SetAdjustData"},
    {OP_GET_ADJUST_DATA, "GetAdjustData"},
    {OP_GET_SCANNER_STATUS, "GetScannerStatus"},
    {OP_SET_SCAN_PARAMETER, "SetScanParameter"},
    {OP_GET_SCAN_PARAMETER, "GetScanParameter"},
};

// A byte takes five characters, so 128 data bytes need 640 and fit with room for the terminator.
// Raising the limits below much further would cut lines short.
constexpr std::size_t kTextSize = 1024;
constexpr long kCmdLogDataMax = 128; // data bytes on a command-log line
constexpr long kObjectDumpMax = 64;  // bytes on a main-log dump line

// A line of "0x%02x " groups, cut where the text buffer ends.
class HexLine {
public:
    HexLine() { m_text[0] = '\0'; }
    void append_text(const char* s)
    {
        // snprintf returns the length the full text would have had, even when it was cut, so the
        // result has to go through advance and not straight into m_used.
        int n = std::snprintf(m_text + m_used, kTextSize - m_used, "%s", s);
        advance(n);
    }
    void append_bytes(const unsigned char* bytes, long count)
    {
        // A null pointer adds nothing and leaves the line as it was.
        for (long i = 0; i < count && bytes != nullptr; ++i)
            advance(std::snprintf(m_text + m_used, kTextSize - m_used, "0x%02x ", bytes[i]));
    }
    const char* text() const { return m_text; }

private:
    // Keeps m_used at 1023 or below. Otherwise kTextSize - m_used would wrap to a huge size_t, and
    // the next snprintf would write past the buffer. A negative result, which signals an error, is
    // ignored.
    void advance(int n)
    {
        if (n > 0)
            m_used += static_cast<std::size_t>(n);
        if (m_used >= kTextSize)
            m_used = kTextSize - 1;
    }
    char m_text[kTextSize];
    std::size_t m_used = 0;
};

long at_most(long n, long cap)
{
    if (n < 0)
        return 0;
    return n > cap ? cap : n;
}

using LineWriter = int (*)(const char* fmt, ...);

// Shared by both command logs, which differ in the writer passed in. The head line joins the name
// and up to ten CDB bytes; the data goes on a line of its own.
void command_log(LineWriter write, const unsigned char* cdb, long cdb_length, const unsigned char* data,
                 long data_length)
{
    if (!IsLogMode() || cdb == nullptr)
        return;
    char name[32];
    HexLine head;
    head.append_text(cdb_name(name, cdb[0]));
    head.append_bytes(cdb, at_most(cdb_length, CCommand::kCdbSize));
    // The text is passed as an argument and not as the format, so its contents are not read as
    // conversions.
    write("%s", head.text());

    // The test is on the pointer alone: data with length 0 still produces an empty line.
    if (data != nullptr) {
        HexLine body;
        body.append_bytes(data, at_most(data_length, kCmdLogDataMax));
        write("%s", body.text());
    }
}

} // namespace

char* cdb_name(char* out, unsigned char opcode)
{
    // Stays in place when no row matches, so an unknown code is logged as "[uk]".
    const char* name = "uk";
    for (const NameRow& row : kNames) {
        if (row.code == opcode) {
            name = row.name;
            break;
        }
    }
    // sprintf has no bound, so the table limits the size: the longest names have 16 characters,
    // which with brackets and NUL makes 19 of the 20 bytes promised. A longer name would need
    // larger buffers at the callers.
    std::sprintf(out, "[%s]", name);
    return out;
}

void CCommand::exec_dump(const unsigned char* cdb, long cdb_length, const unsigned char* data, long data_length)
{
    command_log(WriteCmdLog, cdb, cdb_length, data, data_length);
}

void CCommand::exec_dump2(const unsigned char* cdb, long cdb_length, const unsigned char* data, long data_length)
{
    command_log(WriteCmdLog2, cdb, cdb_length, data, data_length);
}

// Cuts the bytes at 64 and writes one line, which is empty for a null pointer or a length of 0 or
// less.
void CCommand::cmd_dump(const unsigned char* data, long len)
{
    if (!IsLogMode())
        return;
    HexLine line;
    line.append_bytes(data, at_most(len, kObjectDumpMax));
    WriteLog("%s", line.text());
}

// Gives two separate lines, each with its own limit of 64 bytes.
void CCommand::cmd_dump(const unsigned char* a, long alen, const unsigned char* b, long blen)
{
    cmd_dump(a, alen);
    cmd_dump(b, blen);
}

void CCommand::dump()
{
    if (!IsLogMode())
        return;
    // Virtual, so the subclass's title comes before the bytes. The CDB is not part of this dump;
    // cdb_dump writes it.
    dump_title();
    if (m_data != nullptr)
        cmd_dump(m_data, m_length);
}

void CCommand::cdb_dump()
{
    if (!IsLogMode())
        return;
    dump_title();
    // Uses the command's CDB length, so a 6-byte command shows six bytes and not the whole array.
    cmd_dump(m_cdb, m_cdb_length);
}
