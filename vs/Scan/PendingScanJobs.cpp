// Stand-in for the prescan job, which is not part of this library yet: no
// prescan can be created (the driver core reports out of memory).  Delete
// the stand-in when its real definition is added.
#include "vs/Scan/ScanJobs.h"

IScan* CreatePrescan(CQorDriver*) { return nullptr; }
