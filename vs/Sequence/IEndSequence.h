// IEndSequence: the last stage of a scan job.  It runs on the caller's
// thread: it pops the last queue until a page is complete or the batch has
// ended, hands the page out and keeps the information of the current page.
// The operations keep their slot order.
//
// Its destructor ends the pipeline for the job's teardown: while the control
// record still says scanning it sets stop batch, forces the page control
// open and pops and deletes messages up to the end of the batch, so that
// every worker thread reaches its end.
#pragma once

class CCommand;
class IPage;

class IEndSequence {
public:
    virtual ~IEndSequence() = default;

    // Answers an information READ from the information of the current page.
    virtual int image_information(CCommand& cmd) = 0;
    // The next finished page (null when the batch ended without one).
    virtual int image(IPage** out) = 0;
    virtual int has_paper(bool& out) = 0;
    // Deletes the page handed out and gives its place back to the page control.
    virtual void release_image() = 0;
    virtual bool scanning() = 0;
    virtual void abort() = 0;
    virtual void stopbatch() = 0;
};
