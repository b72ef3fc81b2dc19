/*
 * Sets up and observes a parent backend that runs a child backend and a bridge program. SetUp
 * links the programs into the private root, Install gives each backend its own library and script,
 * and Start launches the parent; Begin does both and opens the device. The process helpers read
 * /proc to find what the parent has started, while the record readers show what each library was
 * asked to do.
 */
#include "support/FlatbedRun.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/TestPmx.h"

namespace backendtest {

namespace {

const char kLibDir[] = "/opt/Orvane/lib/veltis";

// create_symlink throws if the path already exists, so each link can be made once per root. The
// target isn't checked.
void Link(const std::filesystem::path& at, const std::string& target)
{
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_symlink(target, at);
}

} // namespace

// Signal 0 delivers nothing and only tests the id. A failure other than ESRCH, such as EPERM,
// still means the process exists. Ids of 0 and below are refused first because kill treats them as
// groups of processes; the -1 from ChildRunning therefore gives false.
bool ProcessExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

void LinkChildPrograms(const qortest::TempRoot& root)
{
    Link(root(std::string(kLibDir) + "/veltis_backend"), std::string(QOR_BIN_DIR) + "/veltis_backend");
    Link(root(std::string(kLibDir) + "/veltis_com_usb.1.1.0"), EMULATOR_BIN);
}

void InstallLibrary(const qortest::TempRoot& root, const std::string& model, const std::string& script)
{
    std::filesystem::path dir = root(std::string(kLibDir) + "/" + model);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(TestPmx::BuiltModule(), dir / "PmxCore.so",
                               std::filesystem::copy_options::overwrite_existing);
    // The script lies beside the library, not behind an environment variable as in BackendRun, so
    // two backends sharing one environment can follow different scripts.
    std::ofstream(dir / "testpmx.script") << script;
    // Drops calls recorded by an earlier run; a file that isn't there is no error.
    std::filesystem::remove(dir / "testpmx.record");
}

void FlatbedRun::SetUp()
{
    // The base makes the pipes whose numbers Start puts on the command line.
    BackendRun::SetUp();
    Link(root_.path() / "bin" / "veltis_backendQuenta", Program());
    LinkChildPrograms(root_);
}

// Hides BackendRun::Install, whose second string is a model name and not a script.
void FlatbedRun::Install(const std::string& parent_script, const std::string& child_script)
{
    InstallLibrary(root_, "Quenta", parent_script);
    InstallLibrary(root_, "Tamor", child_script);
}

void FlatbedRun::Start(const std::vector<std::string>& tabex)
{
    std::vector<std::string> argv{(root_.path() / "bin" / "veltis_backendQuenta").string(), "-r",
                                  std::to_string(link_to_backend_[0]), "-w", std::to_string(link_from_backend_[1])};
    // The parent's model comes last: -r N -w M -b veltis_backend -m Tamor -d usb:001:005 Quenta by
    // default.
    argv.insert(argv.end(), tabex.begin(), tabex.end());
    argv.push_back("Quenta");
    // Dropped before proc_ is replaced, as the old client was built on the old process's
    // connection.
    client_.reset();
    proc_ = std::make_unique<saneclient::Process>(argv, std::vector<int>{link_to_backend_[0], link_from_backend_[1]},
                                                  false, root_.path().string());
    client_ = std::make_unique<saneclient::Client>(proc_->connection());
}

void FlatbedRun::Begin(const std::string& parent_script, const std::string& child_script)
{
    Install(parent_script, child_script);
    Start();
    ASSERT_EQ(Sane().init(0x01000000, std::string("tester")).status, 0);
    ASSERT_EQ(Sane().open(std::string("")).status, 0);
    Sane().descriptors();
}

void FlatbedRun::Exit()
{
    Sane().exit();
    EXPECT_EQ(proc_->wait(), 0);
}

std::vector<std::string> FlatbedRun::ParentRecord() const
{
    return qortest::ReadLines(root_(std::string(kLibDir) + "/Quenta/testpmx.record"));
}

std::vector<std::string> FlatbedRun::ChildRecord() const
{
    return qortest::ReadLines(root_(std::string(kLibDir) + "/Tamor/testpmx.record"));
}

std::vector<ProcessInfo> ChildrenOf(pid_t parent)
{
    std::vector<ProcessInfo> out;
    std::error_code ec;
    // If /proc can't be opened, the error code makes this an empty range and the result is an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The parent's id follows the state, after the last ')' of the name.
        // Other processes come and go while the folder is read.
        std::string stat, cmdline;
        try {
            stat = qortest::ReadFile(entry.path() / "stat");
            cmdline = qortest::ReadFile(entry.path() / "cmdline");
        } catch (const std::exception&) {
            continue;
        }
        // A program name may itself hold spaces and brackets, so the search runs from the end: "42
        // (a) b) S 7" leaves " S 7", giving state S and parent 7.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != parent)
            continue;
        // The arguments in cmdline are separated by null bytes, so c_str() cuts the text after
        // argv[0]. A zombie's cmdline is empty, so it is listed with an empty program.
        out.push_back({static_cast<pid_t>(std::stol(name)), cmdline.c_str()});
    }
    return out;
}

// Compares the whole of argv[0], so a child started by its full path doesn't match a bare name.
pid_t ChildRunning(pid_t parent, const std::string& program)
{
    for (const ProcessInfo& c : ChildrenOf(parent))
        if (c.program == program)
            return c.pid;
    return -1;
}

// These scan /proc anew on each call, so an answer can change as processes start and end; only
// direct children are seen.
std::vector<ProcessInfo> FlatbedRun::Children() const { return ChildrenOf(Pid()); }
pid_t FlatbedRun::ChildBackend() const { return ChildRunning(Pid(), "veltis_backend"); }
pid_t FlatbedRun::Bridge() const { return ChildRunning(Pid(), "veltis_com_usb.1.1.0"); }

} // namespace backendtest
