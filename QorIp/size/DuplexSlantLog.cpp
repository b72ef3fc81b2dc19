// The two-sided size detector's slant log: one line per page appended to
// /tmp/detectslant.log, only when that file exists, ours, when the first page
// asks.
#include <cmath>
#include <cstdio>

#include "FixedPath.h"
#include "Log.h"
#include "TrustedFile.h"
#include "QorIp/size/DetectSizeWithDuplex2.h"

namespace {

constexpr const char* kSlantLog = "/tmp/detectslant.log";
constexpr double kPi = 3.14159265358979323846;

// Checked once per process; written under the logging module's lock.
bool g_IsInitialized = false;
std::FILE* g_dsoutput = nullptr;

// Opens the log at the first call when its file is ours.  A refused file is
// left in *refused for the caller to report once the lock is given back.
bool OpenOnce(FileTrust* refused = nullptr)
{
    if (!g_IsInitialized) {
        g_IsInitialized = true;
        char real[kFixedPathMax];
        fixed_path(kSlantLog, real, sizeof real);
        const FileTrust verdict = check_switch_file(real);
        if (verdict == FileTrust::Usable)
            g_dsoutput = open_log_file(real, LogOpen::Append);
        else if (refused != nullptr)
            *refused = verdict;
    }
    return g_dsoutput != nullptr;
}

} // namespace

bool CDetectSizeWithDuplex2::IsOutputSlantLog()
{
    FileTrust refused = FileTrust::Missing;
    bool on;
    {
        LogLock lock;
        on = OpenOnce(&refused);
    }
    char real[kFixedPathMax];
    report_refused_switch(fixed_path(kSlantLog, real, sizeof real), refused);
    return on;
}

void CDetectSizeWithDuplex2::OutputSlantData_ForDebug(Qor::tagPOINT& slant)
{
    LogLock lock;
    if (!OpenOnce())
        return;
    if (slant.x == 1 && slant.y == 0) {
        std::fputs("\r\nCannot detect!", g_dsoutput);
    } else {
        long x = slant.x, y = slant.y;
        if (y >= x) {
            const long t = x;
            x = y;
            y = -t;
        }
        std::fprintf(g_dsoutput, "%ld,%ld,%f", x, y, std::atan2(static_cast<double>(y), x) * 180 / kPi);
    }
    std::fputc('\n', g_dsoutput);
    std::fflush(g_dsoutput);
}

void CDetectSizeWithDuplex2::OutputSlantData_ForDebugDuplex(Qor::tagPOINT& slant)
{
    if (m_bIsFront)
        OutputSlantData_ForDebug(slant);
    m_bIsFront = !m_bIsFront;
}
