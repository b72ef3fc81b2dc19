#include "vs/Sequence/Stages.h"

namespace {
#ifdef QOR_TEST_SEAM
tagSTAGE_FACTORIES_FOR_TEST g_stages = {};
#define QOR_STAGE_SEAM(member, ...)                                                                                    \
    if (g_stages.member != nullptr)                                                                                    \
        return g_stages.member(__VA_ARGS__);
#else
#define QOR_STAGE_SEAM(member, ...)
#endif
} // namespace

#ifdef QOR_TEST_SEAM
void SetStageFactoriesForTest(const tagSTAGE_FACTORIES_FOR_TEST* factories)
{
    g_stages = factories != nullptr ? *factories : tagSTAGE_FACTORIES_FOR_TEST{};
}
#endif

IMidSequence* NewDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    QOR_STAGE_SEAM(decmp, driver, ctrl, in, out)
    return CreateDecmpSequence(driver, ctrl, in, out);
}

IMidSequence* NewIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    QOR_STAGE_SEAM(ip, driver, ctrl, in, out)
    return CreateIPSequence(driver, ctrl, in, out);
}

IMidSequence* NewCmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    QOR_STAGE_SEAM(cmp, driver, ctrl, in, out)
    return CreateCmpSequence(driver, ctrl, in, out);
}

IEndSequence* NewEndSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in)
{
    QOR_STAGE_SEAM(end, driver, ctrl, in)
    return CreateEndSequence(driver, ctrl, in);
}

int RunReplayPrescan(CQorDriver* driver, IScan* prescan, CQorMsgQueue& target)
{
    QOR_STAGE_SEAM(replay, driver, prescan, target)
    return ReplayPrescan(driver, prescan, target);
}
