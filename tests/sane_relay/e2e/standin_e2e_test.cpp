// scanimage through the relay and veltis_backend, with the backend tests'
// stand-in driver API library in place of the real one: it serves
// scripted pages whose bytes follow a known pattern, so every page that
// scanimage writes can be checked byte for byte, and scripted end codes
// reach scanimage as SANE statuses.  This needs no device library and
// runs before the scanning stack is complete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScanRun.h"
#include "Skips.h"
#include "TestPmxPage.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace standin_e2e_test {

namespace fs = std::filesystem;
using e2e::ScanResult;
using e2e::ScanRun;

// The stand-in in the backend's working directory; the script and the
// record go through the environment, which the backend inherits.
class StandIn {
public:
    explicit StandIn(ScanRun& run, const std::string& script)
        : script_(run.dir() / "pmx-script.txt"), record_(run.dir() / "pmx-record.txt")
    {
        std::ofstream(script_) << script;
        setenv("VELTIS_TESTPMX_SCRIPT", script_.c_str(), 1);
        setenv("VELTIS_TESTPMX_RECORD", record_.c_str(), 1);
    }
    ~StandIn()
    {
        unsetenv("VELTIS_TESTPMX_SCRIPT");
        unsetenv("VELTIS_TESTPMX_RECORD");
    }
    std::string Record() const
    {
        std::ifstream f(record_);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    fs::path script_, record_;
};

// The backend on a bridge link that is never used: the stand-in does not
// talk to a scanner.
std::vector<std::string> Backend()
{
    return {"sh", "-c",
            std::string("exec '") + BACKEND_BIN + "' -r 5 -w 6 " + e2e::kModel + " 5</dev/null 6>/dev/null"};
}

std::vector<std::string> Batch(const std::string& mode, bool duplex)
{
    return {"--format=pnm", "--batch=p%d.pnm", "--mode", mode, "--ScanMode", duplex ? "Duplex" : "Simplex"};
}

std::string PageFile(int n) { return "p" + std::to_string(n) + ".pnm"; }

struct Pnm {
    std::string magic;
    long width = 0, height = 0;
    std::string data;
};

// A portable anymap as scanimage writes it: magic, comment lines, width,
// height, a maximum value except for P4, one white space, the raw samples.
bool ReadPnm(const fs::path& p, Pnm* out)
{
    std::ifstream f(p, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t i = 0;
    auto token = [&]() {
        for (;;) {
            while (i < all.size() && std::isspace(static_cast<unsigned char>(all[i])))
                ++i;
            if (i < all.size() && all[i] == '#') {
                while (i < all.size() && all[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        std::size_t start = i;
        while (i < all.size() && !std::isspace(static_cast<unsigned char>(all[i])))
            ++i;
        return all.substr(start, i - start);
    };
    out->magic = token();
    out->width = std::atol(token().c_str());
    out->height = std::atol(token().c_str());
    if (out->magic != "P4")
        token();
    if (i >= all.size())
        return false;
    out->data = all.substr(i + 1);
    return true;
}

struct Case {
    const char* name;
    std::string mode;
    bool duplex;
    long width, height, spp, bps;
    int pages;
    const char* magic;
};

TEST(ScanimageWithStandInDriver, PagesArriveByteForByte)
{
    const Case cases[] = {
        {"gray, three pages", "Gray", false, 1240, 1753, 1, 8, 3, "P5"},
        {"colour duplex", "Color", true, 827, 1169, 3, 8, 2, "P6"},
        {"black and white, odd width", "Black & White", false, 2481, 40, 1, 1, 1, "P4"},
        {"colour A4 at 300 dpi, many records per page", "Color", false, 2480, 3508, 3, 8, 1, "P6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRun run(STANDIN_DIR);
        std::ostringstream script;
        for (int n = 0; n < c.pages; ++n)
            script << "page " << c.width << ' ' << c.height << ' ' << c.spp << ' ' << c.bps << '\n';
        StandIn pmx(run, script.str());
        ScanResult r = run.RunWith(Backend(), Batch(c.mode, c.duplex));
        E2E_SKIP_IF_NO_NETWORK(r);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(c.pages + 1)));
        const std::size_t size = static_cast<std::size_t>(TestPmxSync(c.width, c.spp, c.bps) * c.height);
        for (int n = 1; n <= c.pages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            Pnm pnm;
            ASSERT_TRUE(ReadPnm(run.out_dir() / PageFile(n), &pnm));
            EXPECT_EQ(pnm.magic, c.magic);
            EXPECT_EQ(pnm.width, c.width);
            EXPECT_EQ(pnm.height, c.height);
            ASSERT_EQ(pnm.data.size(), size);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; ++i)
                wrong += static_cast<unsigned char>(pnm.data[i]) != TestPmxPageByte(n - 1, i);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST(ScanimageWithStandInDriver, OptionsAreListedWithTheirValues)
{
    ScanRun run(STANDIN_DIR);
    StandIn pmx(run, "");
    // Set two string options and a number, then list: string values come
    // back to the client only in the size it asked with.
    ScanResult r = run.RunWith(Backend(), {"--mode", "Gray", "--ScanMode", "Duplex", "--resolution", "200", "-A"});
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* line :
         {"--mode Gray|Color|Black & White|Error Diffusion|Vardex [Gray]", "--ScanMode Simplex|Duplex [Duplex]",
          "--DocumentType Normal|Thin|Thick [Normal]", "--resolution 100|150|200|240|300|400|600dpi [200]"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(ScanimageWithStandInDriver, ValuesOutsideTheListsAreRefused)
{
    // A value the option does not offer stops scanimage before it scans:
    // no page in some other mode, on one side or at another size.
    struct Refused {
        const char* option;
        const char* value;
    };
    const Refused refused[] = {{"--mode", "Grey"}, {"--ScanMode", "Triplex"}, {"--Size", "Foo"}};
    for (const Refused& o : refused) {
        SCOPED_TRACE(o.option);
        ScanRun run(STANDIN_DIR);
        StandIn pmx(run, "page 100 50 1 8\n");
        ScanResult r = run.RunWith(Backend(), {"--format=pnm", "--batch=p%d.pnm", o.option, o.value});
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find(std::string("setting of option ") + o.option + " failed (Invalid argument)"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(1)));
        EXPECT_EQ(pmx.Record().find("PmxStartScanA"), std::string::npos);
    }
    // A resolution between the listed ones becomes the nearest of them.
    ScanRun run(STANDIN_DIR);
    StandIn pmx(run, "");
    ScanResult r = run.RunWith(Backend(), {"--resolution", "130", "-A"});
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("--resolution 100|150|200|240|300|400|600dpi [150]"), std::string::npos) << r.out;
}

TEST(ScanimageWithStandInDriver, EndCodesReachScanimageAsStatuses)
{
    struct End {
        const char* name;
        int code;            // the driver API's result at the second page
        const char* message; // scanimage's text of the SANE status; null: a clean end
    };
    const End ends[] = {
        {"jam", 7, "Document feeder jammed"},          {"cover open", 8, "Scanner cover is open"},
        {"double feed", 20, "Document feeder jammed"}, {"not ready", 16, "Error during device I/O"},
        {"bad parameter", 5, "Invalid argument"},      {"no paper", 6, nullptr},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        ScanRun run(STANDIN_DIR);
        StandIn pmx(run, "page 100 50 1 8\nend " + std::to_string(e.code) + "\npage 100 50 1 8\n");
        ScanResult r = run.RunWith(Backend(), Batch("Gray", false));
        E2E_SKIP_IF_NO_NETWORK(r);
        EXPECT_TRUE(fs::exists(run.out_dir() / PageFile(1)));
        EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(2)));
        if (e.message) {
            EXPECT_NE(r.exit_code, 0);
            EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
        } else {
            // The feeder ran out: the batch counts the one page written.
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
        }
    }
}

TEST(ScanimageWithStandInDriver, CancelInTheMiddleOfABatch)
{
    ScanRun run(STANDIN_DIR);
    StandIn pmx(run, "page 2480 3508 3 8\npage 2480 3508 3 8\npage 2480 3508 3 8\n");
    std::vector<std::string> args = Batch("Color", false);
    args.push_back("--batch-count=2");
    ScanResult r = run.RunWith(Backend(), args);
    E2E_SKIP_IF_NO_NETWORK(r);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(run.out_dir() / PageFile(2)));
    EXPECT_FALSE(fs::exists(run.out_dir() / PageFile(3)));
    // The batch was ended by a cancel, which releases the held page and
    // flushes the driver's pages.
    EXPECT_NE(pmx.Record().find("PmxFlashScannedImage"), std::string::npos) << pmx.Record();
}

} // namespace standin_e2e_test
