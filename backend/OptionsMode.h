// The string options with fixed choice lists: colour mode, scan side and
// document type.
#pragma once

#include "Option.h"

// String options answer texts of at most this size, with the NUL.
constexpr SANE_Int kStringOptionSize = 256;

class CPmxCore;

// Sets the driver core's colour parameters for a "mode" text: the dither
// and text-mode switches cleared, then the samples, bits and switch of the
// text.  False for a text that names no mode (only the switches cleared).
bool apply_scan_mode(CPmxCore* pmx, const char* text);

class CScanMode : public COptionString {
public:
    explicit CScanMode(CQorSaneWrapper* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;
};

class CScanSide : public COptionString {
public:
    explicit CScanSide(CQorSaneWrapper* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;
};

class CDocuType : public COptionString {
public:
    explicit CDocuType(CQorSaneWrapper* parent);
    SANE_Status get(void* value, SANE_Int* info) override;
    SANE_Status set(void* value, SANE_Int* info, int automatic) override;
};
