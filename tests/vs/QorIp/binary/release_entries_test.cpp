// The release entries of the band-wise binary filters clear the library's
// last error like every other entry point of their families, whatever the
// record.
#include <gtest/gtest.h>

#include <functional>

#include "QorIp/QorIp.h"
#include "vs/support/IpImage.h"

using qortest::SizedRecord;

// A namespace of the file's own: it builds in one unit with other tests.
namespace release_entries_test {

constexpr long kStaleError = 8;

TEST(ReleaseEntries, ClearTheLastError)
{
    SizedRecord<tagBINFILTERINFO> binFilter;
    SizedRecord<tagERASEDOTINFO> eraseDot;
    SizedRecord<tagBINFILTERINFO> shortBinFilter(kBinFilterInfoSize - 1);
    struct Case {
        const char* what;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"bin filter, unused record", [&] { ReleaseBinFilterHandle(binFilter.get()); }},
        {"bin filter, short record", [&] { ReleaseBinFilterHandle(shortBinFilter.get()); }},
        {"bin filter, null record", [] { ReleaseBinFilterHandle(nullptr); }},
        {"erase dot, unused record", [&] { ReleaseEraseDotHandle(eraseDot.get()); }},
        {"erase dot, null record", [] { ReleaseEraseDotHandle(nullptr); }},
    };
    for (const Case& c : cases) {
        IpSetLastError(kStaleError);
        c.release();
        EXPECT_EQ(0, IpGetLastError()) << c.what;
    }
}

} // namespace release_entries_test
