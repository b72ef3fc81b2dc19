// Stand-ins for the stages that are not part of this library yet.  Each
// factory answers null, which the scan job reports as out of memory; the
// prescan replay (unreachable while no prescan job can be made) answers out
// of memory.  Delete each stand-in when its real definition is added.
#include "vs/Driver/QorDriver.h"
#include "vs/Sequence/Stages.h"

IMidSequence* CreateDecmpSequence(CQorDriver*, CSequenceCtrl*, CQorMsgQueue&, CQorMsgQueue&)
{
    return nullptr;
}

IMidSequence* CreateIPSequence(CQorDriver*, CSequenceCtrl*, CQorMsgQueue&, CQorMsgQueue&)
{
    return nullptr;
}

IMidSequence* CreateCmpSequence(CQorDriver*, CSequenceCtrl*, CQorMsgQueue&, CQorMsgQueue&)
{
    return nullptr;
}

IEndSequence* CreateEndSequence(CQorDriver*, CSequenceCtrl*, CQorMsgQueue&) { return nullptr; }

int ReplayPrescan(CQorDriver* driver, IScan*, CQorMsgQueue&) { return driver->nomemory(); }
