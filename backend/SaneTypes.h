// The SANE records and codes as the backend serves them: status codes,
// value types, option descriptors and the scan parameter record.  Words are
// 32-bit on the wire and in these records.
#pragma once

#include <cstdint>

typedef std::int32_t SANE_Word;
typedef SANE_Word SANE_Int;
typedef SANE_Word SANE_Bool;
typedef SANE_Word SANE_Fixed;
typedef unsigned char SANE_Byte;
typedef void* SANE_Handle;

enum SANE_Status : SANE_Word {
    SANE_STATUS_GOOD = 0,
    SANE_STATUS_UNSUPPORTED = 1,
    SANE_STATUS_CANCELLED = 2,
    SANE_STATUS_DEVICE_BUSY = 3,
    SANE_STATUS_INVAL = 4,
    SANE_STATUS_EOF = 5,
    SANE_STATUS_JAMMED = 6,
    SANE_STATUS_NO_DOCS = 7,
    SANE_STATUS_COVER_OPEN = 8,
    SANE_STATUS_IO_ERROR = 9,
    SANE_STATUS_NO_MEM = 10,
    SANE_STATUS_ACCESS_DENIED = 11,
};

enum SANE_Value_Type : SANE_Word {
    SANE_TYPE_BOOL = 0,
    SANE_TYPE_INT = 1,
    SANE_TYPE_FIXED = 2,
    SANE_TYPE_STRING = 3,
    SANE_TYPE_BUTTON = 4,
    SANE_TYPE_GROUP = 5,
};

enum SANE_Unit : SANE_Word {
    SANE_UNIT_NONE = 0,
    SANE_UNIT_PIXEL = 1,
    SANE_UNIT_BIT = 2,
    SANE_UNIT_MM = 3,
    SANE_UNIT_DPI = 4,
    SANE_UNIT_PERCENT = 5,
    SANE_UNIT_MICROSECOND = 6,
};

enum : SANE_Int {
    SANE_CAP_SOFT_SELECT = 1,
    SANE_CAP_HARD_SELECT = 2,
    SANE_CAP_SOFT_DETECT = 4,
};

enum SANE_Constraint_Type : SANE_Word {
    SANE_CONSTRAINT_NONE = 0,
    SANE_CONSTRAINT_RANGE = 1,
    SANE_CONSTRAINT_WORD_LIST = 2,
    SANE_CONSTRAINT_STRING_LIST = 3,
};

enum SANE_Action : SANE_Word {
    SANE_ACTION_GET_VALUE = 0,
    SANE_ACTION_SET_VALUE = 1,
    SANE_ACTION_SET_AUTO = 2,
};

enum : SANE_Int {
    SANE_INFO_INEXACT = 1,
    SANE_INFO_RELOAD_PARAMS = 4
};

enum : SANE_Word {
    SANE_FALSE = 0,
    SANE_TRUE = 1
};

enum SANE_Frame : SANE_Word {
    SANE_FRAME_GRAY = 0,
    SANE_FRAME_RGB = 1
};

constexpr SANE_Word kSaneFixedOne = 1 << 16; // SANE_Fixed of 1.0

// Version code major 1, minor 0, build 1.
constexpr SANE_Word kSaneVersionCode = (1 << 24) | (0 << 16) | 1;

struct SANE_Range {
    SANE_Word min;
    SANE_Word max;
    SANE_Word quant;
};

struct SANE_Option_Descriptor {
    const char* name;
    const char* title;
    const char* desc;
    SANE_Value_Type type;
    SANE_Unit unit;
    SANE_Int size;
    SANE_Int cap;
    SANE_Constraint_Type constraint_type;
    union {
        const char* const* string_list; // ended by a null pointer
        const SANE_Word* word_list;     // first word: the number of words after it
        const SANE_Range* range;
    } constraint;
};

struct SANE_Parameters {
    SANE_Frame format;
    SANE_Bool last_frame;
    SANE_Int bytes_per_line;
    SANE_Int pixels_per_line;
    SANE_Int lines;
    SANE_Int depth;
};

// The backend's names of the status codes, for its log lines.
const char* sane_status_name(SANE_Word status);

// Logs the six values of a parameter record.
void log_parameters(const SANE_Parameters& params);

// Pmx result code of a failed call -> the SANE status the client sees:
// SANE_STATUS_INVAL only for a request that was itself wrong, an
// input/output error for every fault of the scanner or its link.
SANE_Status pmx_to_sane_status(long pmx);
