// The operation codes of the scanner's commands: the first byte of a
// command block.
#pragma once

enum tagOPCODE : unsigned char {
    OP_TEST_UNIT_READY = 0x00,
    OP_REQUEST_SENSE = 0x03,
    OP_INQUIRY = 0x12,
    OP_MODE_SELECT = 0x15,
    OP_MODE_SENSE = 0x1A,
    OP_SCAN = 0x1B,
    OP_SET_WINDOW = 0x24,
    OP_GET_WINDOW = 0x25,
    OP_READ = 0x28,
    OP_SEND = 0x2A,
    OP_OBJECT_POSITION = 0x31,
    OP_GET_SCANNER_STATUS = 0xC5,
    OP_GET_SCAN_MODE = 0xD5,
    OP_DEFINE_SCAN_MODE = 0xD6,
    OP_STOP_BATCH = 0xD8,
    OP_GET_ADJUST_DATA = 0xE0,
    OP_SET_ADJUST_DATA = 0xE1,
    OP_GET_SCAN_PARAMETER = 0xE4,
    OP_SET_SCAN_PARAMETER = 0xE5,
    OP_RUN_SUBSIDIARY = 0xE9,
};

// The operation code as the procedures name themselves (a char).
constexpr char op_id(tagOPCODE op) { return static_cast<char>(op); }
