#include "vs/Tamor_LLiPm/Adjust.h"

#include <new>

#include "Log.h"
#include "vs/Command/ScanParam.h"
#include "vs/Driver/DriverClock.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

namespace {
constexpr long kClockPerSecond = 1000000; // clock() ticks per second on this platform
constexpr long kSkipAfterSeconds = 3600;
constexpr unsigned char kAdjustArea = 0x11;
} // namespace

IAdjust::IAdjust(CQorDriver* driver)
    : m_driver(driver), m_pending(true), m_time(driver_clock()), m_spp(3), m_bps(8), m_xdpi(300), m_ydpi(300),
      m_duplex(false)
{}

void IAdjust::adjustment_done()
{
    m_pending = false;
    m_time = driver_clock();
    CSettings* s = m_driver->settings();
    if (s == nullptr)
        return;
    m_spp = s->spp_from_scanner();
    m_bps = s->bps_from_scanner();
    m_xdpi = s->xdpi_from_scanner();
    m_ydpi = s->ydpi_from_scanner();
    m_duplex = s->duplex_from_scanner();
}

bool IAdjust::skip_adjustment()
{
    WriteLog("skip_adjustment() start");
    if (m_pending)
        return false;
    bool skip = (driver_clock() - m_time) / kClockPerSecond > kSkipAfterSeconds;
    CSettings* s = m_driver->settings();
    if (s != nullptr) {
        if (m_spp == s->spp_from_scanner() && m_bps == s->bps_from_scanner() && m_xdpi == s->xdpi_from_scanner() &&
            m_ydpi == s->ydpi_from_scanner() && m_duplex == s->duplex_from_scanner()) {
            WriteLog("Nothing chaned in scaning settings. So adjustment processing will be skipped.");
            skip = true;
        }
        if (m_driver->prescan() && s->no_feeder())
            skip = true;
    }
    WriteLog("skip_adjustment() end %s", skip ? "skip" : "not skip");
    return skip;
}

CAdjust::CAdjust(CQorDriver* driver) : IAdjust(driver) {}

int CAdjust::adjust()
{
    WriteLog("CAdjust::adjust() start");
    CSettings* s = m_driver->settings();
    if (s != nullptr) {
        CScanParam area(CScanParam::tagPAGE_CODE_TYPE(kAdjustArea), 0);
        area.ulx_of_paper(s->xoffset_from_scanner(true));
        area.uly_of_paper(s->yoffset_from_scanner(true));
        area.width_of_paper(s->width_from_scanner(true));
        area.length_of_paper(s->length_from_scanner(true));
        m_driver->exec_write(area);
        area.identification(1);
        m_driver->exec_write(area);
    }
    WriteLog("CAdjust::adjust() end");
    return 0;
}

IAdjust* Adjust(CQorDriver* driver) { return new (std::nothrow) CAdjust(driver); }
