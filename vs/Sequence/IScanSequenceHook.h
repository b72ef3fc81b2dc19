// IScanSequenceHook: the model's hook of the scan stage.  It may replace the
// stage's reading of the piece buffers and its gathering of the page
// information, and says how the scanner delivers the sides of a sheet.  The
// operations keep their slot order; the interface's own bodies leave every
// step to the stage.
#pragma once

class CSenseCmd;

class IScanSequenceHook {
public:
    virtual ~IScanSequenceHook() = default;

    // Whether alloc_img replaces the stage's own piece reading.
    virtual bool hook_alloc_img() { return false; }
    // Reads one piece into *image (a new Qor::LLiPm::CImg); 0 while more
    // data follows, else the reading stopped (the reason in sense).
    virtual int alloc_img(void** /*image*/, CSenseCmd& /*sense*/) { return 0; }
    // Whether makeinfo replaces the piece record.
    virtual bool hook_makeinfo() { return false; }
    // Fills the Qor::tagIMAGEINFO of one piece.
    virtual void makeinfo(void* /*record*/) {}
    // Whether read_information replaces the stage's own.
    virtual bool hook_read_information() { return false; }
    // Gathers and posts the page information of the image just read; an
    // error is left in sense.
    virtual void read_information(CSenseCmd& /*sense*/) {}
    // True when the scanner sends one image per sheet carrying both sides.
    virtual bool mixed_image() { return true; }
    // Called when an image ends before its first byte: throws away the image
    // before it, which the scanner may still hold when the model's step that
    // lets an image go failed; false when there was none to let go (or the
    // model has no such step), or it failed again.
    virtual bool discard_held_image() { return false; }
};
