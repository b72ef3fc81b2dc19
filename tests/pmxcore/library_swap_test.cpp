// A device library in the working folder while whoever may rename there
// gives its name to her own library at the moment the driver API library
// opens it: her code never runs.  In her folder the file is never opened
// at all; in a folder of ours the very file opened and checked is loaded.
#include <string>
#include <tuple>

#include "support/NameSwap.h"
#include "support/PlantedLibrary.h"
#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace library_swap_test {

namespace {

using qortest::SwapFolder;

constexpr const char* kNextPlace = "/usr/local/lib/QorVSLinux.so";
constexpr const char* kHers = "mine.so";

struct SwapName {
    const char* name;  // the file in the working folder
    const char* title; // for the test's name
};

const SwapName kNames[] = {
    {"QorVSLinux.so", "StandardLibrary"},
    {"X100VS.so", "ModelLibrary"},
};

class PmxSwappedAtOpen : public PmxTest, public ::testing::WithParamInterface<std::tuple<SwapName, SwapFolder>> {};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SwapName, SwapFolder>>& info)
{
    return std::string(std::get<0>(info.param).title) + "_" + qortest::SwapFolderName(std::get<1>(info.param));
}

} // namespace

TEST_P(PmxSwappedAtOpen, HerLibraryNeverRuns)
{
    const char* name = std::get<0>(GetParam()).name;
    const bool hers = std::get<1>(GetParam()) != SwapFolder::Ours;
    ASSERT_TRUE(
        qortest::PlaceSwapPair(m_work, std::get<1>(GetParam()), PMX_TESTVS, name, qortest::PlantedLibrary(), kHers))
        << "giving files away needs root";
    TestVsControl* next = place(m_root(kNextPlace), "next place");
    qortest::NameSwapAtOpen swap(m_work, name, kHers);
    ASSERT_EQ("", swap.error());

    // Her library has no CreateVS: a probe that succeeds created the
    // scanner through a genuine one.
    EXPECT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK);
    EXPECT_FALSE(qortest::PlantedCodeRan(m_root.path()));
    if (hers) {
        // Passed over unopened, for the next place.
        EXPECT_EQ(0, swap.held());
        EXPECT_EQ(next->create_calls, 1);
        const std::string refusal =
            std::string("library ./") + name + " ignored: lies in a folder that belongs to another user";
        EXPECT_TRUE(logged(refusal)) << refusal;
        // The watch was live: an open of the name is held and swapped.
        qortest::ReadFile(m_work / name);
        EXPECT_EQ(1, swap.held());
    } else {
        EXPECT_GE(swap.held(), 1);
        EXPECT_EQ(next->create_calls, 0);
    }
    EXPECT_TRUE(swap.swapped()) << swap.swap_error();
}

INSTANTIATE_TEST_SUITE_P(Places, PmxSwappedAtOpen,
                         ::testing::Combine(::testing::ValuesIn(kNames), ::testing::ValuesIn(qortest::kAllSwapFolders)),
                         CaseName);

} // namespace library_swap_test
