#include "TrustedFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "Log.h"

namespace {

constexpr mode_t kNewLogMode = 0600;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr uid_t kRoot = 0;

#ifdef QOR_TEST_SEAM
// Whether path names the file or folder the test seam's
// $VELTIS_TEST_FOREIGN names: the same text, or for a relative path ("./name",
// "name", ".") the working folder's absolute path followed by the name.
bool names_foreign_file(const char* foreign, const char* path)
{
    if (std::strcmp(foreign, path) == 0)
        return true;
    if (path[0] == '/')
        return false;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    const std::size_t dir_len = std::strlen(cwd);
    if (std::strncmp(foreign, cwd, dir_len) != 0)
        return false;
    if (std::strcmp(path, ".") == 0)
        return foreign[dir_len] == '\0';
    const char* name = std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
    return foreign[dir_len] == '/' && std::strcmp(foreign + dir_len + 1, name) == 0;
}
#endif

// The owner of the file or folder at path as the rules see it.  Builds with
// the test seam take the one named by $VELTIS_TEST_FOREIGN as another
// user's, so that an unprivileged test can play one (it cannot give a file
// away).
uid_t seen_owner([[maybe_unused]] const char* path, const struct stat& st)
{
#ifdef QOR_TEST_SEAM
    const char* foreign = std::getenv("VELTIS_TEST_FOREIGN");
    if (foreign != nullptr && path != nullptr && names_foreign_file(foreign, path))
        return running_user() + 1;
#endif
    return st.st_uid;
}

// The verdict on the status of the file at path.
FileTrust judge_path(const char* path, struct stat st)
{
    st.st_uid = seen_owner(path, st);
    return judge_file(st, running_user());
}

// The descriptor of a log file we may write, or -1 with *why set.
int open_log_fd(const char* path, LogOpen how, FileTrust* why)
{
    // Non-blocking so that a FIFO planted at the place cannot hold the
    // writer; the flag is dropped again once the file is known to be ours.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (how == LogOpen::Append ? O_APPEND : 0);
    // Two rounds: a file that appears between the test and the creation is
    // opened and checked like any existing one.
    for (int round = 0; round < 2; ++round) {
        int fd = open(path, flags);
        if (fd >= 0) {
            struct stat st;
            *why = fstat(fd, &st) == 0 ? judge_path(path, st) : FileTrust::Unreadable;
            if (*why == FileTrust::Usable && how == LogOpen::Truncate && ftruncate(fd, 0) != 0)
                *why = FileTrust::Unreadable;
            if (*why != FileTrust::Usable) {
                close(fd);
                return -1;
            }
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENOENT) {
            *why = open_failure(errno);
            return -1;
        }
        fd = open(path, flags | O_CREAT | O_EXCL, kNewLogMode);
        if (fd >= 0) {
            *why = FileTrust::Usable;
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        if (errno != EEXIST) {
            *why = FileTrust::Unreadable;
            return -1;
        }
    }
    *why = FileTrust::Unreadable;
    return -1;
}

} // namespace

FileTrust judge_file(const struct stat& st, uid_t user)
{
    if (S_ISLNK(st.st_mode))
        return FileTrust::Link;
    if (!S_ISREG(st.st_mode))
        return FileTrust::NotRegular;
    if (st.st_uid != user && st.st_uid != kRoot)
        return FileTrust::ForeignOwner;
    if ((st.st_mode & kWritableByOthers) != 0)
        return FileTrust::OpenToOthers;
    if (st.st_nlink > 1)
        return FileTrust::ManyLinks;
    return FileTrust::Usable;
}

FileTrust check_switch_file(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return FileTrust::Missing;
    struct stat st;
    if (lstat(path, &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? FileTrust::Missing : FileTrust::Unreadable;
    return judge_path(path, st);
}

FileTrust judge_file_at(const char* path, const struct stat& st) { return judge_path(path, st); }

bool owned_by_us(const char* path, const struct stat& st)
{
    const uid_t owner = seen_owner(path, st);
    return owner == running_user() || owner == kRoot;
}

FileTrust open_failure(int error)
{
    switch (error) {
    case ENOENT: return FileTrust::Missing;
    case ELOOP: return FileTrust::Link;        // O_NOFOLLOW met a link
    case ENXIO:                                // a FIFO nobody reads
    case EISDIR: return FileTrust::NotRegular; // a directory
    default: return FileTrust::Unreadable;
    }
}

uid_t running_user() { return geteuid(); }

const char* file_trust_text(FileTrust verdict)
{
    switch (verdict) {
    case FileTrust::Link: return "is a symbolic link";
    case FileTrust::NotRegular: return "is not a regular file";
    case FileTrust::ForeignOwner: return "belongs to another user";
    case FileTrust::OpenToOthers: return "is writable by group or others";
    case FileTrust::ManyLinks: return "has other hard links";
    case FileTrust::Unreadable: return "cannot be checked";
    case FileTrust::OpenFolder: return "lies in a folder writable by group or others";
    case FileTrust::ForeignFolder: return "lies in a folder that belongs to another user";
    default: return "";
    }
}

void report_refused_switch(const char* path, FileTrust verdict)
{
    if (file_refused(verdict))
        WriteErrorLog("switch file %s ignored: %s", path != nullptr ? path : "", file_trust_text(verdict));
}

std::FILE* open_log_file(const char* path, LogOpen how, FileTrust* why)
{
    FileTrust verdict = FileTrust::Missing;
    std::FILE* fp = nullptr;
    if (path != nullptr && path[0] != '\0') {
        int fd = open_log_fd(path, how, &verdict);
        if (fd >= 0) {
            fp = fdopen(fd, how == LogOpen::Append ? "a" : "w");
            if (fp == nullptr) {
                close(fd);
                verdict = FileTrust::Unreadable;
            }
        }
    }
    if (why != nullptr)
        *why = verdict;
    return fp;
}
