// The logging module.  One source, built into each binary with that
// binary's file names, switches and thread titles.  Logging is off unless
// switched on by a call or by a marker file present at the first query;
// a line that cannot be written is dropped.
#pragma once

#include <cstddef>
#include <pthread.h>

#include "Export.h"

constexpr std::size_t kLogTextSize = 2048; // formatted text
constexpr std::size_t kLogLineSize = 3072; // whole line with time and title
constexpr std::size_t kLogDirSize = 256;   // log directory, with its NUL
constexpr std::size_t kLogNameSize = 128;  // backend log name, with its NUL

int WriteLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int WriteErrorLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int WriteCmdLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int WriteCmdLog2(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

bool IsLogMode();
bool FileExists(const char* path);
const char* id2str(pthread_t id);

// Thread titles.  Each setter records the calling thread under its title.
void WriteLog_init();      // "app"
void WriteLog_init_scan(); // "scan"
void WriteLog_init_ip();   // "ip"
void WriteLog_init_cmp();  // "cmp"
#if defined(QOR_FOR_VS)
void WriteLog_init_decmp(); // "decmp"
#endif
#if defined(QOR_FOR_BACKEND)
void WriteLog_init_transfer(); // "transfer"
#endif
void WrietLog_uninit();

#if defined(QOR_FOR_VS)
QOR_EXPORT void VsEnableLog(int on);
QOR_EXPORT void VsSetLogLocation(const char* dir);
#endif
#if defined(QOR_FOR_PMX)
QOR_EXPORT void PmxEnableLog(int on);
QOR_EXPORT void PmxSetLogLocation(const char* dir);
#endif
#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
// Sets or clears the switch and forwards it to the library below; gives the
// forwarder's result (0 when no library opened, else the result of closing it).
QOR_EXPORT int LogMode(int on);
#endif
#if defined(QOR_FOR_BACKEND)
// Derives the log file name from the program name (argv[0]).
void SetLogFileName(const char* program_name);
const char* GetLogFileName();
#endif
// Tells a person why the program cannot work as asked, whether logging is
// on or not: one line "<binary>: <text>" on standard error, in one write
// ("veltis_backend: ", "QorVSLinux: " or "PmxCore: ").
void TellUser(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The module's one lock, held while a line is written or a switch changes.
// The library's other log files (the image side's process-wide log) are
// opened, written and closed under it too, so that no log of this binary
// can tear another's line or be closed while it is written.
class LogLock {
public:
    LogLock();
    ~LogLock();
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
};

#ifdef QOR_TEST_SEAM
// Returns the module to its state at process start (switch off, markers not
// yet tested, no directory, no titles, default backend name).
void LogResetForTest();
#endif
