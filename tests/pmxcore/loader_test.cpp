// The device-library search, the probe record each library's CreateVS
// receives, the flatbed units, and the mapping of CreateVS results.
#include <fstream>
#include <string>
#include <vector>

#include "Dll.h"
#include "support/PmxFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace loader_test {

namespace {

// Checks which library file a probe loads, what its CreateVS is given and what the probe answers.
// The tests put copies of a test device library under the private root or in the working
// directory, run a probe, and read each copy's counters through its TestVsControl. Without
// SetLocation the search goes from the model's own library, named after the product without its
// first hyphen, to the standard library in the working directory, in /usr/local/lib and in the
// model directory. A flatbed unit is tried after the feeder, and its absence is no error.
constexpr const char* kUsrLocal = "/usr/local/lib/QorVSLinux.so";
constexpr const char* kModelDir = "/opt/Orvane/lib/veltis/X100/QorVSLinux.so";

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

class PmxLoaderTest : public PmxTest {
protected:
    // A fixed path lies under the private root, anything else in the
    // working directory.
    std::filesystem::path where(const std::string& path) const { return path[0] == '/' ? m_root(path) : m_work / path; }
    TestVsControl* place_at(const std::string& path) { return place(where(path), path); }
    void place_junk(const std::string& path)
    {
        std::filesystem::create_directories(where(path).parent_path());
        std::ofstream(where(path)) << "not a library";
    }
    bool log_starts_with(const std::string& prefix) const
    {
        for (const std::string& line : log())
            if (starts_with(line, prefix))
                return true;
        return false;
    }
};

// One layout of files and the library that must win. The text in chosen must be spelled exactly as
// in libraries, since the test compares the two; null means that the probe fails with PMX_NOMEM.
struct SearchCase {
    const char* name;
    std::vector<std::string> libraries; // copies of the test device library
    std::vector<std::string> junk;      // files that are no library
    const char* chosen;                 // the copy that makes the scanner, or null
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class PmxSearchTest : public PmxLoaderTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(PmxSearchTest, FeederLibraryIsTheFirstThatPassesItsTest)
{
    const SearchCase& c = GetParam();
    std::vector<std::pair<std::string, TestVsControl*>> copies;
    for (const std::string& path : c.libraries)
        copies.emplace_back(path, place_at(path));
    for (const std::string& path : c.junk)
        place_junk(path);

    int r = init_and_probe("X-100", fake_sti());
    EXPECT_EQ(r, c.chosen != nullptr ? PMX_OK : PMX_NOMEM);
    // The conditional applies to the whole && expression, whose null test comes first because a
    // std::string must not be compared with a null pointer. A second library asked for a scanner
    // would fail here.
    for (const auto& copy : copies)
        EXPECT_EQ(copy.second->create_calls, c.chosen != nullptr && copy.first == c.chosen ? 1 : 0) << copy.first;
    if (c.chosen == nullptr) {
        EXPECT_TRUE(logged("m_dll->load() error"));
    }
}

// Each of the first four cases leaves out the winner of the one before, so together they fix the
// order. In the last case the junk QorVSLinux.so is taken because it can be read, then fails to
// load and ends the search, so the good copy in /usr/local/lib is not asked.
INSTANTIATE_TEST_SUITE_P(
    Places, PmxSearchTest,
    ::testing::Values(SearchCase{"ModelLibraryFirst", {"X100VS.so", "QorVSLinux.so", kUsrLocal}, {}, "X100VS.so"},
                      SearchCase{"WorkingDirectoryNext", {"QorVSLinux.so", kUsrLocal, kModelDir}, {}, "QorVSLinux.so"},
                      SearchCase{"UsrLocalNext", {kUsrLocal, kModelDir}, {}, kUsrLocal},
                      SearchCase{"ModelDirectoryLast", {kModelDir}, {}, kModelDir},
                      // A model library that does not load is passed over...
                      SearchCase{"UnloadableModelLibrarySkipped", {"QorVSLinux.so"}, {"X100VS.so"}, "QorVSLinux.so"},
                      // ... while the standard library is only tested for being readable.
                      SearchCase{"UnreadableStandardLibraryNotSkipped", {kUsrLocal}, {"QorVSLinux.so"}, nullptr}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(PmxLoaderTest, ModelLibraryReceivesTheProductNameAndTheHostInterface)
{
    TestVsControl* feeder = place("X1-2VS.so", "feeder"); // only the first hyphen goes
    ASSERT_EQ(init_and_probe("X-1-2", fake_sti()), PMX_OK);
    EXPECT_EQ(feeder->create_calls, 1);
    // The file name loses a hyphen, but CreateVS gets the name as the caller wrote it.
    EXPECT_STREQ(feeder->create_name, "X-1-2");
    EXPECT_EQ(feeder->create_sti, static_cast<void*>(fake_sti()));
    EXPECT_EQ(feeder->create_size, static_cast<long>(kProbeInformationSize));
    EXPECT_EQ(feeder->create_simulation, 0);
    EXPECT_EQ(feeder->create_reserved, 0);
    EXPECT_EQ(feeder->setlocation_calls, 0);
    EXPECT_TRUE(logged("CScanner::init() start X-1-2"));
    EXPECT_TRUE(logged("CScanner::init_feeder() start X-1-2"));
    EXPECT_TRUE(logged("info.szProductName is X-1-2"));
    EXPECT_TRUE(logged("CScanner::init_feeder() end"));
    // No flatbed unit: tried, not an error.
    EXPECT_TRUE(logged("m_fbdll->load() error"));
    EXPECT_TRUE(logged("CScanner::init_flatbed() end"));
    EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "");
}

TEST_F(PmxLoaderTest, ModelLibraryOnTheLoaderSearchPath)
{
    TestVsControl* feeder = attach("PathModelVS.so", "feeder");
    ASSERT_NE(feeder, nullptr);
    // The copy is found on the loader's path rather than placed by this test, so its counter need
    // not start at 0; only the rise by one is checked.
    long before = feeder->create_calls;
    ASSERT_EQ(init_and_probe("Path-Model", fake_sti()), PMX_OK);
    EXPECT_EQ(feeder->create_calls, before + 1);
    EXPECT_STREQ(feeder->create_name, "Path-Model");
}

TEST_F(PmxLoaderTest, NothingFoundTriesTheModelDirectory)
{
    EXPECT_EQ(init_and_probe("X-100", fake_sti()), PMX_NOMEM);
    // The model directory is the last resort and is opened without a test, so the log reports its
    // path even though no file is there.
    EXPECT_TRUE(log_starts_with("dlopen(" + m_root(kModelDir).string() + ") error "));
    EXPECT_TRUE(logged("m_dll->load() error"));
}

TEST_F(PmxLoaderTest, NullProductNameSearchesForTheBareSuffix)
{
    TestVsControl* feeder = place("VS.so", "feeder");
    ASSERT_EQ(init_and_probe(nullptr, fake_sti()), PMX_OK);
    EXPECT_EQ(feeder->create_calls, 1);
    EXPECT_EQ(feeder->create_name_null, 0);
    EXPECT_STREQ(feeder->create_name, "");
}

// The product name comes from the probe's caller: a name that is a path
// (or starts with a dot) would lead the search to a library another user
// planted; it loads nothing.
TEST_F(PmxLoaderTest, ProductNameThatIsAPathLoadsNothing)
{
    // The copies lie where some of the names below would lead, so counters at 0 mean that the name
    // was refused and not just that nothing was there.
    const std::filesystem::path planted = m_root("/tmp/planted");
    TestVsControl* absolute = place(planted / "X100VS.so", "absolute");
    TestVsControl* relative = place(m_work / "../planted/X100VS.so", "relative");
    TestVsControl* hidden = place(".X100VS.so", "hidden");
    const std::string names[] = {planted.string() + "/X-100", "../planted/X-100", "sub/../X-100", ".X-100", ".."};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        clear_log();
        EXPECT_EQ(init_and_probe(name.c_str(), fake_sti()), PMX_NOMEM);
        EXPECT_TRUE(logged("m_dll->load() error"));
        PmxUninit();
    }
    EXPECT_EQ(absolute->create_calls, 0);
    EXPECT_EQ(relative->create_calls, 0);
    EXPECT_EQ(hidden->create_calls, 0);
}

TEST_F(PmxLoaderTest, LongestAcceptedNameIsSearchedFor)
{
    // One character below the 64 that the probe refuses with PMX_BADPARM.
    std::string name(63, 'M');
    TestVsControl* feeder = place(name + "VS.so", "feeder");
    ASSERT_EQ(init_and_probe(name.c_str(), fake_sti()), PMX_OK);
    EXPECT_EQ(feeder->create_name, name);
}

TEST_F(PmxLoaderTest, LocationIsSearchedAloneAndPassedOn)
{
    std::filesystem::path dir = m_root.path() / "libs";
    // This copy has the right name too and would win without a location. SetLocation must come
    // before the probe, which then looks in dir instead.
    place("X100VS.so", "working directory");
    TestVsControl* located = place(dir / "X100VS.so", "location");
    SetLocation(dir.c_str());
    ASSERT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK);
    EXPECT_EQ(located->create_calls, 1);
    EXPECT_EQ(located->setlocation_calls, 1);
    EXPECT_EQ(std::string(located->location), dir.string());
}

TEST_F(PmxLoaderTest, LocationWithoutTheSuffixedLibraryTakesTheBareModelName)
{
    std::filesystem::path dir = m_root.path() / "libs";
    // No VS.so suffix here, but the hyphen is still dropped: X-100 gives X100.
    TestVsControl* bare = place(dir / "X100", "location");
    SetLocation(dir.c_str());
    ASSERT_EQ(init_and_probe("X-100", fake_sti()), PMX_OK);
    EXPECT_EQ(bare->create_calls, 1);
    EXPECT_EQ(bare->setlocation_calls, 1);

    // Nothing there: the bare name is tried untested.
    PmxUninit();
    SetLocation((m_root.path() / "empty").c_str());
    EXPECT_EQ(init_and_probe("X-100", fake_sti()), PMX_NOMEM);
    EXPECT_TRUE(log_starts_with("dlopen(" + (m_root.path() / "empty" / "X100").string() + ") error "));
}

TEST_F(PmxLoaderTest, LibraryWithoutCreateVSIsRefused)
{
    // A library that loads but lacks the entry point, so the failure comes from dlsym and not from
    // dlopen; the probe answers PMX_NOMEM as for a missing file.
    std::filesystem::copy_file(std::string(QOR_TESTLIB_DIR) + "/qor_testdll.so", m_work / "X100VS.so");
    EXPECT_EQ(init_and_probe("X-100", fake_sti()), PMX_NOMEM);
    EXPECT_TRUE(log_starts_with("dlsym error "));
    EXPECT_TRUE(logged("m_dll->load() error"));
}

TEST_F(PmxLoaderTest, CreateVSResultsBecomeProbeResults)
{
    TestVsControl* feeder = place("X100VS.so", "feeder");
    // One PmxInit serves all six probes, so the loop also shows that a failed probe does not spoil
    // the next.
    PmxInit(nullptr);
    // VS2_NOMEM becomes PMX_COMM, not PMX_NOMEM, which a probe gives when no library could be
    // loaded. VS2_OK stands last because its scanner stays alive; the count of 1 after the loop
    // shows that the failures left none behind.
    const struct {
        long created;
        int probe;
    } kCases[] = {{VS2_DEVICE_NOT_FOUND, PMX_NODEVICE},
                  {VS2_CANNOT_OPEN_USB, PMX_SOFTWARE},
                  {VS2_INITERROR, PMX_COMM},
                  {VS2_NOMEM, PMX_COMM},
                  {-1, PMX_COMM},
                  {VS2_OK, PMX_OK}};
    for (const auto& c : kCases) {
        feeder->create_result = c.created;
        clear_log();
        tagPROBE_INFORMATION info{};
        info.dwSize = static_cast<long>(sizeof info);
        info.szProductName = const_cast<char*>("X-100");
        EXPECT_EQ(PmxProbeEx(&info), c.probe) << c.created;
        if (c.created != 0) {
            EXPECT_TRUE(logged("m_dll->CreateVS() error " + std::to_string(c.created))) << c.created;
        }
    }
    EXPECT_EQ(feeder->live_scanners, 1);
}

TEST_F(PmxLoaderTest, FirstFlatbedUnitIsKept)
{
    TestVsControl* quenta = place("QuentaVS.so", "quenta");
    TestVsControl* rilbo = place("RilboVS.so", "rilbo");
    TestVsControl* feeder = probe_feeder();
    EXPECT_EQ(quenta->create_calls, 1);
    // Both libraries are present, but the search ends at the first unit that works, so the second
    // is not asked for a scanner.
    EXPECT_EQ(rilbo->create_calls, 0);
    EXPECT_STREQ(quenta->create_name, "Quenta");
    // The host interface given to the probe goes to the feeder's library; the flatbed unit gets
    // null.
    EXPECT_EQ(quenta->create_sti, nullptr);
    EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "Quenta");
    EXPECT_TRUE(logged("info.szProductName is Quenta"));

