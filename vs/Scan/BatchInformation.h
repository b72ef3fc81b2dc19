// CBatchInformation: the counters of a scan job, copied from its control
// record, which the driver core keeps after the job to answer the batch
// scan information READ.
#pragma once

#include "vs/Scan/IBatchInformation.h"

class CQorDriver;

class CBatchInformation : public IBatchInformation {
public:
    CBatchInformation(CQorDriver* driver, long paper_count, long skipped_paper_count);

    long paper_count() override { return m_paper_count; }
    long skipped_paper_count() override { return m_skipped_paper_count; }
    // A READ (0x28) of data type 0x8C qualifier 0x99 gets both counters
    // (within its block); anything else is a bad sequence.
    int image_information(CCommand& cmd) override;

private:
    CQorDriver* m_driver;
    long m_paper_count;
    long m_skipped_paper_count;
};
