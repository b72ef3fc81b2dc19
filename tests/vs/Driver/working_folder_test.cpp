// The outside libraries the device library finds in the working folder
// (the USB library and the device-management agent) are taken from there
// only when they are ours; otherwise the search goes on as if the file were
// absent, and the file is never opened.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

#include "Dll.h"
#include "LocalLibrary.h"
#include "Log.h"
#include "support/PlantedLibrary.h"
#include "vs/Driver/Device.h"
#include "vs/modules/FakeHubrelState.h"
#include "vs/modules/FakeQorUsbState.h"
#include "vs/support/DriverFixture.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace working_folder_test {

namespace fs = std::filesystem;
using qortest::LibraryFile;

namespace {

// How a test holds a library.
enum class Hold {
    ByPath,     // by its path
    AsTheDriver // a library of the working folder ("./name"), as the
                // driver's own loads hold it
};

// Holds one library open to read its record, which the driver shares when
// it loads the same file.
template <typename State> class HeldLibrary {
public:
    HeldLibrary(const fs::path& file, const char* state_entry, Hold how = Hold::ByPath)
        : checked_(how == Hold::AsTheDriver)
    {
        handle_ = checked_ ? take_local_library(file.c_str()).load(RTLD_NOW) : dlopen(file.c_str(), RTLD_NOW);
        if (handle_ == nullptr) {
            ADD_FAILURE() << dlerror();
            return;
        }
        state = reinterpret_cast<State* (*)()>(dlsym(handle_, state_entry))();
        *state = State{};
    }
    ~HeldLibrary()
    {
        if (handle_ != nullptr)
            checked_ ? CheckedLibrary::unload(handle_) : dlclose(handle_);
    }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;

    State* state = nullptr;

private:
    bool checked_;
    void* handle_ = nullptr;
};

// Places the library: ours (trusted kinds) in the working folder, else the
// planted one there and ours at the next place; returns the one the driver
// should use.
fs::path PlaceLibrary(qortest::LibraryPlanter& planter, LibraryFile how, const std::string& built,
                      const std::string& name, const fs::path& next_place)
{
    if (qortest::LibraryTrusted(how))
        return planter.Place(how, built, name);
    planter.Place(how, qortest::PlantedLibrary(), name);
    fs::create_directories(next_place.parent_path());
    fs::copy_file(built, next_place);
    return next_place;
}

std::string Refusal(const std::string& name, LibraryFile how)
{
    return "]library ./" + name + " ignored: " + qortest::LibraryRefusal(how);
}

class UsbLibraryInWorkingFolder : public qortest::DriverTest, public ::testing::WithParamInterface<LibraryFile> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        SetLocationForTest("");
    }
    qortest::LibraryPlanter planter_{root_.path() / "work", root_.path() / "aside"};
};

class AgentLibraryInWorkingFolder : public UsbLibraryInWorkingFolder {};
class LongSession : public UsbLibraryInWorkingFolder {};

std::string CaseName(const ::testing::TestParamInfo<LibraryFile>& info) { return qortest::LibraryFileName(info.param); }

} // namespace

TEST_P(UsbLibraryInWorkingFolder, IsTakenOnlyWhenOurs)
{
    const fs::path used = PlaceLibrary(planter_, GetParam(), std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so",
                                       "QorUSBLinux.so", root_("/etc/qor/qordriver/QorUSBLinux.so"));
    HeldLibrary<FakeQorUsbState> usb(used, "FakeQorUsb_State");
    ASSERT_NE(nullptr, usb.state);
    {
        CDevice dev;
        EXPECT_EQ(0, dev.init(nullptr));
    }
    EXPECT_EQ(1, usb.state->creates);
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    if (!qortest::LibraryTrusted(GetParam())) {
        EXPECT_NE(std::string::npos, Log().find(Refusal("QorUSBLinux.so", GetParam()))) << Log();
    }
}

TEST_P(AgentLibraryInWorkingFolder, IsTakenOnlyWhenOurs)
{
    const fs::path used = PlaceLibrary(planter_, GetParam(), std::string(QOR_TESTLIB_DIR) + "/hubrel/libHubrel.so",
                                       "libHubrel.so", root_("/usr/local/lib/libHubrel.so"));
    HeldLibrary<FakeHubrelState> agent(used, "FakeHubrel_State");
    ASSERT_NE(nullptr, agent.state);
    scanemu::Scenario s;
    ASSERT_EQ(0, Probe(s));
    EXPECT_EQ(1, agent.state->serial_calls);
    EXPECT_FALSE(qortest::PlantedCodeRan(root_.path()));
    if (!qortest::LibraryTrusted(GetParam())) {
        EXPECT_NE(std::string::npos, Log().find(Refusal("libHubrel.so", GetParam()))) << Log();
    }
}

// A long session opens the device again and again while the library stays
// loaded: every open takes the working folder's library, and none keeps a
// descriptor.
constexpr int kManyOpens = 120;

TEST_F(LongSession, EveryOpenTakesTheWorkingFoldersUsbLibrary)
{
    planter_.Place(LibraryFile::Own, std::string(QOR_TESTLIB_DIR) + "/usb/QorUSBLinux.so", "QorUSBLinux.so");
    HeldLibrary<FakeQorUsbState> usb("./QorUSBLinux.so", "FakeQorUsb_State", Hold::AsTheDriver);
    ASSERT_NE(nullptr, usb.state);
    const std::size_t descriptors = qortest::OpenDescriptors();
    for (int i = 0; i < kManyOpens; ++i) {
        CDevice dev;
        ASSERT_EQ(0, dev.init(nullptr)) << "open " << i << "\n" << Log();
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
    EXPECT_EQ(kManyOpens, usb.state->creates);
}

TEST_F(LongSession, EveryProbeTakesTheWorkingFoldersAgentLibrary)
{
    planter_.Place(LibraryFile::Own, std::string(QOR_TESTLIB_DIR) + "/hubrel/libHubrel.so", "libHubrel.so");
    HeldLibrary<FakeHubrelState> agent("./libHubrel.so", "FakeHubrel_State", Hold::AsTheDriver);
    ASSERT_NE(nullptr, agent.state);
    std::size_t descriptors = 0;
    for (int i = 0; i < kManyOpens; ++i) {
        ASSERT_EQ(0, Probe()) << "probe " << i;
        driver_.reset();
        if (i == 0)
            descriptors = qortest::OpenDescriptors();
    }
    EXPECT_EQ(descriptors, qortest::OpenDescriptors());
    EXPECT_EQ(kManyOpens, agent.state->serial_calls);
}

INSTANTIATE_TEST_SUITE_P(Files, UsbLibraryInWorkingFolder, ::testing::ValuesIn(qortest::kAllLibraryFiles), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, AgentLibraryInWorkingFolder, ::testing::ValuesIn(qortest::kAllLibraryFiles), CaseName);

} // namespace working_folder_test
