// Scan settings for the scan engine's tests, sent through the driver core
// as an application sends them: both windows, scan parameter pages 0 and 2,
// and the SCAN command (stored only, or run, which starts a batch job).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vs/Command/ScanCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/support/DriverFixture.h"

namespace qortest {

enum Composition {
    BW = 0,
    GRAY = 2,
    COLOUR = 5
};

struct ScanSetup {
    Composition mode = GRAY;
    int dpi = 100;
    bool duplex = false;
    bool scanahead = true; // the application's scan-ahead (page 2 batch bit)
    bool folio = false;
    bool skip_blank = false;
    int blank_level = 0;
    long width = 1200; // window units (the emulator's unit is 1/1200 inch)
    long length = 1800;
};

// A window block as the application sends it.
inline std::vector<unsigned char> WindowBlock(const ScanSetup& s, int id)
{
    std::vector<unsigned char> w(52, 0);
    w[8] = static_cast<unsigned char>(id);
    w[10] = static_cast<unsigned char>(s.dpi >> 8), w[11] = static_cast<unsigned char>(s.dpi);
    w[12] = w[10], w[13] = w[11];
    for (int i = 0; i < 4; ++i) {
        w[22 + i] = static_cast<unsigned char>(s.width >> (24 - 8 * i));
        w[26 + i] = static_cast<unsigned char>(s.length >> (24 - 8 * i));
    }
    w[30] = 128, w[32] = 128;
    w[33] = static_cast<unsigned char>(s.mode);
    w[34] = s.mode == BW ? 1 : 8;
    w[41] = 80;
    return w;
}

inline int SetParam(CQorDriver& d, int page, std::vector<unsigned char> data)
{
    unsigned char cdb[10] = {0xE5, 0, static_cast<unsigned char>(page), 0, 0, 0, 0, 0, 0x10, 0};
    return d.CommandWrite(cdb, 10, data.data(), static_cast<long>(data.size()));
}

// Sends both windows and pages 0 and 2.
inline void Configure(CQorDriver& d, const ScanSetup& s)
{
    for (int id : {0, 1}) {
        std::vector<unsigned char> w = WindowBlock(s, id);
        unsigned char cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
        ASSERT_EQ(0, d.CommandWrite(cdb, 10, w.data(), 52));
    }
    std::vector<unsigned char> page0(16, 0);
    if (s.skip_blank)
        page0[10] = 0x04;
    page0[14] = static_cast<unsigned char>(s.blank_level);
    ASSERT_EQ(0, SetParam(d, 0, page0));
    std::vector<unsigned char> page2(16, 0);
    if (s.scanahead)
        page2[6] = 0x40;
    if (s.folio)
        page2[15] = 0x01;
    ASSERT_EQ(0, SetParam(d, 2, page2));
}

// Stores the SCAN command of both directions as the model's scan procedure
// does (it changes nothing), without starting a job.
inline void StoreScan(CQorDriver& d, bool duplex)
{
    CScanCmd scan;
    scan.Duplex(duplex);
    d.settings()->store(scan, CSettings::DIRECTION_APPLICATION);
    d.settings()->store(scan, CSettings::DIRECTION_SCANNER);
}

// Runs SCAN through the driver: the batch job starts.
inline int StartScan(CQorDriver& d, bool duplex)
{
    unsigned char cdb[6] = {0x1B, 0, 0, 0, static_cast<unsigned char>(duplex ? 2 : 1), 0};
    unsigned char list[2] = {0, 1};
    return d.CommandWrite(cdb, 6, list, duplex ? 2 : 1);
}

// n small sheets (30 x 40 mm) of the synthetic document, with content on
// their backs when asked.
inline scanemu::Scenario SmallSheets(int n, bool backs = false)
{
    scanemu::Scenario s;
    for (int i = 0; i < n; ++i) {
        scanemu::SheetSpec sheet;
        sheet.width_mm = 30;
        sheet.length_mm = 40;
        if (backs)
            sheet.back = sheet.front;
        s.sheets.push_back(sheet);
    }
    return s;
}

// A driver probed against an emulator with an empty feeder, whose settings
// a test changes with Settings().
class SettingsTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(0, Probe());
    }
    void Settings(const ScanSetup& s)
    {
        Configure(*driver_, s);
        StoreScan(*driver_, s.duplex);
    }
};

} // namespace qortest
