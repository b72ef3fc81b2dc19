// A concrete generic chain for the chain's tests.  Every step writes its
// name down and then runs the chain's own step, or answers the code set for
// it; the steps the chain leaves to a model pipeline answer RTN_OK, so that
// the whole order can run.  The controllers and the stored record are open
// to the tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "llipm/framework/NormalFilter.h"

namespace qortest {

class TestChain : public Qor::LLiPm::CNormalFilter {
public:
    using RTN = Qor::LLiPm::RTN;
    using CImg = Qor::LLiPm::CImg;
    using tagSIDE = Qor::LLiPm::tagSIDE;
    using Base = Qor::LLiPm::CNormalFilter;
    using Base::execNormalFilter;

    using Base::m_binIPFilter;
    using Base::m_chainInfo;
    using Base::m_colorToGray;
    using Base::m_dropOutColor;
    using Base::m_emphasisEdge;
    using Base::m_ePubFilter;
    using Base::m_grayToBinary;
    using Base::m_grc;
    using Base::m_inverse;
    using Base::m_isBlankPage;
    using Base::m_lVariant;
    using Base::m_putImageOnSide;
    using Base::m_rotate90x;
    using Base::m_szOcrPath;
    using Base::m_textImageDirection;

    const char* getName() const override { return "TestChain"; }
    RTN IP(CImg&) override { return Qor::LLiPm::RTN_NOSPT; }
    RTN IPFirst(CImg&) override { return Qor::LLiPm::RTN_NOSPT; }
    RTN IPMiddle(CImg&) override { return Qor::LLiPm::RTN_NOSPT; }
    RTN IPLast(CImg&) override { return Qor::LLiPm::RTN_NOSPT; }

    // Placeholders of the model pipeline: they pass.
    RTN execDetectColorOrGray(CImg&, tagSIDE s, tagIMAGESTATE) override { return note("DetectColorOrGray", s, ok); }
    RTN execResolutionConvertNormal(CImg&, tagSIDE s, tagIMAGESTATE) override
    {
        return note("ResolutionConvertNormal", s, ok);
    }
    RTN execResolutionConvertWithReduceMoire(CImg&, tagSIDE s, tagIMAGESTATE) override
    {
        return note("ResolutionConvertWithReduceMoire", s, ok);
    }
    RTN execSkewCorrection(CImg&, tagSIDE s, tagIMAGESTATE) override { return note("SkewCorrection", s, ok); }
    RTN execAutoSize(CImg&, tagSIDE s, tagIMAGESTATE) override { return note("AutoSize", s, ok); }

    // The chain's own steps, written down.
    RTN execDropOutColor(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("DropOutColor", s, [&] { return Base::execDropOutColor(i, s, t); });
    }
    RTN execEmphasisColor(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("EmphasisColor", s, [&] { return Base::execEmphasisColor(i, s, t); });
    }
    RTN execEraseBackPage(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("EraseBackPage", s, [&] { return Base::execEraseBackPage(i, s, t); });
    }
    RTN execColorToGray(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("ColorToGray", s, [&] { return Base::execColorToGray(i, s, t); });
    }
    RTN execGRC(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("GRC", s, [&] { return Base::execGRC(i, s, t); });
    }
    RTN execEmphasisEdge(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("EmphasisEdge", s, [&] { return Base::execEmphasisEdge(i, s, t); });
    }
    RTN execGrayToBinary(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("GrayToBinary", s, [&] { return Base::execGrayToBinary(i, s, t); });
    }
    RTN execInverse(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("Inverse", s, [&] { return Base::execInverse(i, s, t); });
    }
    RTN execTextImageDirection(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("TextImageDirection", s, [&] { return Base::execTextImageDirection(i, s, t); });
    }
    RTN execRotate90x(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("Rotate90x", s, [&] { return Base::execRotate90x(i, s, t); });
    }
    RTN execIsBlankPage(CImg& i, tagSIDE s, tagIMAGESTATE t) override
    {
        return note("IsBlankPage", s, [&] { return Base::execIsBlankPage(i, s, t); });
    }
    RTN execPutImageOnSide(CImg& f, CImg& b, tagIMAGESTATE t, void* s1, void* s2) override
    {
        return note("PutImageOnSide", Qor::LLiPm::SIDE_FRONT,
                    [&] { return Base::execPutImageOnSide(f, b, t, s1, s2); });
    }

    // "name" for the front, "name/back" for the back, in call order.
    std::vector<std::string> calls;
    // Step name -> the code it answers instead of running.
    std::map<std::string, RTN> answers;

private:
    static RTN ok() { return Qor::LLiPm::RTN_OK; }

    RTN note(const std::string& name, tagSIDE side, const std::function<RTN()>& run)
    {
        calls.push_back(side == Qor::LLiPm::SIDE_BACK ? name + "/back" : name);
        auto it = answers.find(name);
        return it != answers.end() ? it->second : run();
    }
};

} // namespace qortest
