/*
 * Picks the hook factory afresh on every call: in test builds an installed replacement wins, read
 * once from an atomic pointer, otherwise the model's factory runs.
 */
#include "vs/Sequence/HookFactory.h"

#include "vs/Tamor_LLiPm/ModelFactories.h"

#ifdef QOR_TEST_SEAM
#include <atomic>

namespace {
std::atomic<ILLiPmCtrl* (*)(CQorDriver*)> g_factory{nullptr};
} // namespace

void SetLLiPmCtrlFactoryForTest(ILLiPmCtrl* (*factory)(CQorDriver*)) { g_factory = factory; }
#endif

ILLiPmCtrl* NewLLiPmCtrl(CQorDriver* driver)
{
#ifdef QOR_TEST_SEAM
    if (ILLiPmCtrl * (*factory)(CQorDriver*) = g_factory.load())
        return factory(driver);
#endif
    return LLiPmCtrl(driver);
}
