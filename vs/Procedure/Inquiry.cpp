/*
 * Runs the read first and passes the answer to change() only on success.
 */
#include "vs/Procedure/Inquiry.h"

#include "vs/Command/InquiryCmd.h"

int CInquiry::Command(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length)
{
    int r = CReadProc::Command(cdb, cdb_length, data, data_length);
    if (r != 0)
        return r;
    CInquiryCmd answer(cdb, cdb_length, data, data_length);
    change(answer);
    return 0;
}

void CInquiry::change(CInquiryCmd& answer)
{
    // Answers without vital product data are neither changed nor stored.
    if (!answer.evpd())
        return;
    answer.wireless(true);
    store_to_scanner(answer);
}
