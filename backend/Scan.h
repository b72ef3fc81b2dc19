// IScan: the backend's scan object, one per batch.  CScan decides when a
// SANE start really starts the scanner (the Pmx API scans a whole batch per
// start, a SANE client asks for every page) and serves the page it read.
// A start answers GOOD only with a page in hand; when the feeder has no
// next page it answers SANE_STATUS_NO_DOCS.  No next page ends the batch:
// the next start starts the scanner again.  A fault of the page read is told
// at its start; the batch may go on after it (a damaged page) or have ended
// with it (a jam): the next start asks for the next page, and starts the
// scanner again only when the batch has none.
#pragma once

#include "QorRecords.h"
#include "SaneTypes.h"

class CPmxCore;
class CQorSaneWrapper;

class IScan {
public:
    virtual ~IScan() = default;
    virtual SANE_Status sane_start(SANE_Handle handle) = 0;
    virtual SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) = 0;
    // Reads as sane_read does and points *data at the bytes read: into
    // buffer, or, from an object that holds the page itself, inside the page
    // without a copy (valid until the page is released).
    virtual SANE_Status sane_read_in_place(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data,
                                           SANE_Int* length)
    {
        *data = buffer;
        return sane_read(nullptr, buffer, max_length, length);
    }
    virtual SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) = 0;
    virtual bool has_image() = 0;
};

class CScan : public IScan {
public:
    // Reads the read-ahead, document-place and feeder settings once.
    explicit CScan(CQorSaneWrapper* parent);
    // Aborts what is left of the batch, then releases a page still held.
    ~CScan() override;
    CScan(const CScan&) = delete;
    CScan& operator=(const CScan&) = delete;

    SANE_Status sane_start(SANE_Handle handle) override;
    SANE_Status sane_read(SANE_Handle handle, SANE_Byte* buffer, SANE_Int max_length, SANE_Int* length) override;
    SANE_Status sane_read_in_place(SANE_Byte* buffer, SANE_Int max_length, const SANE_Byte** data,
                                   SANE_Int* length) override;
    SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) override;
    bool has_image() override;

private:
    bool start_due() const;
    // Starts the scanner; GOOD, or the status the start answers.
    SANE_Status start_scanner(CPmxCore* pmx);
    // The start's answer to the result r of its page read.
    SANE_Status page_read(int r);
    // Forgets the batch, so that the next start starts the scanner.
    void end_batch();
    // Ends the batch at a start that finds no next page: SANE_STATUS_NO_DOCS,
    // and reads answer it too.
    SANE_Status no_next_page();
    // The next at most max_length bytes of the page at *data, or the status
    // that ends it.
    SANE_Status take(SANE_Int max_length, const SANE_Byte** data, SANE_Int* length);
    void release_page();

    CQorSaneWrapper* m_parent;
    const unsigned char* m_read;
    unsigned long m_left;
    bool m_readahead;
    bool m_flatbed;
    bool m_first;
    bool m_duplex;
    unsigned long m_count;
    bool m_end;
    bool m_after_fault; // the last page read failed
    tagQORPAGEINFO m_page;
};
