/*
 * Appends timestamped lines to the log files of the binary it is built into; two of the three
 * builds also pass the log switch on to a further library. The four log writers hand their
 * arguments to write_line, which asks IsLogMode, takes the lock, formats the text, lets build_path
 * choose the file, then opens it, writes and closes it again. The switch, folder, titles and file
 * name are shared state changed under one mutex that a thread cannot take twice, so whatever logs
 * has to run with that mutex released. TellUser stands apart and needs neither the switch nor the
 * lock.
 */
#include "Log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

#include "FixedPath.h"
#include "LocalLibrary.h"
#include "TrustedFile.h"

#if defined(QOR_FOR_VS)
char* ScannerName();
#endif

namespace {

#if defined(QOR_FOR_VS)
const char* const kMarkers[] = {"/tmp/vs.log", "/usr/local/etc/vs.log"};
const char* const kTitles[] = {"app", "scan", "ip", "cmp", "decmp"};
#elif defined(QOR_FOR_PMX)
const char* const kMarkers[] = {"/tmp/pmxcore.log", "/usr/local/etc/pmxcore.log"};
const char* const kTitles[] = {"app", "scan", "ip", "cmp"};
#elif defined(QOR_FOR_BACKEND)
const char* const kMarkers[] = {"/tmp/proprietary.log"};
const char* const kTitles[] = {"app", "transfer", "ip", "cmp"};
#else
#error "the logging module needs QOR_FOR_VS, QOR_FOR_PMX or QOR_FOR_BACKEND"
#endif

constexpr std::size_t kTitleCount = sizeof(kTitles) / sizeof(kTitles[0]);

// Row i belongs to kTitles[i]. The flag is needed because pthread_t has no value reserved for "no
// thread".
struct TitleRow {
    pthread_t id;
    bool set;
};

bool g_logflag = false;
// Set by the first IsLogMode call; outside the test reset nothing clears it, so a marker file made
// later in the run goes unnoticed.
bool g_markers_tested = false;
#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
char g_logdir[kLogDirSize] = ""; // empty: the fixed default place
#endif
// A default mutex, not a recursive one: a thread that holds it and calls IsLogMode, id2str or a
// log writer would block on itself.
pthread_mutex_t g_logmt = PTHREAD_MUTEX_INITIALIZER;
TitleRow g_title[kTitleCount] = {};

#if defined(QOR_FOR_BACKEND)
const char kDefaultLogName[] = "proprietary.log";
char g_logname[kLogNameSize] = "proprietary.log";
#endif

enum class LogFile {
    Main,
    Cmd,
    Cmd2
};

#if defined(QOR_FOR_VS)
// The device library names its files after the scanner when the model names
// one: "<name>_vs.log" and so on, in lower case, built once.
struct ScannerFileNames {
    char main[64];
    char cmd[64];
    char cmd2[64];
    bool built = false;
    bool named = false;
};
ScannerFileNames g_names;

// Joins and lowers the name in place, so "ABC" with "_vs.log" gives "abc_vs.log". A 64-byte buffer
// leaves room for 47 scanner characters before the 16 of "_driver_cmd2.log"; a longer result is
// cut. The cast to unsigned char matters because tolower is undefined for negative char values.
void lower_name(char* out, std::size_t n, const char* scanner, const char* suffix)
{
    std::snprintf(out, n, "%s%s", scanner, suffix);
    for (char* p = out; *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

const char* file_name(LogFile which)
{
    if (!g_names.built) {
        g_names.built = true;
        // write_line reaches this call with the lock held, so ScannerName must not log through
        // this module. Its first answer is kept, an empty one included, so the file names stay the
        // same for the rest of the run.
        const char* scanner = ScannerName();
        if (scanner != nullptr && scanner[0] != '\0') {
            g_names.named = true;
            lower_name(g_names.main, sizeof g_names.main, scanner, "_vs.log");
            lower_name(g_names.cmd, sizeof g_names.cmd, scanner, "_driver_cmd.log");
            lower_name(g_names.cmd2, sizeof g_names.cmd2, scanner, "_driver_cmd2.log");
        }
    }
    switch (which) {
    case LogFile::Main: return g_names.named ? g_names.main : "vs.log";
    case LogFile::Cmd: return g_names.named ? g_names.cmd : "driver_cmd.log";
    default: return g_names.named ? g_names.cmd2 : "driver_cmd2.log";
    }
}

// Every file lives in the log directory, /tmp by default.
void build_path(LogFile which, char* out, std::size_t n)
{
    char tmp[kFixedPathMax];
    if (g_logdir[0] != '\0') {
        std::snprintf(out, n, "%s/%s", g_logdir, file_name(which));
    } else {
        std::snprintf(tmp, sizeof tmp, "/tmp/%s", file_name(which));
        fixed_path(tmp, out, n);
    }
}
#elif defined(QOR_FOR_PMX)
// Only the main log follows the log directory; the command logs stay in /tmp.
void build_path(LogFile which, char* out, std::size_t n)
{
    switch (which) {
    case LogFile::Main:
        if (g_logdir[0] != '\0')
            std::snprintf(out, n, "%s/%s", g_logdir, "pmxcore.log");
        else
            fixed_path("/tmp/pmxcore.log", out, n);
        break;
    case LogFile::Cmd: fixed_path("/tmp/driver_cmd.log", out, n); break;
    default: fixed_path("/tmp/driver_cmd2.log", out, n); break;
    }
}
#else
void build_path(LogFile which, char* out, std::size_t n)
{
    char tmp[kFixedPathMax];
    switch (which) {
    case LogFile::Main:
        std::snprintf(tmp, sizeof tmp, "/tmp/%s", g_logname);
        fixed_path(tmp, out, n);
        break;
    case LogFile::Cmd: fixed_path("/tmp/driver_cmd.log", out, n); break;
    default: fixed_path("/tmp/driver_cmd2.log", out, n); break;
    }
}
#endif

// The caller holds the lock. A thread recorded in several rows gets the title that comes first in
// kTitles: one that registered as "app" and as "scan" is shown as "app".
const char* title_of_locked(pthread_t id)
{
    for (std::size_t i = 0; i < kTitleCount; ++i)
        if (g_title[i].set && pthread_equal(g_title[i].id, id))
            return kTitles[i];
    return "unknown";
}

// A later thread that claims the same title takes the row over from the earlier one. A title that
// is not in this build's kTitles changes nothing, so the setters' texts must match the table
// exactly.
void set_title(const char* title)
{
    LogLock lock;
    for (std::size_t i = 0; i < kTitleCount; ++i) {
        if (std::strcmp(kTitles[i], title) == 0) {
            g_title[i].id = pthread_self();
            g_title[i].set = true;
            return;
        }
    }
}

enum class LineKind {
    Normal,
    Error,
    NoTitle
};

// Returns 1 when fputs took the line, and 0 when logging is off, the file could not be opened or
// the write failed. The file is opened anew for each line, so a changed folder or name takes
// effect with the next line.
int write_line(LogFile file, LineKind kind, const char* fmt, va_list args)
{
    // Asked before the lock is taken, because IsLogMode takes the same lock itself.
    if (!IsLogMode())
        return 0;
    LogLock lock;

    char text[kLogTextSize];
    std::vsnprintf(text, sizeof text, fmt, args); // cut, never overflowed

    char path[kFixedPathMax];
    build_path(file, path, sizeof path);
    // Never through a link, never a file of another user; close-on-exec:
    // children never inherit a log file.
    FILE* fp = open_log_file(path, LogOpen::Append);
    if (fp == nullptr)
        return 0;

    // ctime_r needs at least 26 bytes and ends its text with a newline, which is removed so that
    // time, title and text share one line. If it fails, the time is left empty and the line is
    // still written.
    std::time_t now = std::time(nullptr);
    char when[64] = "";
    if (ctime_r(&now, when) != nullptr) {
        std::size_t len = std::strlen(when);
        if (len > 0 && when[len - 1] == '\n')
            when[len - 1] = '\0';
    }

    // Large enough that the closing "\r\n" is not cut off: the longest case is 7 for "[ERROR]", 24
    // for the time, 3 for the space and brackets, 8 for "transfer", 2047 of text and 2 for the
    // line end, 2091 in all against 3072.
    char line[kLogLineSize];
    switch (kind) {
    case LineKind::Normal:
        std::snprintf(line, sizeof line, "%s [%s]%s\r\n", when, title_of_locked(pthread_self()), text);
        break;
    case LineKind::Error:
        std::snprintf(line, sizeof line, "[ERROR]%s [%s]%s\r\n", when, title_of_locked(pthread_self()), text);
        break;
    case LineKind::NoTitle: std::snprintf(line, sizeof line, "%s %s\r\n", when, text); break;
    }
    int written = std::fputs(line, fp) >= 0 ? 1 : 0;
    std::fclose(fp);
    return written;
}

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
void set_log_location(const char* dir)
{
    if (dir == nullptr)
        return;
    std::size_t len = std::strlen(dir);
    // The terminator needs a byte too, so 255 characters is the longest folder taken; a longer one
    // leaves the old setting in force. The error line is written before the lock is taken, since
    // writing it locks.
    if (len >= kLogDirSize) {
        WriteErrorLog("log location refused: %zu characters L:%d F:%s", len, __LINE__, __FILE__);
        return;
    }
    LogLock lock;
    std::memcpy(g_logdir, dir, len + 1);
    // build_path puts in its own '/', so "/var/log/" is kept as "/var/log". An empty dir brings
    // back the default place.
    if (len > 0 && g_logdir[len - 1] == '/')
        g_logdir[len - 1] = '\0';
}
#endif

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
// Passes the log switch on to the library below: the first of the candidate
// files that loads is asked for its LogMode, then closed again.  The one in
// the working folder is opened only when it is ours, and loaded through the
// very file checked.
int forward_log_mode(int on)
{
#if defined(QOR_FOR_VS)
    const char* const candidates[] = {"./QorUSBLinux.so", "QorUSBLinux.so", "/etc/qor/qordriver/QorUSBLinux.so"};
#else
    const char* const candidates[] = {"./QorVSLinux.so", "QorVSLinux.so", "/usr/local/lib/QorVSLinux.so"};
#endif
    void* handle = nullptr;
    // Remembers which way the handle was obtained: one from CheckedLibrary::load has to go back
    // through unload, a plain dlopen handle through dlclose.
    bool checked = false;
    for (const char* candidate : candidates) {
        checked = std::strncmp(candidate, "./", 2) == 0;
        if (checked) {
            // This may write an error line, so forward_log_mode must be entered without the log
            // lock. The temporary object gives up its descriptor at the end of the statement,
            // while the handle is used further on.
            handle = take_local_library(candidate).load(RTLD_LAZY);
        } else {
            char path[kFixedPathMax];
            handle = dlopen(fixed_path(candidate, path, sizeof path), RTLD_LAZY);
        }
        if (handle != nullptr)
            break;
    }
    if (handle == nullptr)
        return 0;
    using LogModeFn = int (*)(int);
    auto fn = reinterpret_cast<LogModeFn>(dlsym(handle, "LogMode"));
    // The search ended with the first library that loaded, so one without a LogMode is simply
    // closed again and the later candidates are not tried.
    if (fn != nullptr)
        fn(on);
    return checked ? CheckedLibrary::unload(handle) : dlclose(handle);
}
#endif

} // namespace

LogLock::LogLock() { pthread_mutex_lock(&g_logmt); }

LogLock::~LogLock() { pthread_mutex_unlock(&g_logmt); }

// Tests by opening for reading, so a file that is there but may not be read counts as absent, as
// does a null path.
bool FileExists(const char* path)
{
    if (path == nullptr)
        return false;
    FILE* fp = std::fopen(path, "r");
    if (fp == nullptr)
        return false;
    std::fclose(fp);
    return true;
}

bool IsLogMode()
{
    constexpr std::size_t kMarkerCount = sizeof(kMarkers) / sizeof(kMarkers[0]);
    // Kept outside the locked block so that the refusals can be reported once the lock is
    // released.
    FileTrust verdicts[kMarkerCount] = {};
    bool first = false;
    bool on = false;
    {
        LogLock lock;
        if (!g_markers_tested) {
            // Set before any report is written: a log line asks IsLogMode again, and that inner
            // call must find the test done and not start another.
            g_markers_tested = true;
            first = true;
            // A marker switches logging on only when it is ours: anyone can
            // make a file in /tmp.
            for (std::size_t i = 0; i < kMarkerCount; ++i) {
                char path[kFixedPathMax];
                verdicts[i] = check_switch_file(fixed_path(kMarkers[i], path, sizeof path));
                // One usable marker is enough. A refused or missing one does not clear the switch,
                // whether another marker or an earlier call had set it.
                if (verdicts[i] == FileTrust::Usable)
                    g_logflag = true;
            }
        }
        on = g_logflag;
    }
    // A refused marker is named in the log when logging is on anyway; the
    // lines are written after the lock is given back.
    if (first && on) {
        for (std::size_t i = 0; i < kMarkerCount; ++i) {
            char path[kFixedPathMax];
            report_refused_switch(fixed_path(kMarkers[i], path, sizeof path), verdicts[i]);
        }
    }
    return on;
}

// The result points to a string constant, so it stays valid after the lock is released and must
// not be freed.
const char* id2str(pthread_t id)
{
    LogLock lock;
    return title_of_locked(id);
}

int WriteLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = write_line(LogFile::Main, LineKind::Normal, fmt, args);
    va_end(args);
    return r;
}

int WriteErrorLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = write_line(LogFile::Main, LineKind::Error, fmt, args);
    va_end(args);
    return r;
}

int WriteCmdLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = write_line(LogFile::Cmd, LineKind::Normal, fmt, args);
    va_end(args);
    return r;
}

int WriteCmdLog2(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = write_line(LogFile::Cmd2, LineKind::NoTitle, fmt, args);
    va_end(args);
    return r;
}

void WriteLog_init() { set_title("app"); }
void WriteLog_init_scan() { set_title("scan"); }
void WriteLog_init_ip() { set_title("ip"); }
void WriteLog_init_cmp() { set_title("cmp"); }
#if defined(QOR_FOR_VS)
void WriteLog_init_decmp() { set_title("decmp"); }
#endif
#if defined(QOR_FOR_BACKEND)
void WriteLog_init_transfer() { set_title("transfer"); }
#endif
void WrietLog_uninit() {}

#if defined(QOR_FOR_VS)
QOR_EXPORT void VsEnableLog(int on)
{
    LogLock lock;
    g_logflag = (on != 0);
}

QOR_EXPORT void VsSetLogLocation(const char* dir) { set_log_location(dir); }
#endif

#if defined(QOR_FOR_PMX)
QOR_EXPORT void PmxEnableLog(int on)
{
    LogLock lock;
    g_logflag = (on != 0);
}

QOR_EXPORT void PmxSetLogLocation(const char* dir) { set_log_location(dir); }
#endif

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
QOR_EXPORT int LogMode(int on)
{
    if (on != 0) {
        {
            // The inner block ends the lock before the lines below are written, as WriteLog takes
            // it again. The switch has to be set first, or those lines would be dropped.
            LogLock lock;
            g_logflag = true;
        }
        WriteLog("------------------------------------");
        WriteLog("LOG MODE START");
        WriteLog("------------------------------------");
    } else {
        {
            LogLock lock;
            g_logflag = false;
        }
#if defined(QOR_FOR_PMX)
        // The marker and log file: removed only when it is ours, as any
        // switch file counts only then.
        char path[kFixedPathMax];
        // This path is also the first entry of kMarkers, so a usable file left here would switch
        // logging on again at the first query of the next process.
        if (check_switch_file(fixed_path("/tmp/pmxcore.log", path, sizeof path)) == FileTrust::Usable)
            std::remove(path);
#endif
    }
    return forward_log_mode(on);
}
#endif

