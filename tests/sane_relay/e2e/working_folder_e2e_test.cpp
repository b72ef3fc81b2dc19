// A backend started from a folder that everyone may write to, as /tmp: the
// driver's own libraries there are used, a library another user left there
// under the model's library name is never opened, and the sheet is scanned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
