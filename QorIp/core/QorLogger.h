// QorLogger: the image side's small file logger.  A logger writes only when
// its file already existed when it was made (a user switches logging on by
// creating the file) or when its creator forced it; making a logger empties
// the file.  Only a file of our own counts and is emptied (common/
// TrustedFile.h): another user's file, a link or a FIFO at the place leaves
// the logger without a file.  Lines are the caller's formatted text and a
// newline, nothing else.  One process-wide instance serves the image-processing framework;
// other callers make loggers of their own.
//
// The process-wide logger is shared by every thread of the library: it is
// made, released, tested and written only through the static functions
// below, each under the logging module's lock (common/Log.h), so that no
// line is torn and no thread writes a logger another is closing.  While it
// is off, isLogOn and writeLog cost one atomic load: no lock, no formatting.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace Qor {

class QorLogger {
public:
    static const char* const DEFAULT_DIR; // "/tmp/"

    QorLogger(const char* dir, const char* name, bool force);
    virtual ~QorLogger();
    QorLogger(const QorLogger&) = delete;
    QorLogger& operator=(const QorLogger&) = delete;

    // dir followed by name, cut to size bytes with a terminating zero.
    static void makeSavePath(const char* dir, const char* name, char* buf, std::size_t size);
    static bool isEnabled(const char* dir, const char* name);
    static bool isEnabled(const char* name);

    // A new logger whether or not its file opened; null when out of memory.
    static QorLogger* createLogger(const char* dir, const char* name, bool force);
    static QorLogger* createLogger(const char* name, bool force);
    static void releaseLogger(QorLogger* logger);

    // The process-wide logger: the existing one, else a new one when its
    // file exists (null otherwise).  Later calls ignore their arguments.
    // The pointer identifies the logger; write through writeLog, never
    // through it (another thread may release it at any time).
    static QorLogger* createGlobalLogger(const char* dir, const char* name);
    static QorLogger* createGlobalLogger(const char* name);
    static void releaseGlobalLogger();
    static bool isLogOn();
    static void writeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // One line to this logger's file; nothing when the file is not open.
    void log(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::FILE* m_fp;
};

} // namespace Qor
