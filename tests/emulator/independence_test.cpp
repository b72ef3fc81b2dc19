// The emulator is an independent reading of the scanner's side: none of its
// sources includes driver code (only the plain interfaces IQorSti.h and
// QorRecords.h and the shared test support), it links no driver library,
// and its classes live in namespaces of their own.
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

// A namespace of the file's own: it builds in one unit with other tests.
namespace independence_test {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Sources()
{
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(EMU_SOURCE_DIR))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            out.push_back(e.path());
    return out;
}

} // namespace

TEST(Independence, IncludesOnlyItsOwnHeadersAndThePlainInterfaces)
{
    std::set<std::string> own;
    for (const fs::path& p : Sources())
        own.insert(p.filename().string());
    const std::set<std::string> shared = {"IQorSti.h", "QorRecords.h", "support/EmulatorRecord.h",
                                          "support/TempRoot.h"};
    int checked = 0;
    for (const fs::path& p : Sources()) {
        for (const std::string& line : qortest::ReadLines(p)) {
            // #include "name"
            const auto hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#' || line.find("include", hash) == std::string::npos)
                continue;
            const auto open = line.find('"');
            if (open == std::string::npos)
                continue;
            const std::string name = line.substr(open + 1, line.find('"', open + 1) - open - 1);
            ++checked;
            EXPECT_TRUE(shared.count(name) || (name.find('/') == std::string::npos && own.count(name)))
                << p.filename() << " includes " << name;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(Independence, LinksNoDriverLibrary)
{
    const std::string cmake = qortest::ReadFile(fs::path(EMU_SOURCE_DIR) / "CMakeLists.txt");
    for (const char* lib : {"vs_core", "pmx_core", "backend_core", "QorVSLinux", "PmxCore", "veltis_backend"})
        EXPECT_EQ(cmake.find(lib), std::string::npos) << lib;
}

TEST(Independence, ClassesLiveInTheirOwnNamespace)
{
    for (const fs::path& p : Sources()) {
        const std::string name = p.filename().string();
        const std::string text = qortest::ReadFile(p);
        EXPECT_EQ(text.find(std::string("namespace ") + "Qor"), std::string::npos) << name;
        const bool test = name.size() > 9 && name.compare(name.size() - 9, 9, "_test.cpp") == 0;
        // Programs and the umbrella header declare nothing of their own.
        if (test || name == "emulator_main.cpp" || name == "backend_stub.cpp" || name == "emulator_bench.cpp" ||
            name == "ScannerEmulator.h")
            continue;
        const bool helper = p.parent_path().filename() == "testing";
        EXPECT_NE(text.find(helper ? "namespace emutest {" : "namespace scanemu {"), std::string::npos) << name;
    }
}

} // namespace independence_test
