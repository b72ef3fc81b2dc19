/*
 * Overrides the values of the window and scan-parameter commands before they go to the scanner,
 * and creates the command procedures. The overrides write into the object they are given and keep
 * no state of their own; two choices depend on the driver's settings, the flatbed case and the
 * gamma mode. Window changes sit in a free function, so the set-window procedure and outside
 * callers get the same result.
 */
#include "vs/Tamor_LLiPm/ModelProcedures.h"

#include <new>

#include "Log.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/Window.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Procedure/Inquiry.h"
#include "vs/Procedure/ScanModeProcs.h"
#include "vs/Procedure/Send.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

namespace {
// Edge-emphasis intensity and gamma modes the model sends.
constexpr long kEdgeIntensity = 3;
constexpr char kGammaBinary = 9; // no gamma in the scanner: the library binarises
constexpr char kGammaNormal = 0;
constexpr long kJpeg = 0x80;
} // namespace

void change_setwindow(CQorDriver*, CWindow& window)
{
    // Only one sample of one bit is raised to 8 bits; gray and colour windows keep their depth.
    // The window therefore no longer tells that black and white was asked for.
    if (window.spp() == 1 && window.bps() == 1)
        window.bps(8);
    window.rotation(0);
    window.through_grc(false);
    window.compression_type(kJpeg);
}

void CSetWindowTamor::change(CWindow& window) { change_setwindow(m_parent, window); }

void CSetScanParameterTamor::change_option(CScanParam& page)
{
    page.skip_blank_page(false);
    page.detect_blank_page(false);
    page.blank_page_param(0);
    page.error_recovery_ex(false);
}

void CSetScanParameterTamor::change_scanboth(CScanParam& page)
{
    page.deskew(false);
    page.deskew_option(0);
    page.folio(false);
}

void CSetScanParameterTamor::change_scanbothr(CScanParam& page)
{
    // For the flatbed, automatic size and deskew are cleared here; for other sources this method
    // leaves both as they came. The three fields after the block are cleared for either source.
    if (settings().flatbed_from_scanner()) {
        page.autosize(0);
        page.deskew(false);
    }
    page.auto_rotation(false);
    page.auto_resolution(0);
    page.carrier_sheet(0);
}

void CSetScanParameterTamor::change_scansep(CScanParam& page)
{
    page.autocolor(0);
    page.autocolor_type(0);
    page.autocolor_binary_type(0);
    page.sensitivity_of_colorbinary(0);
    page.intensity_of_colorbinary(0);
    page.sensitivity_of_colorgray(0);
    page.intensity_of_colorgray(0);
}

void CSetScanParameterTamor::change_scansepr(CScanParam& page)
{
    CSettings& s = settings();
    page.erase_bleedthrough(0);
    page.drop_out(0);
    page.emphasis(0);
    page.edgeemphasis(false);
    // Sent although edge emphasis is off just above, so the field holds this fixed value whatever
    // the page had before.
    page.intensity_of_edgeemphasis(kEdgeIntensity);
    page.moire_reduction(false);
    page.background_color_equalization(false);
    page.white_dot_erasure(false);
    page.black_dot_erasure(false);
    page.notch_erasure(false);
    page.shadow_erasure(false);
    // Asks for the application's format, not the scanner's, because change_setwindow turns 1-bit
    // windows into 8-bit ones. An application request of 1 sample at 1 bit gives mode 9; 8-bit
    // gray gives mode 0.
    bool binary = s.spp_from_application() == 1 && s.bps_from_application() == 1;
    page.gamma_mode(binary ? kGammaBinary : kGammaNormal);
    page.detect_blank_paper(s.skip_blank_page_from_application());
}

void CSetScanParameterTamor::change_original_scansep(CScanParam&) {}

CScanStartTamor::CScanStartTamor(CQorDriver* parent) : CScanStart(parent)
{
    WriteLog("CScanStartTamor::CScanStartTamor()");
}

void CScanStartTamor::change(CScanCmd&) { WriteLog("CScanStartTamor::change()"); }

// The nothrow form makes a failed allocation return null instead of throwing, so callers must test
// the result. Inquiry, send and define-scan-mode use the generic classes unchanged.
CInquiry* CreateInquiry(CQorDriver* driver) { return new (std::nothrow) CInquiry(driver); }
CSend* CreateSend(CQorDriver* driver) { return new (std::nothrow) CSend(driver); }

CDefineScanMode* CreateDefineScanMode(CQorDriver* driver) { return new (std::nothrow) CDefineScanMode(driver); }

// From here on the factories return the model's own subclasses, through which the overrides above
// take effect.
CSetWindow* CreateSetWindow(CQorDriver* driver) { return new (std::nothrow) CSetWindowTamor(driver); }

CSetScanParameter* CreateSetScanParameter(CQorDriver* driver)
{
    return new (std::nothrow) CSetScanParameterTamor(driver);
}

CScanStart* CreateScanStart(CQorDriver* driver) { return new (std::nothrow) CScanStartTamor(driver); }
