/*
 * Writes the two counters saved at construction into the caller's block through a CStreamCmd view,
 * and hands a command that does not match to the driver's bad_sequence().
 */
#include "vs/Scan/BatchInformation.h"

#include "Log.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"

namespace {
constexpr unsigned char kRead = 0x28;
} // namespace

CBatchInformation::CBatchInformation(CQorDriver* driver, long paper_count, long skipped_paper_count)
    : m_driver(driver), m_paper_count(paper_count), m_skipped_paper_count(skipped_paper_count)
{}

int CBatchInformation::image_information(CCommand& cmd)
{
    // A view over the caller's descriptor and block: its setters stay
    // inside the block the caller gave.
    CStreamCmd read(cmd.cdb(), cmd.cdb_length(), cmd.data(), cmd.data_length());
    // The length is tested first so that byte 0 of an empty descriptor is never read.
    if (cmd.cdb_length() > 0 && cmd.cdb()[0] == kRead && read.transfer_data_type() == CStreamCmd::TYPE_INFORMATION &&
        read.transfer_identification() == CStreamCmd::ID_BATCH_INFORMATION) {
        read.paper_counter2(m_paper_count);
        read.skipped_paper_counter(m_skipped_paper_count);
        return 0;
    }
    WriteErrorLog("bad sequence L:%d F:%s", __LINE__, "Scan");
    return m_driver->bad_sequence();
}
