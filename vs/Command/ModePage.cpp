#include "vs/Command/ModePage.h"

#include <cstdio>

#include "vs/Command/Mode.h"

namespace {

// Window units per inch.  Finer than a pixel of the finest sensor a
// sheet-fed document scanner has (4800 dpi, as for the vendor page's basic
// resolutions) a unit would measure what no sensor sees; coarser than 1/100
// in it could not place a window to the pixel at the driver's lowest
// resolution, 100 dpi.  The family's scanners count in 1/1200 in.
constexpr unsigned short kFewestUnitsPerInch = 100;
constexpr unsigned short kMostUnitsPerInch = 4800;

const char kWrongPage[] = "page code";
const char kWrongDivisor[] = "measurement unit divisor";

} // namespace

namespace mode_page {

const char* nonsense(const CMode& page)
{
    const unsigned short divisor = page.divisor_field();
    // The scanner's default unit: also what an answer cut short before its
    // divisor gives.
    if (divisor == 0)
        return nullptr;
    if (page.page_code() != CMode::kPageCode)
        return kWrongPage;
    if (divisor < kFewestUnitsPerInch || divisor > kMostUnitsPerInch)
        return kWrongDivisor;
    return nullptr;
}

KeptValues kept(const CMode& page) { return {page.mud(), 0, 0, 0, 0}; }

ConfirmedReply confirmed_reply(CMode& page)
{
    return {page, "mode page", kWholeBytes, [&page] { return nonsense(page); }, [&page] { return kept(page); }};
}

void tell_unconfirmed(const CMode& page, const ReadReport& report, const char* advice)
{
    const char* wrong = nonsense(page);
    const bool page_code = wrong == kWrongPage;
    char detail[sizeof kWrongDivisor + 16];
    std::snprintf(detail, sizeof detail, "%s %u", page_code ? kWrongPage : kWrongDivisor,
                  page_code ? static_cast<unsigned>(page.page_code()) : static_cast<unsigned>(page.divisor_field()));
    ::tell_unconfirmed(kWhat, report, detail, advice);
}

} // namespace mode_page