#if defined(QOR_FOR_BACKEND)
// What follows the program's name is put into the log name: "veltis_backend2" gives
// "proprietary2.log", and "veltis_backend" alone gives "proprietary.log". A null name, or one
// without that text, gives the default. The result is built in a local buffer, cut to 127
// characters, and copied under the lock.
void SetLogFileName(const char* program_name)
{
    static const char kProgram[] = "veltis_backend";
    char name[kLogNameSize];
    const char* hit = program_name != nullptr ? std::strstr(program_name, kProgram) : nullptr;
    if (hit != nullptr)
        std::snprintf(name, sizeof name, "proprietary%s.log", hit + sizeof kProgram - 1);
    else
        std::snprintf(name, sizeof name, "%s", kDefaultLogName);
    LogLock lock;
    std::memcpy(g_logname, name, sizeof name);
}

// Gives the module's own buffer, not a copy: a later SetLogFileName changes the text behind a
// pointer already handed out.
const char* GetLogFileName() { return g_logname; }
#endif

#ifdef QOR_TEST_SEAM
void LogResetForTest()
{
    LogLock lock;
    g_logflag = false;
    g_markers_tested = false;
#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
    g_logdir[0] = '\0';
#endif
    // Clearing the flag is enough, since title_of_locked ignores the id of a row that is not set.
    for (TitleRow& row : g_title)
        row.set = false;
#if defined(QOR_FOR_BACKEND)
    std::snprintf(g_logname, sizeof g_logname, "%s", kDefaultLogName);
#endif
}
#endif

