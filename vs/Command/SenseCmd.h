// CSenseCmd: the REQUEST SENSE command and the 14-byte fixed-format sense
// block in which the library keeps, builds, tests and hands on an error.
#pragma once

#include "vs/Command/CommandFields.h"

class CSenseCmd : public CCommand {
public:
    static constexpr int kSize = 14;
    // Status of a library operation that failed with sense data.
    static constexpr int kSenseStatus = 5;

    // REQUEST SENSE with a block holding no error.
    CSenseCmd();
    // Wraps a caller's CDB and sense block (capacity min(14, data_length)).
    CSenseCmd(unsigned char* cdb, long cdb_length, unsigned char* data, long data_length);
    QOR_COMMAND_VALUE(CSenseCmd)

    QOR_FIELD_FLAG(valid, Data, 0, 0x80, char)
    QOR_FIELD_BITS(error_code, Data, 0, 0x7F, char)
    QOR_FIELD_BITS(sense_key, Data, 2, 0x0F, char)
    QOR_FIELD_FLAG(ILI, Data, 2, 0x20, bool)
    QOR_GET_S32(information_bytes, Data, 3)
    QOR_FIELD_U8(additional_sense_length, Data, 7, char)
    QOR_GET_U8(additional_sense_code, Data, 12)
    QOR_GET_U8(additional_sense_code_qualifier, Data, 13)
    // ASC * 256 + ASCQ.
    QOR_GET_U16(code, Data, 12)

    // End-of-image report: no error but ILI set and the residue n in the
    // information field.  Returns 5.
    int information_bytes(long n);

    // Rewrites the whole block as a valid current error with key, ASC and
    // ASCQ; returns 5.
    int set_error(char key, char asc, char ascq);
    int doublefeed();
    int jam();
    int nopaper();
    int invalid_param();
    int nomemory();
    int bad_sequence();
    // A page that did not arrive whole or cannot be read as the window asked
    // (data phase error, aborted command 0B/4B/00).
    int damaged_page();
    // A command that failed on the link to the scanner, with no reason the
    // scanner could give (aborted command, logical unit communication
    // failure 0B/08/00).
    int link_fault();
    // Back to the state of no error.
    int clear();

    bool has_error() const;
    bool is_power_on_reset_error() const;
    bool is_bad_cdb_error() const;
    bool is_bad_sequence_error() const;
    bool is_double_feed_error() const;
    // The link-fault sense (0B/08/00): a command failed between the library
    // and the scanner, the scanner itself goes on.
    bool is_link_fault() const;
    bool IsNoPaper() const;
    // The scanner's paper path stopped: not ready (key 2), a medium error
    // (key 3: a jam, a double feed...), or no paper.  The scanner ends its
    // batch by itself; asking again changes nothing.
    bool stops_the_feeder() const;
    bool is_hardware_error() const;
    bool is_no_memory() const;
    // A block no scanner sends (an error code other than a current or a
    // deferred error): the reply was damaged on its way, and the scanner's
    // sense is lost.
    bool is_garbled() const;

private:
    bool has_code(unsigned char asc, unsigned char ascq) const;

    unsigned char m_block[kSize];
};

// Repairs a sense block read from the scanner: a missing key, valid bit,
// error code or additional length is filled in (each logged as an error).
void check_value(CSenseCmd& sense);
// Sense key of an ASC/ASCQ pair from the standard table; 6 when unknown.
char sense_key_from(char asc, char ascq);
