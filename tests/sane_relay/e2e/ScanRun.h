// One run of scanimage against veltis_backend and the scanner emulator
// through the SANE relay, in a private network namespace: the relay
// listens on the standard SANE port 6566, scanimage reads a private SANE
// configuration (dll.conf: net only; net.conf: the loopback address), and
// for its connection the relay starts the emulator, which starts the
// backend on the bridge link.  Everything a run writes (pages, the
// emulator's record, the captured output) stays in a temporary folder that
// the run removes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempRoot.h"

namespace e2e {

// The model name the backend and the emulator are given.
inline constexpr const char* kModel = "Tamor-60";
// The device as the relay lists it, and its name for scanimage.
inline constexpr const char* kDeviceName = "veltis";
inline constexpr const char* kDevice = "net:127.0.0.1:veltis";

struct ScanResult {
    int exit_code = -1;   // the relay's: scanimage's own, or one of the relay's codes
    std::string out;      // scanimage's standard output
    std::string err;      // scanimage's, the relay's and the backend's standard error
    std::string record;   // the emulator's record of every command, whole
    int client_exit = -1; // with RunClient: the client's exit code (128 + signal)
};

// The programs a run starts: those of this build, or with VELTIS_E2E_BUILD
// set, the backend, the relay and the libraries of that build folder (an
// optimised build runs the long batches; the emulator stays this build's).
struct Programs {
    std::string backend, relay, lib_dir;
};
const Programs& ProgramsUnderTest();

class ScanRun {
public:
    // `workdir` is the backend's working directory, where it finds the
    // driver API library.
    explicit ScanRun(const std::string& workdir = ProgramsUnderTest().lib_dir);
    ~ScanRun();

    // Runs scanimage with `scanimage_args` (the device is given) while
    // the emulator plays `scenario` (its options).  The working directory
    // is the output folder, so batch file names land there.
    ScanResult Run(const std::vector<std::string>& scenario, const std::vector<std::string>& scanimage_args,
                   int timeout_s = 240);
    // The same with another program in the backend's place.
    ScanResult RunWith(const std::vector<std::string>& backend, const std::vector<std::string>& scanimage_args,
                       int timeout_s = 240);
    // The same as Run with another client: `client` is its command line
    // (it names the device itself, kDevice).  Its exit code is kept apart
    // from the relay's, which a failed session overrides.
    ScanResult RunClient(const std::vector<std::string>& scenario, const std::vector<std::string>& client,
                         int timeout_s = 240);

    // Called every few milliseconds while a run goes on, with the relay's
    // process id (scanimage is its child) and the file that collects the
    // standard error so far.
    using Watch = std::function<void(pid_t relay, const std::filesystem::path& err)>;
    void set_watch(Watch watch) { watch_ = std::move(watch); }

    const std::filesystem::path& out_dir() const { return out_; }
    // The private root whose path every process of a run carries in its
    // environment (VELTIS_TEST_ROOT).
    const std::filesystem::path& root() const { return root_.path(); }
    // Where the emulator of the last Run wrote the JPEG streams of the sides
    // it delivered, in delivery order (side-001.jpg, ...).
    std::filesystem::path sides_dir() const { return dir_ / "sides"; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    // The relay with `client` (run with the private SANE configuration)
    // and `backend`.
    ScanResult Launch(const std::vector<std::string>& backend, const std::vector<std::string>& client, int timeout_s);
    ScanResult RunEmulated(const std::vector<std::string>& scenario, const std::vector<std::string>& client,
                           int timeout_s);

    std::string workdir_;
    std::string sides_env_; // the emulator's environment entry for Run
    Watch watch_;
    qortest::TempRoot root_; // the fixed paths of the backend and the libraries
    std::filesystem::path dir_, config_, out_;
};

// Exit code of the relay when neither a private network nor the port on
// the host's loopback can be had.
inline constexpr int kRelaySkip = 77;

} // namespace e2e
