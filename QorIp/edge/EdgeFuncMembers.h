// The numbered edge functions: each fixes only its level table over one of
// the line filters of QorIp/EdgeFunc.h.  The G and B members of the planar
// colour object are their R member's twins.
#pragma once

#include "QorIp/edge/EdgeFunc.h"
#include "QorIp/edge/EdgeLevels.h"

// Base's line filter with the level table L.
template <class Base, long (*L)(long)> class CEdgeFuncLevels : public Base {
public:
    int MakeLevelTable() override { return this->FillLevelTable(L); }
};

class CEdgeFunc1 : public CEdgeFuncNone {};
class CEdgeFuncR2 : public CEdgeFuncNone {};
class CEdgeFuncG2 : public CEdgeFuncR2 {};
class CEdgeFuncB2 : public CEdgeFuncR2 {};

class CEdgeFunc2 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelSharpen192> {};
class CEdgeFunc3 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelSharpen128> {};
class CEdgeFunc4 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelQuarterHalf> {};
class CEdgeFunc5 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelHalfFull> {};
class CEdgeFunc6 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelCapped16> {};
class CEdgeFunc7 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelCapped8> {};
class CEdgeFunc8 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelCapped4> {};
class CEdgeFunc9 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelCapped2> {};
class CEdgeFuncA : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelFull> {};

class CEdgeFuncR1 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelDiv16> {};
class CEdgeFuncR3 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelSharpen128> {};
class CEdgeFuncR4 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelQuarterHalf> {};
class CEdgeFuncR5 : public CEdgeFuncLevels<CEdgeFuncOn, Qor::Ip::EdgeLevelHalfFull> {};
class CEdgeFuncG1 : public CEdgeFuncR1 {};
class CEdgeFuncB1 : public CEdgeFuncR1 {};
class CEdgeFuncG3 : public CEdgeFuncR3 {};
class CEdgeFuncB3 : public CEdgeFuncR3 {};
class CEdgeFuncG4 : public CEdgeFuncR4 {};
class CEdgeFuncB4 : public CEdgeFuncR4 {};
class CEdgeFuncG5 : public CEdgeFuncR5 {};
class CEdgeFuncB5 : public CEdgeFuncR5 {};

class CEdgeFuncMS1 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelZero> {};
class CEdgeFuncMS2 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMS2> {};
class CEdgeFuncMS3 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMS3> {};
class CEdgeFuncMS4 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMS4> {};
class CEdgeFuncMS5 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMS5> {};
class CEdgeFuncMSforGray1 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelZero> {};
class CEdgeFuncMSforGray2 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMSGray2> {};
class CEdgeFuncMSforGray3 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMSGray3> {};
class CEdgeFuncMSforGray4 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMSGray4> {};
class CEdgeFuncMSforGray5 : public CEdgeFuncLevels<CEdgeFuncMS, Qor::Ip::EdgeLevelMSGray5> {};

class CEdgeFuncColorRGB1 : public CEdgeFuncLevels<CEdgeFuncColorRGB, Qor::Ip::EdgeLevelZero> {};
class CEdgeFuncColorRGB2 : public CEdgeFuncLevels<CEdgeFuncColorRGB, Qor::Ip::EdgeLevelSharpen192> {};
class CEdgeFuncColorRGB3 : public CEdgeFuncLevels<CEdgeFuncColorRGB, Qor::Ip::EdgeLevelSharpen128> {};
class CEdgeFuncColorRGB4 : public CEdgeFuncLevels<CEdgeFuncColorRGB, Qor::Ip::EdgeLevelQuarterHalf> {};
class CEdgeFuncColorRGB5 : public CEdgeFuncLevels<CEdgeFuncColorRGB, Qor::Ip::EdgeLevelHalfFull> {};
class CEdgeFuncColorV2RGB4 : public CEdgeFuncColorRGB1 {};
class CEdgeFuncColorV2RGB5 : public CEdgeFuncColorRGB3 {};

class CEdgeFuncColorRGBAvg_Th1Div8 : public CEdgeFuncLevels<CEdgeFuncColorRGBAve, Qor::Ip::EdgeLevelSmooth1Div8> {};
class CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16
    : public CEdgeFuncLevels<CEdgeFuncColorRGBAve, Qor::Ip::EdgeLevelSmooth1Div16Then8> {};
class CEdgeFuncColorRGBAvg_Th1Div16 : public CEdgeFuncLevels<CEdgeFuncColorRGBAve, Qor::Ip::EdgeLevelSmooth1Div16> {};
class CEdgeFuncColorV2RGB1 : public CEdgeFuncColorRGBAvg_Th1Div8 {};
class CEdgeFuncColorV2RGB2 : public CEdgeFuncColorRGBAvg_Th192Div8_Th1Div16 {};
class CEdgeFuncColorV2RGB3 : public CEdgeFuncColorRGBAvg_Th1Div16 {};

// The caller's six parameters (record words 6 to 11) when both divisors are
// non-zero, otherwise 255, 1, 16, 192, 1, 32.
Qor::Ip::EdgeTwoStep EdgeTwoStepOf(const tagEDGEINFO* info);

// Base's line filter with the two-step table of the record's parameters.
template <class Base> class CEdgeFuncTwoStepLevels : public Base {
public:
    int MakeLevelTable() override
    {
        const Qor::Ip::EdgeTwoStep p = EdgeTwoStepOf(this);
        return this->FillLevelTable([&p](long d) { return Qor::Ip::EdgeLevelTwoStep(p, d); });
    }
};

class CEdgeFuncV3 : public CEdgeFuncTwoStepLevels<CEdgeFuncOn> {};
class CEdgeFuncColorV3RGB : public CEdgeFuncTwoStepLevels<CEdgeFuncColorRGB> {};

// The object for an image kind and function number (with the parameters in
// use, the parameterised gray or pixel-order colour object).  Null with
// IP_ERROR_BADPARAM in code for a kind or number without an object, with
// IP_ERROR_NOMEMORY when memory is exhausted.
CEdgeFunc* NewEdgeFunc(long kind, unsigned long number, bool useParameters, int& code);
