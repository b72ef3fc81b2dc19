// A device-management agent stand-in for the device library's tests: it
// records what it is handed.  The partial variant lacks setFirmVersion.
#include <cstring>

#include "Export.h"
#include "FakeHubrelState.h"
#include "vs/Driver/Ledgra.h"

namespace {
FakeHubrelState g_state = {};

void copy_text(char (&out)[64], const char* text)
{
    std::memset(out, 0, sizeof out);
    if (text != nullptr)
        std::strncpy(out, text, sizeof out - 1);
}
} // namespace

extern "C" {

QOR_EXPORT FakeHubrelState* FakeHubrel_State() { return &g_state; }

QOR_EXPORT void setSerialNumber(const char* serial)
{
    ++g_state.serial_calls;
    copy_text(g_state.serial, serial);
}

#ifndef FAKE_HUBREL_PARTIAL
QOR_EXPORT void setFirmVersion(const char* firm)
{
    ++g_state.firm_calls;
    copy_text(g_state.firm, firm);
}
#endif

QOR_EXPORT void setNewScanHistoryTable(tagSCAN_HISTORY_TABLE* table)
{
    ++g_state.table_calls;
    static_assert(sizeof(tagSCAN_HISTORY_TABLE) <= sizeof g_state.table, "record holds the table");
    std::memcpy(g_state.table, table, sizeof *table);
}

} // extern "C"
