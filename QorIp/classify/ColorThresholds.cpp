// The chroma threshold tables, written as runs after the identity part.
#include "QorIp/classify/ColorThresholds.h"

#include <array>
#include <cstddef>

namespace Qor {
namespace Ip {

namespace {

// Entries up to `last` (inclusive) hold `value`.
struct Run {
    // A run starts right after the previous run's last, so runs must be listed in ascending order.
    int last;
    int value;
};

// Last index that maps to itself; the first run takes over at the next one, 61 here.
constexpr int kDefaultIdentity = 60;
// The final run has to reach 255, since entries that no run covers would stay 0 and make any pixel
// with unequal samples count as colour.
constexpr Run kDefaultRuns[] = {
    {61, 60},  {62, 54},  {63, 49},  {64, 45},  {65, 42},  {66, 40},  {67, 38},  {68, 36},  {69, 35},  {70, 34},
    {71, 33},  {72, 32},  {74, 31},  {75, 30},  {78, 29},  {81, 28},  {88, 27},  {109, 26}, {123, 27}, {133, 28},
    {142, 29}, {150, 30}, {159, 31}, {166, 32}, {174, 33}, {182, 34}, {189, 35}, {197, 36}, {204, 37}, {211, 38},
    {218, 39}, {225, 40}, {233, 41}, {240, 42}, {247, 43}, {254, 44}, {255, 45},
};
constexpr int kSens1Identity = 60;
// Lower values let more pixels count as colour: at max 100 this table gives 18, the default 26 and
// the Sensitivity3 one 39.
constexpr Run kSens1Runs[] = {
    {61, 55}, {62, 49},  {63, 44},  {64, 40},  {65, 37},  {66, 35},  {67, 33},  {68, 31},  {69, 29},
    {70, 28}, {71, 27},  {72, 26},  {74, 25},  {75, 24},  {77, 23},  {80, 22},  {83, 21},  {87, 20},
    {95, 19}, {152, 18}, {174, 19}, {192, 20}, {210, 21}, {227, 22}, {243, 23}, {255, 24},
};
constexpr int kSens3Identity = 62;
constexpr Run kSens3Runs[] = {
    {63, 57},  {64, 53},  {65, 51},  {66, 48},  {67, 47},  {68, 45},  {69, 44},  {70, 43},  {71, 42},
    {73, 41},  {75, 40},  {79, 39},  {95, 38},  {102, 39}, {108, 40}, {113, 41}, {118, 42}, {123, 43},
    {127, 44}, {131, 45}, {136, 46}, {140, 47}, {144, 48}, {148, 49}, {152, 50}, {156, 51}, {160, 52},
    {164, 53}, {168, 54}, {171, 55}, {175, 56}, {179, 57}, {183, 58}, {187, 59}, {190, 60}, {194, 61},
    {198, 62}, {202, 63}, {205, 64}, {209, 65}, {213, 66}, {217, 67}, {220, 68}, {224, 69}, {228, 70},
    {231, 71}, {235, 72}, {239, 73}, {242, 74}, {246, 75}, {250, 76}, {253, 77}, {255, 78},
};

template <std::size_t N> std::array<unsigned char, kColorThresholdEntries> Expand(int identityEnd, const Run (&runs)[N])
{
    std::array<unsigned char, kColorThresholdEntries> t{};
    int i = 0;
    for (; i <= identityEnd; ++i)
        t[i] = static_cast<unsigned char>(i);
    // i is carried over from run to run, so each run fills only what the earlier ones left: in the
    // default table {74, 31} follows {72, 32} and sets entries 73 and 74.
    for (const Run& r : runs)
        for (; i <= r.last; ++i)
            t[i] = static_cast<unsigned char>(r.value);
    return t;
}

} // namespace

const unsigned char* DefaultColorThresholds()
{
    // Built on the first call and kept until the program ends, so callers may hold the pointer and
    // must not free it.
    static const auto t = Expand(kDefaultIdentity, kDefaultRuns);
    return t.data();
}

const unsigned char* Sensitivity1ColorThresholds()
{
    static const auto t = Expand(kSens1Identity, kSens1Runs);
    return t.data();
}

const unsigned char* Sensitivity3ColorThresholds()
{
    static const auto t = Expand(kSens3Identity, kSens3Runs);
    return t.data();
}

} // namespace Ip
} // namespace Qor
