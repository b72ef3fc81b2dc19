// The image-processing hook of a stage: the model's factory LLiPmCtrl,
// through a test seam that lets a test hand every new stage its own hook.
#pragma once

#include <new>

#include "vs/Scan/ILLiPmCtrl.h"

class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;

// A new hook owned by the caller, or null.
ILLiPmCtrl* NewLLiPmCtrl(CQorDriver* driver);

// A new stage of kind Stage owning a new hook, or null.
template <class Stage>
Stage* NewHookedStage(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out)
{
    ILLiPmCtrl* hook = NewLLiPmCtrl(driver);
    if (hook == nullptr)
        return nullptr;
    Stage* stage = new (std::nothrow) Stage(driver, ctrl, in, out, hook);
    if (stage == nullptr)
        delete hook;
    return stage;
}

#ifdef QOR_TEST_SEAM
// Replaces the model's factory for the stages; null restores it.
void SetLLiPmCtrlFactoryForTest(ILLiPmCtrl* (*factory)(CQorDriver*));
#endif
