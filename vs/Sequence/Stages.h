// Creation of the stages that a scan job joins with its queues: the
// decompression, image-processing and compression stages (each a message
// loop between two queues), the end stage (which the caller's thread pops),
// and the replay of a prescan taken over by a batch.  Each factory returns
// a new object owned by the caller, or null when it cannot be made.
#pragma once

class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;
class IEndSequence;
class IMidSequence;
class IScan;

IMidSequence* CreateDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IMidSequence* CreateIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IMidSequence* CreateCmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IEndSequence* CreateEndSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in);
// Replays the pages of a prescan job into target (the queue in front of the
// compression stage), without its error and end of batch; 0, or an error
// code with the sense held by the driver.
int ReplayPrescan(CQorDriver* driver, IScan* prescan, CQorMsgQueue& target);

#ifdef QOR_TEST_SEAM
// Replaces the factories above; a null member keeps the real one, a null
// table restores all.
struct tagSTAGE_FACTORIES_FOR_TEST {
    IMidSequence* (*decmp)(CQorDriver*, CSequenceCtrl*, CQorMsgQueue& in, CQorMsgQueue& out);
    IMidSequence* (*ip)(CQorDriver*, CSequenceCtrl*, CQorMsgQueue& in, CQorMsgQueue& out);
    IMidSequence* (*cmp)(CQorDriver*, CSequenceCtrl*, CQorMsgQueue& in, CQorMsgQueue& out);
    IEndSequence* (*end)(CQorDriver*, CSequenceCtrl*, CQorMsgQueue& in);
    int (*replay)(CQorDriver*, IScan* prescan, CQorMsgQueue& target);
};
void SetStageFactoriesForTest(const tagSTAGE_FACTORIES_FOR_TEST* factories);
#endif

// The factories as the scan jobs call them (through the test seam when one
// is set).
IMidSequence* NewDecmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IMidSequence* NewIPSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IMidSequence* NewCmpSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
IEndSequence* NewEndSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in);
int RunReplayPrescan(CQorDriver* driver, IScan* prescan, CQorMsgQueue& target);
