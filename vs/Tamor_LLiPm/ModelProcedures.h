// The model's command overrides.  This model asks the scanner for less than
// the application asked and lets the library's image pipeline do the rest:
// black and white is scanned as 8-bit gray JPEG, the scanner's own image
// processing is switched off, and blank pages are decided by the library.
#pragma once

#include "vs/Procedure/ScanParameterProcs.h"
#include "vs/Procedure/ScanStart.h"
#include "vs/Procedure/WindowProcs.h"

class CSetWindowTamor : public CSetWindow {
public:
    using CSetWindow::CSetWindow;
    void change(CWindow& window) override;
};

class CSetScanParameterTamor : public CSetScanParameter {
public:
    using CSetScanParameter::CSetScanParameter;
    void change_scanboth(CScanParam& page) override;
    void change_scanbothr(CScanParam& page) override;
    void change_scansep(CScanParam& page) override;
    void change_scansepr(CScanParam& page) override;
    void change_option(CScanParam& page) override;
    void change_original_scansep(CScanParam& page) override;
};

class CScanStartTamor : public CScanStart {
public:
    explicit CScanStartTamor(CQorDriver* parent);
    void change(CScanCmd& scan) override;
};

// The set-window override applied to a window outside a procedure.
void change_setwindow(CQorDriver* driver, CWindow& window);
