// The device libraries found in the working folder: the model's, the
// standard one and a flatbed unit's are taken from there only when they
// are ours; otherwise the search goes on as if the file were absent, and
// the file is never opened.
#include <algorithm>
#include <string>

#include "support/PlantedLibrary.h"
#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace working_folder_test {

namespace {

using qortest::LibraryFile;

constexpr const char* kNextPlace = "/usr/local/lib/QorVSLinux.so";

struct LocalCase {
    const char* name;  // the file in the working folder
    const char* title; // for the test's name
    bool feeder;       // the feeder's library, else a flatbed unit's
    // The file tried last in its place (a fixed path under the test's
    // root, or a name for the loader's search).
    const char* last_tried;
};

const LocalCase kLocalCases[] = {
    {"X100VS.so", "ModelLibrary", true, "/opt/Orvane/lib/veltis/X100/QorVSLinux.so"},
    {"QorVSLinux.so", "StandardLibrary", true, "/opt/Orvane/lib/veltis/X100/QorVSLinux.so"},
    {"QuentaVS.so", "FlatbedLibrary", false, "QuentaVS.so"},
};

class PmxWorkingFolderTest : public PmxTest,
                             public ::testing::WithParamInterface<std::tuple<LocalCase, LibraryFile>> {};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<LocalCase, LibraryFile>>& info)
{
    return std::string(std::get<0>(info.param).title) + "_" + qortest::LibraryFileName(std::get<1>(info.param));
}

std::string PlaceName(const ::testing::TestParamInfo<LocalCase>& info) { return info.param.title; }

} // namespace

TEST_P(PmxWorkingFolderTest, LibraryIsTakenOnlyWhenOurs)
{
    const LocalCase& c = std::get<0>(GetParam());
    const LibraryFile file = std::get<1>(GetParam());
    const bool trusted = qortest::LibraryTrusted(file);
    qortest::LibraryPlanter planter(m_work, m_root.path() / "aside");
    const std::filesystem::path local =
        planter.Place(file, trusted ? std::string(PMX_TESTVS) : qortest::PlantedLibrary(), c.name);
    TestVsControl* next = place(m_root(kNextPlace), "next place");
    TestVsControl* ours = trusted ? attach(local.string(), "working folder") : nullptr;

    ASSERT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK);
    EXPECT_FALSE(qortest::PlantedCodeRan(m_root.path()));
    const std::string refusal = std::string("library ./") + c.name + " ignored: " + qortest::LibraryRefusal(file);
    if (trusted) {
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->create_calls, 1);
        EXPECT_EQ(next->create_calls, c.feeder ? 0 : 1);
        EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), c.feeder ? "" : "Quenta");
    } else {
        EXPECT_TRUE(logged(refusal)) << refusal;
        // Passed over: the feeder comes from the next place, and no flatbed
        // unit is found.
        EXPECT_EQ(next->create_calls, 1);
        EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "");
    }
}

// With no other copy of it to be found, a library that does not load
// because the working folder's copy was passed over names that copy, and
// why, in the first line on standard error, then the file tried in its
// place: the feeder's fails the probe, a flatbed unit's leaves the unit
// out.
class PmxWorkingFolderOnly : public PmxTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(PmxWorkingFolderOnly, AFailedLoadNamesTheCopyPassedOver)
{
    const LocalCase& c = GetParam();
    qortest::LibraryPlanter planter(m_work, m_root.path() / "aside");
    planter.Place(LibraryFile::HardLink, PMX_TESTVS, c.name);
    if (!c.feeder)
        place(m_root(kNextPlace), "next place");
    ::testing::internal::CaptureStderr();
    const int probed = init_and_probe("X-100", fake_sti());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(probed == PMX_OK, !c.feeder) << probed;
    const std::string last_tried = c.last_tried[0] == '/' ? m_root(c.last_tried).string() : c.last_tried;
    const std::string lines[] = {std::string("PmxCore: library ./") + c.name +
                                     " in the working folder passed over: has other hard links\n",
                                 "PmxCore: in its place, cannot load " + last_tried + ": "};
    EXPECT_EQ(err.substr(0, lines[0].size()), lines[0]) << err;
    const std::size_t second = std::min(lines[0].size(), err.size());
    EXPECT_EQ(err.substr(second, lines[1].size()), lines[1]) << err;
    EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;
}

INSTANTIATE_TEST_SUITE_P(Places, PmxWorkingFolderOnly, ::testing::ValuesIn(kLocalCases), PlaceName);

// A long session probes again and again: every probe loads the library of
// the working folder, and none keeps a descriptor.
class PmxWorkingFolderReloads : public PmxTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(PmxWorkingFolderReloads, EveryProbeTakesTheWorkingFoldersLibrary)
{
    constexpr int kProbes = 120;
    const LocalCase& c = GetParam();
    qortest::LibraryPlanter planter(m_work, m_root.path() / "aside");
    const std::filesystem::path local = planter.Place(LibraryFile::Own, PMX_TESTVS, c.name);
    TestVsControl* next = place(m_root(kNextPlace), "next place");
    TestVsControl* ours = attach(local.string(), "working folder");
    ASSERT_NE(ours, nullptr);
    std::size_t descriptors = 0;
    for (int i = 0; i < kProbes; ++i) {
        ASSERT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK) << "probe " << i;
        EXPECT_EQ(PmxTerminate(), PMX_OK);
        EXPECT_EQ(PmxUninit(), PMX_OK);
        if (i == 0)
            descriptors = qortest::OpenDescriptors();
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
    EXPECT_EQ(ours->create_calls, kProbes);
    EXPECT_EQ(next->create_calls, c.feeder ? 0 : kProbes);
}

INSTANTIATE_TEST_SUITE_P(Places, PmxWorkingFolderReloads, ::testing::ValuesIn(kLocalCases), PlaceName);

INSTANTIATE_TEST_SUITE_P(Places, PmxWorkingFolderTest,
                         ::testing::Combine(::testing::ValuesIn(kLocalCases),
                                            ::testing::ValuesIn(qortest::kAllLibraryFiles)),
                         CaseName);

} // namespace working_folder_test
