#include "QorIp/core/QorLogger.h"

#include <atomic>
#include <new>

#include "FixedPath.h"
#include "Log.h"
#include "TrustedFile.h"

namespace Qor {

namespace {
constexpr std::size_t kTestPathSize = 4096; // path tested by isEnabled
constexpr std::size_t kOpenPathSize = 2048; // path opened by the constructor

// The process-wide logger (only ever one with an open file), reached under
// LogLock alone.  g_on mirrors g_instance != nullptr; it is written under the
// lock and read first without it, so that a switched-off log costs no lock.
QorLogger* g_instance = nullptr;
std::atomic<bool> g_on{false};
} // namespace

const char* const QorLogger::DEFAULT_DIR = "/tmp/";

void QorLogger::makeSavePath(const char* dir, const char* name, char* buf, std::size_t size)
{
    if (buf == nullptr || size == 0)
        return;
    std::snprintf(buf, size, "%s%s", dir != nullptr ? dir : "", name != nullptr ? name : "");
}

namespace {

// The switch file dir + name: ours, or refused, or missing.  Writes nothing.
FileTrust SwitchState(const char* dir, const char* name, char (&real)[kFixedPathMax])
{
    char path[kTestPathSize];
    QorLogger::makeSavePath(dir, name, path, sizeof path);
    return check_switch_file(fixed_path(path, real, sizeof real));
}

} // namespace

bool QorLogger::isEnabled(const char* dir, const char* name)
{
    char real[kFixedPathMax];
    const FileTrust verdict = SwitchState(dir, name, real);
    report_refused_switch(real, verdict);
    return verdict == FileTrust::Usable;
}

bool QorLogger::isEnabled(const char* name) { return isEnabled(DEFAULT_DIR, name); }

// Silent: the global logger is made under the logging module's lock, so a
// refused switch is reported by createGlobalLogger after the lock.
QorLogger::QorLogger(const char* dir, const char* name, bool force) : m_fp(nullptr)
{
    char real[kFixedPathMax];
    if (!force && SwitchState(dir, name, real) != FileTrust::Usable)
        return;
    char path[kOpenPathSize];
    makeSavePath(dir, name, path, sizeof path);
    // Emptied only when it is ours; a missing file is made for us alone.
    m_fp = open_log_file(fixed_path(path, real, sizeof real), LogOpen::Truncate);
}

QorLogger::~QorLogger()
{
    if (m_fp != nullptr)
        std::fclose(m_fp);
}

QorLogger* QorLogger::createLogger(const char* dir, const char* name, bool force)
{
    return new (std::nothrow) QorLogger(dir, name, force);
}

QorLogger* QorLogger::createLogger(const char* name, bool force) { return createLogger(DEFAULT_DIR, name, force); }

void QorLogger::releaseLogger(QorLogger* logger) { delete logger; }

QorLogger* QorLogger::createGlobalLogger(const char* dir, const char* name)
{
    if (!g_on.load(std::memory_order_acquire)) {
        char real[kFixedPathMax];
        report_refused_switch(real, SwitchState(dir, name, real));
    }
    LogLock lock;
    if (g_instance != nullptr)
        return g_instance;
    QorLogger* logger = createLogger(dir, name, false);
    if (logger == nullptr)
        return nullptr;
    if (logger->m_fp == nullptr) {
        releaseLogger(logger);
        return nullptr;
    }
    g_instance = logger;
    g_on.store(true, std::memory_order_release);
    return g_instance;
}

QorLogger* QorLogger::createGlobalLogger(const char* name) { return createGlobalLogger(DEFAULT_DIR, name); }

void QorLogger::releaseGlobalLogger()
{
    if (!g_on.load(std::memory_order_acquire))
        return;
    LogLock lock;
    QorLogger* logger = g_instance;
    g_instance = nullptr;
    g_on.store(false, std::memory_order_release);
    releaseLogger(logger);
}

bool QorLogger::isLogOn()
{
    if (!g_on.load(std::memory_order_acquire))
        return false;
    LogLock lock;
    return g_instance != nullptr;
}

void QorLogger::writeLog(const char* format, ...)
{
    if (!g_on.load(std::memory_order_acquire))
        return;
    LogLock lock;
    if (g_instance == nullptr)
        return;
    va_list args;
    va_start(args, format);
    g_instance->log(format, args);
    va_end(args);
}

void QorLogger::log(const char* format, va_list args)
{
    if (m_fp == nullptr || format == nullptr)
        return;
    std::vfprintf(m_fp, format, args);
    std::fputc('\n', m_fp);
}

void QorLogger::log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log(format, args);
    va_end(args);
}

} // namespace Qor
