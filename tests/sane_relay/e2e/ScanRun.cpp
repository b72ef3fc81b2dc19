/*
 * Runs a scan end to end in a child process and gathers what it printed. The relay is that child;
 * it receives the client as its --run command and the backend command after "--". Run and
 * RunClient pass through RunEmulated, which wraps the backend in the emulator and picks up its
 * record, while RunWith takes the backend command as given; both roads end in Launch. Runs of one
 * object share the output files, the record and sides_env_, so they must follow one another, and a
 * caller must use the files of one run before starting the next.
 */
#include "ScanRun.h"

#include "support/EmulatorRecord.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a run that never created its output is
// not an error here.
std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

// scanimage on the relay's device.
std::vector<std::string> Scanimage(const std::vector<std::string>& args)
{
    std::vector<std::string> client = {"scanimage", "-d", kDevice};
    client.insert(client.end(), args.begin(), args.end());
    return client;
}

// What RunClient's shell writes before the client's exit code.
constexpr char kClientExit[] = "e2e: client exit code ";

} // namespace

// The environment is read once, at the first call; changing the variable later in the same process
// has no effect. Unset and empty both select the paths compiled in, otherwise the three paths come
// from the one build directory.
const Programs& ProgramsUnderTest()
{
    static const Programs programs = [] {
        const char* build = std::getenv("VELTIS_E2E_BUILD");
        if (build == nullptr || *build == '\0')
            return Programs{BACKEND_BIN, RELAY_BIN, LIB_DIR};
        const fs::path b(build);
        return Programs{(b / "bin" / "veltis_backend").string(), (b / "bin" / "veltis_sane_relay").string(),
                        (b / "lib").string()};
    }();
    return programs;
}

ScanRun::ScanRun(const std::string& workdir) : workdir_(workdir)
{
    // The directories must exist before the configuration is written, because opening a file for
    // writing does not create its parents and WriteText reports no failure.
    dir_ = root_.path() / "e2e";
    config_ = dir_ / "sane";
    out_ = dir_ / "pages";
    fs::create_directories(config_);
    fs::create_directories(out_);
    // Only the net backend, and only the loopback host: no other backend
    // of the machine is ever loaded.
    WriteText(config_ / "dll.conf", "net\n");
    WriteText(config_ / "net.conf", "connect_timeout = 30\n127.0.0.1\n");
}

ScanRun::~ScanRun() = default;

ScanResult ScanRun::Run(const std::vector<std::string>& scenario, const std::vector<std::string>& scanimage_args,
                        int timeout_s)
{
    return RunEmulated(scenario, Scanimage(scanimage_args), timeout_s);
}

ScanResult ScanRun::RunClient(const std::vector<std::string>& scenario, const std::vector<std::string>& client,
                              int timeout_s)
{
    // The shell tells the client's end on the standard error.
    std::vector<std::string> told = {"sh", "-c", std::string("\"$@\"; echo \"") + kClientExit + "$?\" >&2", "sh"};
    // The last "sh" above becomes $0, so the client's words start at $1 and "$@" hands them on
    // unsplit; arguments with spaces need no quoting.
    told.insert(told.end(), client.begin(), client.end());
    ScanResult r = RunEmulated(scenario, told, timeout_s);
    // The last match is taken, since the shell writes its line after the client has ended and the
    // client's own output comes earlier. Without a match, as when the shell was killed,
    // client_exit keeps its initial value.
    const std::size_t at = r.err.rfind(kClientExit);
    if (at != std::string::npos)
        r.client_exit = std::atoi(r.err.c_str() + at + std::strlen(kClientExit));
    return r;
}

ScanResult ScanRun::RunEmulated(const std::vector<std::string>& scenario, const std::vector<std::string>& client,
                                int timeout_s)
{
    const fs::path record = dir_ / "record.txt";
    // Removing the old record lets its presence after the run show that this run's emulator wrote
    // it.
    fs::remove(record);
    std::vector<std::string> backend = {EMULATOR_BIN};
    backend.insert(backend.end(), scenario.begin(), scenario.end());
    for (const char* a : {"--model", kModel, "--record"})
        backend.push_back(a);
    backend.push_back(record.string());
    backend.push_back("--launch");
    backend.push_back(ProgramsUnderTest().backend);
    // Sides are looked up by number, so files left by a longer earlier batch would pass for sides
    // of this one.
    fs::remove_all(sides_dir());
    fs::create_directories(sides_dir());
    sides_env_ = "VELTIS_EMU_SIDES_DIR=" + sides_dir().string();
    ScanResult r = Launch(backend, client, timeout_s);
    // Launch exports the variable whenever this string is not empty; clearing it keeps it out of a
    // later RunWith.
    sides_env_.clear();
    // The relay reaps the emulator's link server, which writes its record
    // as it ends; no record is there when no emulator ran.
    if (fs::exists(record))
        qortest::AwaitRecord(record, &r.record);
    return r;
}

ScanResult ScanRun::RunWith(const std::vector<std::string>& backend, const std::vector<std::string>& scanimage_args,
                            int timeout_s)
{
    return Launch(backend, Scanimage(scanimage_args), timeout_s);
}

ScanResult ScanRun::Launch(const std::vector<std::string>& backend, const std::vector<std::string>& client,
                           int timeout_s)
{
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";

    // The directory without a trailing colon: the system's configuration
    // is not added.
    std::vector<std::string> args = {ProgramsUnderTest().relay,
                                     "--private-network",
                                     "--host-fallback",
                                     "--timeout",
                                     std::to_string(timeout_s),
                                     "--workdir",
                                     workdir_,
                                     "--device-name",
                                     kDeviceName,
                                     "--model",
                                     kModel,
                                     "--run",
                                     "env",
                                     "SANE_CONFIG_DIR=" + config_.string()};
    args.insert(args.end(), client.begin(), client.end());
    args.push_back("--");
    args.insert(args.end(), backend.begin(), backend.end());

    // These pointers reach into the strings of args, so args must be complete by now and stay
    // unchanged until execv.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    ScanResult r;
    pid_t pid = fork();
    if (pid == 0) {
        // The emulator, started by the relay, inherits it.
        if (!sides_env_.empty())
            putenv(&sides_env_[0]);
        // From here to execv only the child is affected. It leaves through _exit, so exit handlers
        // and stdio buffers copied from the test process do not run or flush twice: 126 means the
        // set-up failed, 127 that the relay could not be executed. After the chdir, relative file
        // names land in the pages directory, and a relative program path would be resolved from
        // there too.
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(out_.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    // The relay ends everything itself at its time-out; this is the
    // safety net should the relay itself hang.
    int status = 0;
    // Polling instead of a blocking wait leaves room for the watcher and the deadline. Only the
    // sleeps are counted: with timeout_s = 60 the kill comes after about 150 s of them, plus
    // whatever the watcher takes.
    for (int waited_ms = 0;; waited_ms += 20) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // The child has not been reaped at this point, so the pid handed to the watcher still
        // belongs to it.
        if (watch_)
            watch_(pid, err);
        if (waited_ms > (timeout_s + 90) * 1000) {
            kill(pid, SIGKILL);
            // Reaps the killed child and fills status, which the exit code below is taken from.
            waitpid(pid, &status, 0);
            r.err = "the relay did not end\n";
            break;
        }
        timespec ts{0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    // Death by a signal is reported the shell's way: SIGKILL, signal 9, gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(out);
    // Appended, so the message about a relay that did not end stays in front of the captured text.
    r.err += Slurp(err);
    return r;
}

} // namespace e2e
