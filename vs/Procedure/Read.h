// READ (0x28): image data is served from the pages of the scan job, page
// information from the job's information, gamma tables and user data from
// the settings copy; other data types go to the scanner.  Image data is
// read through a page cursor kept between commands.
#pragma once

#include "vs/Command/OpCode.h"
#include "vs/Procedure/CmdProc.h"

class CStreamCmd;
class IPage;

class CRead : public CReadProc {
public:
    explicit CRead(CQorDriver* parent);
    int Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length) override;
    char id() override { return op_id(OP_READ); }
    // Forgets the page cursor.
    void refresh() override;

private:
    int OnImage(unsigned char* data, long data_length);
    int OnGamma(CStreamCmd& read);
    int OnAreaInformation(CStreamCmd& read);
    int OnPanel(CStreamCmd& read);
    int OnServiceData(CStreamCmd& read, unsigned char* data, long data_length);
    int OnEject(CStreamCmd& read);
    int OnCompleteImageInfo(unsigned char* data, long data_length);

    IPage* m_page;           // the page being read, or null
    unsigned char* m_cursor; // its next unread byte
    long m_unread;           // its unread byte count
};
