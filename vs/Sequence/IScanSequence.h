// IScanSequence: the first stage of a scan job, which drives the scanner
// and turns its data into messages.  In a batch proc() runs on the scan
// thread from the start to the end of the batch.
#pragma once

class IScanSequence {
public:
    virtual ~IScanSequence() = default;
    virtual void proc() = 0;
};
