// Command-log dump of one command the transport sends to the scanner.
#pragma once

// Dumps cdb (its length from the operation code) and up to the data length
// given; nothing for a null cdb.
void transport_dump(void* cdb, void* data, unsigned long length);
// The same with the descriptor length given by the caller.
void transport_dump_none(void* cdb, unsigned int cdb_length);
