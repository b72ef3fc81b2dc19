// Stand-ins for the scan engine's jobs and gamma builder, which are not part
// of this library yet: no job can be created (the driver core reports out of
// memory) and the gamma builder leaves the table as it is.  Delete each
// stand-in when its real definition is added.
#include "vs/Scan/IScan.h"
#include "vs/Scan/ScanJobs.h"

IScan* CreateBatchScan(CQorDriver*, IScan* prescan)
{
    delete prescan;
    return nullptr;
}

IScan* CreatePrescan(CQorDriver*) { return nullptr; }

void IScan::gamma(void*, long, long, long, long) {}
