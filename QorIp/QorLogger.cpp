/*
 * Writes printf-style lines to a log file, normally only if that file already exists and can be
 * read, so creating it beforehand switches logging on. The constructor tests and opens the file,
 * the log methods add lines and the destructor closes it. One shared instance serves the static
 * writeLog from a successful createGlobalLogger until releaseGlobalLogger; outside that span
 * writeLog does nothing.
 */
#include "QorIp/QorLogger.h"

#include <new>

#include "FixedPath.h"

namespace Qor {

namespace {
constexpr std::size_t kTestPathSize = 4096;   // path tested by isEnabled
constexpr std::size_t kOpenPathSize = 2048;   // path opened by the constructor
} // namespace

const char* const QorLogger::DEFAULT_DIR = "/tmp/";
QorLogger* QorLogger::Instance = nullptr;

// No separator is inserted, so dir must end with one: "/tmp/" and "a.log" give "/tmp/a.log". A
// null part counts as empty, and an overlong path is cut to size - 1 characters.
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

bool QorLogger::isEnabled(const char* name)
{
    return isEnabled(DEFAULT_DIR, name);
}

QorLogger::QorLogger(const char* dir, const char* name, bool force)
    : m_fp(nullptr)
{
    if (!force && !isEnabled(dir, name))
        return;
    char path[kOpenPathSize];
    char real[kFixedPathMax];
    makeSavePath(dir, name, path, sizeof path);
    // Mode "w" empties the file isEnabled found. If opening fails, m_fp stays null and log drops
    // its lines.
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

QorLogger* QorLogger::createLogger(const char* name, bool force)
{
    return createLogger(DEFAULT_DIR, name, force);
}

void QorLogger::releaseLogger(QorLogger* logger)
{
    delete logger;
}

QorLogger* QorLogger::createGlobalLogger(const char* dir, const char* name)
{
    // While a global logger exists, dir and name are ignored.
    if (Instance != nullptr)
        return Instance;
    QorLogger* logger = createLogger(dir, name, false);
    if (logger == nullptr)
        return nullptr;
    // Discarding a logger without a file keeps isLogOn false.
    if (logger->m_fp == nullptr) {
        releaseLogger(logger);
        return nullptr;
    }
    Instance = logger;
    return Instance;
}

QorLogger* QorLogger::createGlobalLogger(const char* name)
{
    return createGlobalLogger(DEFAULT_DIR, name);
}

void QorLogger::releaseGlobalLogger()
{
    if (Instance == nullptr)
        return;
    QorLogger* logger = Instance;
    Instance = nullptr;
    releaseLogger(logger);
}

bool QorLogger::isLogOn()
{
    return Instance != nullptr;
}

void QorLogger::writeLog(const char* format, ...)
{
    if (Instance == nullptr)
        return;
    va_list args;
    va_start(args, format);
    Instance->log(format, args);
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
    // Picks the va_list overload, not this variadic one, so there is no recursion.
    log(format, args);
    va_end(args);
}

} // namespace Qor
