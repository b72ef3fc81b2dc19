// Script and record of the test USB library (QorUSBLinux.so built under
// tests/vs/modules).  A test dlopens the same file, looks up
// FakeQorUsb_State and sets the results before the code under test loads it.
#pragma once

struct FakeQorUsbState {
    int create_result;  // CreateQorUSB result
    int init_result;    // device init result
    int command_result; // write/read/none result
    long version;       // stored by read(NULL, ...)
    int creates;        // objects created
    int releases;       // objects released
    int writes, reads, nones;
    unsigned char last_cdb[16];
    int last_cdb_length;
    unsigned long last_length;
    int control_calls;      // QorUsbControlMsg calls
    int control_args[7];    // request type, request, value, index, (data != 0), size, time-out
    int descriptor_calls;   // QorUsbGetDescriptor calls
    int descriptor_args[3]; // type, index, size
    int log_mode_calls;
    int last_log_mode;
    int custom_result; // result of both SendCustom functions
};

typedef FakeQorUsbState* (*PFN_FakeQorUsb_State)();