void TellUser(const char* fmt, ...)
{
#if defined(QOR_FOR_VS)
    static const char kPrefix[] = "QorVSLinux: ";
#elif defined(QOR_FOR_PMX)
    static const char kPrefix[] = "PmxCore: ";
#else
    static const char kPrefix[] = "veltis_backend: ";
#endif
    char line[kLogTextSize];
    // Copies the prefix with its NUL; the formatted text then starts on that NUL and replaces it.
    // Should formatting fail, the NUL is put back and the prefix goes out alone.
    std::memcpy(line, kPrefix, sizeof kPrefix);
    va_list args;
    va_start(args, fmt);
    // The text is cut to leave room for the line's end.
    if (std::vsnprintf(line + sizeof kPrefix - 1, sizeof line - sizeof kPrefix, fmt, args) < 0)
        line[sizeof kPrefix - 1] = '\0';
    va_end(args);
    // At most 2046, in each build: with "PmxCore: " that is 9 characters of prefix and 2037 of
    // text. The newline then takes the place of the NUL at index 2046, still inside the 2048
    // bytes, and write goes by the length, so no terminator is needed.
    std::size_t len = std::strlen(line);
    line[len++] = '\n';
    ssize_t ignored = write(STDERR_FILENO, line, len);
    (void)ignored;
}
