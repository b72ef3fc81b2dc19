// CScanSequence: the scan stage.  It drives the scanner sheet by sheet: it
// takes a sheet slot from the page control, feeds the sheet when needed,
// starts the scan, reads each image of the sheet in pieces, gathers the
// page information, and turns it all into messages for its output queue.
// At the end of the batch it stops the scanner and reports the batch to the
// device-management agent hook.  Every command goes straight to the device.
//
// A batch always ends with a MSG_ERROR carrying a sense (no paper at the
// normal end) followed by MSG_END_BATCH.
#pragma once

#include <memory>

#include "vs/Command/ScanCmd.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Sequence/IScanSequence.h"

class CMsg;
class CQorDriver;
class CQorMsgQueue;
class CSequenceCtrl;
class IScanSequenceHook;
namespace Qor {
struct tagIMAGEINFO;
namespace LLiPm {
class CImg;
}
} // namespace Qor

// How the reading of an image stopped, beside the sense.
struct tagIMAGE_READ {
    // The scanner reported the end of the image.
    bool ended = false;
    // The image failed between the scanner and the library (the link
    // delivered less than the scanner sent, or failed a READ without a
    // reason from the scanner): the scanner itself goes on.
    bool page_fault = false;
};

class CScanSequence : public IScanSequence {
public:
    // Takes ownership of hook (null: the stage does every step itself).
    // Reads the scanner-side settings it needs, so the scan thread never
    // touches the settings copy.
    CScanSequence(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl, IScanSequenceHook* hook);
    ~CScanSequence() override;

    void proc() override;

    // Reads one piece: 0 when the piece was filled (more data follows),
    // non-zero when the reading stopped (end of the image: ILI in sense, or
    // an error); *out receives the piece whenever data was read.  how, when
    // given, tells how the reading stopped.
    int alloc_img(Qor::LLiPm::CImg** out, CSenseCmd& sense, tagIMAGE_READ* how = nullptr);
    // Gathers and posts the page information of the image just read.
    void read_information(CSenseCmd& sense);

private:
    // Pushes msg; a message that could not be made (null) is replaced by
    // an out-of-memory MSG_ERROR, which ends the batch at the end stage.
    void push(std::unique_ptr<CMsg> msg);
    // Pushes piece as a MSG_IMAGE (the piece is freed when it cannot).
    void push_image(Qor::LLiPm::CImg* piece);
    void push_error(const CSenseCmd& sense);
    // A failed feed or SCAN: its line and the device's sense.  True when the
    // command failed on the link (the scanner gives no reason): it may have
    // been done with only its outcome lost, so the sheet goes on and its
    // image READ tells (the fault is kept for take_start_fault).  Else false,
    // with a MSG_ERROR posted.
    bool start_command_failed(int line, CSenseCmd& sense);
    // A scanner that answers with no sheet or no scan (a sequence error, no
    // paper) after a feed or SCAN whose outcome was lost: sense becomes that
    // command's fault.
    void take_start_fault(CSenseCmd& sense);
    bool feed(CSenseCmd& sense);
    // The images of one sheet; false when the batch must end.
    bool read_sheet_images(CSenseCmd& sense, long& side_toggle, long& images_read);
    // The last piece of an image (end of the image reached), then its page
    // information.  False, with the error in sense (not posted), when the
    // batch must end; good tells whether the page was whole (a missing last
    // piece is posted as out of memory).  Information that does not come
    // fails the page only, unless the scanner's paper path stopped.
    bool end_of_image(Qor::LLiPm::CImg* piece, CSenseCmd& sense, bool& good);
    // Gathers the image's page information between its start and end
    // messages; false, with the error in sense (not posted), when it
    // cannot be read.
    bool post_information(CSenseCmd& sense);
    // An image that failed on its way while the scanner goes on: reads what
    // is left of it, gathers its page information (so that the scanner ends
    // the sheet as usual) and ends the page with the page's error.  False,
    // with the error in sense, when the scanner cannot be brought to the
    // end of the image: the batch must end.
    bool end_of_failed_image(CSenseCmd& sense, bool ended);
    // READs the rest of the image and throws it away, up to the scanner's
    // end of the image; false, with the error in sense, when a READ fails
    // with a reason from the scanner, or CPageInformation::kTries READs in a
    // row fail on the link.
    bool skip_rest_of_image(CSenseCmd& sense);
    // Ends the batch at the image in progress with the error in sense
    // (images_left: the sheet's images after it).  Unless the scanner ended
    // its batch itself (its paper path stopped, or its hardware failed), the
    // sides drawn in behind the image (the rest of its sheet, and in a
    // scan-ahead batch the sheets fed behind it), which the ABORT at the end
    // ejects unread, are each told as a failed page at its place, the last
    // one with the error that ends the batch.
    void end_batch_at(CSenseCmd& sense, long side_toggle, long images_left);
    // The images of the sheets that the scanner's batch information counts
    // fed beyond those begun.  A count beyond what the paper path holds is
    // read again; one that never comes, or never makes sense, is taken at
    // the most the paper path holds.
    long sides_behind();
    long side_of_image(long side_toggle) const;
    // An image read to its end: the paper count, the side and the count of
    // images read move on.
    void count_image(long& side_toggle, long& images_read);

    CQorMsgQueue* m_out;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    std::unique_ptr<IScanSequenceHook> m_hook;
    // Scanner-side settings of this batch.
    CScanCmd m_scan;
    bool m_flatbed;
    bool m_scanahead_off;
    bool m_app_scanahead_off;
    bool m_mixed;
    // Sheets whose images this batch has begun to read.
    long m_sheets_begun;
    // The fault of this sheet's feed or SCAN whose outcome the link lost,
    // until the scanner gives an image.
    CSenseCmd m_start_fault;
};

// The scan stage of a job on out, with the model's hook; the control
// record's mixed-image flag is set from the hook (true without one).  Null
// when it cannot be made.
IScanSequence* CreateScanSequence(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& out);

// Fills an allocated image with READs of image data of at most 0x100000
// bytes.  0 when it was filled; 5 when a READ failed, with the device's
// sense in sense: at the end of the image (ILI) the image's size (and for
// pixel orders 0 and 1 its height) is cut to the bytes received.  how,
// when given, tells how the reading stopped.
int read_image(CQorDriver* driver, Qor::LLiPm::CImg& image, CSenseCmd& sense, tagIMAGE_READ* how = nullptr);
// Creates the image of a piece record: a JPEG container of the record's
// size for pixel order 3, else an image of the record.
void create_image(Qor::LLiPm::CImg& image, Qor::tagIMAGEINFO& record);
