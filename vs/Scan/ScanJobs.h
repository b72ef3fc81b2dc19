// Creation of the batch and prescan jobs for the driver core.
#pragma once

class CQorDriver;
class IScan;

// A new batch job, or null.  It owns the prescan job handed to it (null
// when there is none), also when it cannot be created.
IScan* CreateBatchScan(CQorDriver* driver, IScan* prescan);
// A new prescan job, or null.
IScan* CreatePrescan(CQorDriver* driver);
