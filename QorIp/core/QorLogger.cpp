#include "QorIp/core/QorLogger.h"

#include <atomic>
#include <new>

#include "FixedPath.h"
#include "Log.h"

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

bool QorLogger::isEnabled(const char* dir, const char* name)
{
    char path[kTestPathSize];
    char real[kFixedPathMax];
    makeSavePath(dir, name, path, sizeof path);
    std::FILE* fp = std::fopen(fixed_path(path, real, sizeof real), "r");
    if (fp == nullptr)
        return false;
    std::fclose(fp);
    return true;
}

bool QorLogger::isEnabled(const char* name) { return isEnabled(DEFAULT_DIR, name); }

QorLogger::QorLogger(const char* dir, const char* name, bool force) : m_fp(nullptr)
{
    if (!force && !isEnabled(dir, name))
        return;
    char path[kOpenPathSize];
    char real[kFixedPathMax];
    makeSavePath(dir, name, path, sizeof path);
    m_fp = std::fopen(fixed_path(path, real, sizeof real), "w");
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
