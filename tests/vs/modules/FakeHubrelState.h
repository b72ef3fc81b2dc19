// Record of the test agent library (libHubrel.so built under
// tests/vs/modules).  A test dlopens the same file and looks up
// FakeHubrel_State to read what the device library handed over.
#pragma once

#include <cstddef>

struct FakeHubrelState {
    int serial_calls;
    char serial[64];
    int firm_calls;
    char firm[64];
    int table_calls;
    unsigned char table[512]; // the last table handed over (its first bytes)
};

typedef FakeHubrelState* (*PFN_FakeHubrel_State)();
