// Length of a command descriptor block by operation code: 10 bytes for the
// group of 10-byte commands the scanner speaks, 6 for every other code.
#pragma once

constexpr int kCdbMax = 10;

int cdb_size(unsigned char op);
