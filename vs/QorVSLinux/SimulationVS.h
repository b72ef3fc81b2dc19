// The simulation scanner: an IVS that needs no scanner.  It keeps the VS
// parameters in maps (no defaults, no live parameters) and hands out ten
// blank pages per scan or prescan, made by the model from the page-size
// parameters.  Its pages are independent objects, each freed by its own
// Release in any order.
//
// Only the largest page is there from the start: the driver builds its
// offered sizes, its "Maximum" and the scan-area ranges from it, so a
// scanner that took no page would offer no size, not even the A4 it
// starts at.  The simulated scanner takes what the scanner takes.
#pragma once

#include <map>
#include <memory>

#include "IVS.h"
#include "vs/QorVSLinuxClass/VSImage.h"
#include "vs/QorVSLinuxClass/VSWindowMaps.h"

class CPage;

class CSimulationVS final : public IVS {
public:
    static constexpr long kPagesPerScan = 10;
    // The largest page, in dots at 600 dpi: 8.5 x 14 in.
    static constexpr long kMaxWidth600Dpi = 5100;
    static constexpr long kMaxLength600Dpi = 8400;

    CSimulationVS()
        : m_pages(0), m_values{{VS_MAX_WIDTH_600DPI, kMaxWidth600Dpi}, {VS_MAX_LENGTH_600DPI, kMaxLength600Dpi}}
    {}
    CSimulationVS(const CSimulationVS&) = delete;
    CSimulationVS& operator=(const CSimulationVS&) = delete;

    long scan() override;
    long prescan() override;
    long image(IVSImage** out) override;
    long scanning() override { return 0; }
    long abort() override { return 0; }
    long stop() override { return 0; }
    long set(long id, long value) override;
    long get(long id) override;
    long setmulti(long id, long value, long window) override { return m_windows.set(id, value, window); }
    long getmulti(long id, long window) override { return m_windows.get(id, window); }
    long Release() override;

private:
    ~CSimulationVS() = default;

    long m_pages;
    std::map<long, long> m_values;
    CVSWindowMaps m_windows;
};

// A simulation page: owns its page, which Release deletes with the object.
class CVSSimulationImage final : public CVSPageImage {
public:
    explicit CVSSimulationImage(CPage* page);

    long Release() override;

private:
    ~CVSSimulationImage();

    std::unique_ptr<CPage> m_owned;
};
