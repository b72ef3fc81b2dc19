/*
 * Routes a write by its transfer data type. Type 0x8C splits on the identification: zero is
 * service data, anything else user data. User data equal to the block held for the scanner is
 * stored but not forwarded.
 */
#include "vs/Procedure/Send.h"

#include <cstring>

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/Settings.h"

int CSend::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    CStreamCmd send(cdb, cdb_length, data, data_length);
    switch (send.transfer_data_type()) {
    case 0x03: return OnGamma(send);
    case 0x8C: return send.transfer_identification() != 0 ? OnUserData(send) : OnServiceData(send);
    default: return CWriteProc::Command(cdb, cdb_length, data, data_length);
    }
}

int CSend::OnGamma(CStreamCmd& send)
{
    long colour = send.gamma_colortype();
    // Tested before gamma_download(), so these colour types are forwarded even when the download
    // flag is set.
    if (colour == 0x1C || colour == 0x1D || colour == 0x3C)
        return forward(send);
    if (send.gamma_download())
        store_to_scanner(send);
    return 0;
}

int CSend::OnServiceData(CStreamCmd& send) { return forward(send); }

int CSend::OnUserData(CStreamCmd& send)
{
    CStreamCmd& stored = settings().user_data_cmd(CSettings::DIRECTION_SCANNER);
    store_from_application(send);
    // Runs before the comparison, so the changed data is what gets compared and sent.
    change_userdata(send);

    // The first test that matches wins: 0 stored bytes against 16 sent gives 277, and 16 against
    // 32 gives 278.
    int why = 0; // source line of the difference, 0 when only the bytes differ
    if (stored.data() == nullptr || send.data() == nullptr)
        why = 275;
    else if (send.data_length() == 0)
        why = 276;
    else if (stored.data_length() == 0)
        why = 277;
    else if (stored.data_length() != send.data_length())
        why = 278;
    else if (std::memcmp(stored.data(), send.data(), static_cast<std::size_t>(send.data_length())) == 0) {
        store_to_scanner(send);
        return 0;
    }
    if (why != 0)
        WriteLog("L:%d,F:%s", why, "Command");
    store_to_scanner(send);
    return forward(send);
}

void CSend::change_userdata(CStreamCmd&) {}
