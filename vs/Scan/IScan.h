// IScan: one scan job (batch, prescan or white scan) as the driver core
// drives it.  The operations keep their slot order; the interface's own
// bodies answer 0 or do nothing, so a job overrides only what it serves.
#pragma once

class CCommand;
class CStreamCmd;
class IBatchInformation;
class IPage;

class IScan {
public:
    virtual ~IScan() = default;

    // Sends the start commands, builds the pipeline and starts the threads.
    virtual int start() { return 0; }
    // Hands out the next finished page.
    virtual int image(IPage** /*page*/) { return 0; }
    // Gives the page handed out last back.
    virtual void release_image() {}
    virtual int has_paper(bool& /*paper*/) { return 0; }
    // Answers an information READ for the current page.
    virtual int image_information(CCommand& /*cmd*/) { return 0; }
    virtual bool scanning() { return false; }
    // Whether the job has nothing left in flight.
    virtual bool abortable() { return false; }
    virtual void abort() {}
    virtual void stopbatch() {}
    virtual int get_image_status(long& /*buffered*/, long& /*error*/) { return 0; }
    virtual int get_imageinfo_status(long& /*complete*/) { return 0; }
    // A new object owned by the caller, or null.
    virtual IBatchInformation* batchinfo() { return nullptr; }
    // ORs the panel status gathered so far into a READ of data type 0x84.
    virtual void read_panel(CStreamCmd& /*cmd*/) {}

    // Fills the 256-byte table of a gamma READ for one colour (2 gray,
    // 0x10 red, 8 green, 4 blue) from a brightness and a contrast.
    static void gamma(void* table, long length, long brightness, long contrast, long colour);
};
