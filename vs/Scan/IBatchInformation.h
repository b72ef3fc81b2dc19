// Counters of a finished or aborted scan job, kept by the driver core to
// answer information READs until the next start.
#pragma once

class CCommand;

class IBatchInformation {
public:
    virtual long paper_count() = 0;
    virtual long skipped_paper_count() = 0;
    // Answers a READ of batch scan information; 0, or 5 with the sense held.
    virtual int image_information(CCommand& cmd) = 0;
    // Last, so that the three operations above keep their slots; the driver
    // core deletes the object through this interface.
    virtual ~IBatchInformation() = default;
};
