#include "vs/Command/VendorPage.h"

#include "vs/Command/InquiryCmd.h"

namespace {

// The basic resolution is the sensor's own.  The driver scans at 600 dpi
// at most and the family's sensors read 1200 dpi; no sheet-fed document
// scanner's sensor reads beyond 4800.
constexpr long kMaxBasicDpi = 4800;
// The widest page the driver offers is A3 (11.7 in); no feeder of the
// family takes a sheet wider than a ledger sheet fed sideways (17 in).
constexpr long kWidestDocumentInch = 17;
// The longest paper any model can be set to take is the 3048 mm (120 in)
// of the longest long-paper mode.
constexpr long kLongestDocumentInch = 120;

bool resolution_sensible(long dpi) { return dpi > 0 && dpi <= kMaxBasicDpi; }

// A window size in pixels at the basic resolution: not beyond the bound.
bool within(long pixels, long dpi, long inches) { return pixels <= dpi * inches; }

} // namespace

namespace vendor_page {

const char* nonsense(const CInquiryCmd& page)
{
    const long xdpi = page.basic_xdpi();
    const long ydpi = page.basic_ydpi();
    if (!resolution_sensible(xdpi))
        return "basic x resolution";
    if (!resolution_sensible(ydpi))
        return "basic y resolution";
    if (page.window_width() <= 0 || !within(page.window_width(), xdpi, kWidestDocumentInch))
        return "window width";
    if (page.window_length() <= 0 || !within(page.window_length(), ydpi, kLongestDocumentInch))
        return "window length";
    // The driver never reads the real window width; a model may leave it 0.
    if (page.real_window_width() < 0 || !within(page.real_window_width(), xdpi, kWidestDocumentInch))
        return "real window width";
    return nullptr;
}

KeptValues kept(const CInquiryCmd& page)
{
    return {page.basic_xdpi(), page.basic_ydpi(), page.window_width(), page.window_length(), page.has_flatbed()};
}

ConfirmedReply confirmed_reply(CInquiryCmd& page)
{
    return {page, "vendor page", kWholeBytes, [&page] { return nonsense(page); }, [&page] { return kept(page); }};
}

void tell_unconfirmed(const ReadReport& report, const char* advice)
{
    ::tell_unconfirmed(kWhat, report, report.wrong != nullptr ? report.wrong : "", advice);
}

} // namespace vendor_page
