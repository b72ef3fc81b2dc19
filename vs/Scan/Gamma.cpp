// IScan::gamma: the built-in gamma table of one colour from the
// application's brightness and contrast, through the pipeline's gamma step.
#include <algorithm>
#include <cstring>

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/IScan.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"

namespace {

// The record's table of a colour code, or -1 for any other code.
int table_of(long colour)
{
    switch (colour) {
    case CStreamCmd::ID_GAMMA_GRAY: return 0;
    case CStreamCmd::ID_GAMMA_RED: return 1;
    case CStreamCmd::ID_GAMMA_GREEN: return 2;
    case CStreamCmd::ID_GAMMA_BLUE: return 3;
    default: return -1;
    }
}

} // namespace

void IScan::gamma(void* table, long length, long brightness, long contrast, long colour)
{
    using namespace Qor::LLiPm;
    // The caller's table is written within its length, never past 256 bytes.
    const long n = table == nullptr ? 0 : std::min<long>(std::max<long>(length, 0), kGRCTableSize);
    if (n == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(table);

    tagGRCINFO record{};
    record.ulSize = sizeof record;
    record.ucBrightness = static_cast<unsigned char>(brightness);
    record.ucContrast = static_cast<unsigned char>(contrast);
    CImg empty;
    LLiPm_GRC(empty, &record, colour == CStreamCmd::ID_GAMMA_GRAY ? COLOR_MODE_GRAY : COLOR_MODE_COLOR, false);
    const int which = table_of(colour);
    if (which >= 0)
        std::memcpy(out, record.table[which], static_cast<std::size_t>(n));

    if (std::all_of(out, out + n, [](unsigned char b) { return b == 0; })) {
        WriteLog("data  array is all emty. ERROR");
        for (long i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(i);
    }
}
