// A backend started from a folder that everyone may write to, as /tmp: the
// driver's own libraries there are used, a library another user left there
// under the model's library name is never opened, and the sheet is scanned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "PageCheck.h"
#include "ScanRun.h"
#include "Skips.h"
#include "support/PlantedLibrary.h"

namespace {

namespace fs = std::filesystem;
using qortest::LibraryFile;

// A private folder of the test, removed at the end, holding the shared
// folder the backend starts in.
class SharedFolder {
public:
    SharedFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "veltis-shared-XXXXXX").string();
        if (mkdtemp(&tmpl[0]) == nullptr)
            std::abort();
        top_ = tmpl;
    }
    ~SharedFolder()
    {
        std::error_code ec;
        fs::remove_all(top_, ec);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    fs::path shared() const { return top_ / "shared"; }
    fs::path aside() const { return top_ / "aside"; }

private:
    fs::path top_;
};

} // namespace

TEST(WorkingFolderThroughRelay, PlantedModelLibraryIsPassedOverAndTheSheetScanned)
{
    SharedFolder folder;
    qortest::LibraryPlanter planter(folder.shared(), folder.aside());
    // Another user's library under the model's name first, then the
    // driver's own libraries, which leave the folder sticky and open to all.
    planter.Place(LibraryFile::OtherUsers, qortest::PlantedLibrary(), "Tamor60VS.so");
    const std::string lib_dir = e2e::ProgramsUnderTest().lib_dir;
    planter.Place(LibraryFile::OwnInSticky, lib_dir + "/PmxCore.so", "PmxCore.so");
    planter.Place(LibraryFile::OwnInSticky, lib_dir + "/QorVSLinux.so", "QorVSLinux.so");

    e2e::ScanRun run(folder.shared().string());
    e2e::ScanResult r = run.Run({"--sheets", "1"}, {"--format=pnm", "--batch=p%d.pnm", "--mode", "Gray", "--resolution",
                                                    "100", "--ScanMode", "Simplex"});
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(qortest::PlantedCodeRan(run.root()));

    scanemu::Raster page;
    std::string err;
    ASSERT_TRUE(scanemu::ReadPnm((run.out_dir() / "p1.pnm").string(), &page, &err)) << err << r.err;
    // An A4 sheet at 100 dpi.
    EXPECT_NEAR(page.width, 826, 2);
    EXPECT_NEAR(page.height, 1169, 2);
    EXPECT_FALSE(fs::exists(run.out_dir() / "p2.pnm"));
}

// The lines that the driver's binaries wrote on standard error, in order.
std::vector<std::string> DriverLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        for (const char* prefix : {"veltis_backend: ", "PmxCore: ", "QorVSLinux: "})
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
    return lines;
}

// A hard link beside the working folder's copy of one of the driver's
// libraries, and no copy in its fixed folder: the open fails.  The first
// line the user reads names her copy and why it was passed over; the next
// names the file tried in its place; a device library that none could
// replace is told as not loaded, not as refusing the model.
TEST(WorkingFolderThroughRelay, ACopyPassedOverIsNamedFirstWhenTheOpenFails)
{
    struct Case {
        const char* linked;             // the library with a hard link beside it
        std::vector<std::string> lines; // the start of each line the driver writes
    };
    const std::string home = "/opt/Orvane/lib/veltis/Tamor60/";
    const Case cases[] = {
        {"PmxCore.so",
         {"veltis_backend: library ./PmxCore.so in the working folder passed over: has other hard links",
          "veltis_backend: in its place, cannot load ROOT" + home + "PmxCore.so: "}},
        {"QorVSLinux.so",
         {"PmxCore: library ./QorVSLinux.so in the working folder passed over: has other hard links",
          "PmxCore: in its place, cannot load ROOT" + home + "QorVSLinux.so: ",
          "veltis_backend: no device library could be loaded for model Tamor-60 (PmxProbeEx error 26)"}},
    };
    const std::string lib_dir = e2e::ProgramsUnderTest().lib_dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        SharedFolder folder;
        qortest::LibraryPlanter planter(folder.shared(), folder.aside());
        for (const char* library : {"PmxCore.so", "QorVSLinux.so"})
            planter.Place(library == std::string(c.linked) ? LibraryFile::HardLink : LibraryFile::Own,
                          lib_dir + "/" + library, library);

        e2e::ScanRun run(folder.shared().string());
        e2e::ScanResult r = run.Run({"--sheets", "1"}, {"--format=pnm", "--batch=p%d.pnm"});
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_NE(r.exit_code, 0) << r.err;
        const std::vector<std::string> lines = DriverLines(r.err);
        ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string expected = c.lines[i];
            const std::size_t at = expected.find("ROOT");
            if (at != std::string::npos)
                expected.replace(at, 4, run.root().string());
            EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << r.err;
        }
        EXPECT_FALSE(fs::exists(run.out_dir() / "p1.pnm"));
    }
}
