// Creation of the batch and prescan jobs for the driver core, and the start
// commands they share.
#pragma once

class CQorDriver;
class IScan;

// A new batch job, or null.  It owns the prescan job handed to it (null
// when there is none), also when it cannot be created.
IScan* CreateBatchScan(CQorDriver* driver, IScan* prescan);
// A new prescan job, or null.
IScan* CreatePrescan(CQorDriver* driver);

// The start commands of a job: above 400 dpi (either side) on a scanner of
// the new command set, the stored scanner-side page 2 loses its batch
// (scan-ahead) bit and is sent, so that every sheet gets its own SCAN.
// 0, or 5 when the send failed.
int send_cmds(CQorDriver* driver);