    // Release: the flatbed unit first, then the feeder.
    clear_calls();
    EXPECT_EQ(PmxTerminate(), PMX_OK);
    std::vector<RecordedCall> released = calls(TVS_RELEASE);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].device, "quenta");
    EXPECT_EQ(released[1].device, "feeder");
    EXPECT_EQ(quenta->live_scanners + feeder->live_scanners, 0);
}

TEST_F(PmxLoaderTest, SecondFlatbedUnitWhenTheFirstIsMissing)
{
    TestVsControl* rilbo = place("RilboVS.so", "rilbo");
    probe_feeder();
    EXPECT_EQ(rilbo->create_calls, 1);
    EXPECT_STREQ(rilbo->create_name, "Rilbo");
    EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "Rilbo");
}

TEST_F(PmxLoaderTest, SecondFlatbedUnitWhenTheFirstHasNoDevice)
{
    TestVsControl* quenta = place("QuentaVS.so", "quenta");
    TestVsControl* rilbo = place("RilboVS.so", "rilbo");
    // The library loads and its CreateVS is called, but it reports no device; that must lead on to
    // the second unit just as a missing file does.
    quenta->create_result = VS2_DEVICE_NOT_FOUND;
    probe_feeder();
    EXPECT_EQ(quenta->create_calls, 1);
    EXPECT_EQ(quenta->live_scanners, 0);
    EXPECT_EQ(rilbo->live_scanners, 1);
    EXPECT_TRUE(logged("m_fbll->CreateVS() error 7"));
    EXPECT_EQ(get_text(PMXP_FLATBED_SCANNER_NAME), "Rilbo");
}

} // namespace loader_test
