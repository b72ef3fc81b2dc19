// CDetectResolution: the resolution detector behind DetectResolution.
#pragma once

#include <cstdint>

#include "QorIp/classify/DetectResolution.h"
#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

class CDetectResolution {
public:
    CDetectResolution() = default;
    ~CDetectResolution() { UnInit(); }
    CDetectResolution(const CDetectResolution&) = delete;
    CDetectResolution& operator=(const CDetectResolution&) = delete;

    long Init(const tagDETECT_RESOLUTION_INFO* info);
    long UnitInit(const tagDETECT_RESOLUTION_INFO* info);
    long Process(const tagQORIMAGEINFO* image);
    long LineProc(const unsigned char* line);
    long LineProcV(const unsigned char* line);
    long LineProcS(const unsigned char* line);
    void LineProcEnd();
    bool CalcResult();
    // 2 ((a c) >> 10) > b - a, the product without overflow.
    static bool CompareEdgeCount(uint32_t a, uint32_t b, uint32_t c);
    long GetResult(tagDETECT_RESOLUTION_INFO* info);
    void UnInit();

    long unitWidth() const { return m_lUnitWidth; }
    long unitHeight() const { return m_lUnitHeight; }
    long unitsAcross() const { return m_lUnitsAcross; }
    long unitRows() const { return m_lUnitRows; }

private:
    // One edge sequence: direction and steps since the last counted edge.
    struct Sequence {
        unsigned char direction;
        uint32_t run;
    };
    struct Counts {
        uint32_t e;
        uint32_t c1;
        uint32_t c2;
    };
    struct Pass {
        IpVector<uint32_t> e;
        IpVector<uint32_t> c1;
        IpVector<uint32_t> c2;
        uint32_t total = 0;
    };
    void Step(Sequence& seq, int d, Counts& run) const;
    // Adds the running counts into the current unit of the pass.
    void Flush(Pass& pass, Counts& run, long column) const;
    // Walks one line of steps with unit columns; step(x, counts) makes step x.
    template <class StepAt> void Walk(Pass& pass, long first, StepAt step);

    long m_lLineLength = 0;
    long m_lLineCount = 0;
    long m_lXRes = 0;
    long m_lYRes = 0;
    long m_lEdgeThreshold = 0;
    long m_lCompareRatio = 0;
    long m_lResolution = 0;
    long m_lLinesDone = 0;
    IpVector<unsigned char> m_ownLine;
    const unsigned char* m_pPrevLine = nullptr;
    IpVector<Sequence> m_pEdgeData;
    long m_lUnitWidth = 0;
    long m_lUnitHeight = 0;
    long m_lUnitsAcross = 0;
    long m_lUnitRows = 0;
    long m_lUnitRow = 0;
    long m_lRowLines = 0;
    Pass m_v;
    Pass m_s;
    long m_lLeft = 0;
    long m_lRight = 0;
    long m_lTop = 0;
    long m_lBottom = 0;
    long m_lSkip = 0;
    long m_lRemaining = 0;
};

} // namespace Ip
} // namespace Qor
