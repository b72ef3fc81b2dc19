#include "vs/Command/ModePage.h"

#include "Log.h"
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

void tell_senseless(const CMode& page, int reads)
{
    const char* wrong = nonsense(page);
    const bool page_code = wrong == kWrongPage;
    TellUser("the scanner's %s made no sense at %d reads in a row (%s %u): %s", kWhat, reads,
             page_code ? kWrongPage : kWrongDivisor,
             page_code ? static_cast<unsigned>(page.page_code()) : static_cast<unsigned>(page.divisor_field()),
             kUnopenedAdvice);
}

} // namespace mode_page
