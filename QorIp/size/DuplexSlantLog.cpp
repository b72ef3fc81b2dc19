// The two-sided size detector's slant log: one line per page appended to
// /tmp/detectslant.log, only when that file exists when the first page asks.
#include <cmath>
#include <cstdio>

#include "FixedPath.h"
#include "Log.h"
#include "QorIp/size/DetectSizeWithDuplex2.h"
#include "QorIp/core/QorLogger.h"

namespace {

constexpr const char* kSlantLogName = "detectslant.log";
constexpr const char* kSlantLog = "/tmp/detectslant.log";
constexpr double kPi = 3.14159265358979323846;

// Checked once per process; written under the logging module's lock.
bool g_IsInitialized = false;
std::FILE* g_dsoutput = nullptr;

bool OpenOnce()
{
    if (!g_IsInitialized) {
        g_IsInitialized = true;
        if (Qor::QorLogger::isEnabled(kSlantLogName)) {
            char real[kFixedPathMax];
            g_dsoutput = std::fopen(fixed_path(kSlantLog, real, sizeof real), "a");
        }
    }
    return g_dsoutput != nullptr;
}

} // namespace

bool CDetectSizeWithDuplex2::IsOutputSlantLog()
{
    LogLock lock;
    return OpenOnce();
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
