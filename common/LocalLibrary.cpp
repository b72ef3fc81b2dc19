#include "LocalLibrary.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"

namespace {

constexpr mode_t kFolderWritableByOthers = S_IWGRP | S_IWOTH;

// A descriptor closed at the end of its scope.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : m_fd(fd) {}
    ~ScopedFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The verdict on the folder open at dir (named folder).
FileTrust judge_library_folder(int dir, const char* folder)
{
    struct stat st;
    if (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return FileTrust::Unreadable;
    // Its owner may rename any file in it, sticky or not.
    if (!owned_by_us(folder, st))
        return FileTrust::ForeignFolder;
    // In a sticky folder only the owner of a file may rename or remove it.
    if ((st.st_mode & kFolderWritableByOthers) != 0 && (st.st_mode & S_ISVTX) == 0)
        return FileTrust::OpenFolder;
    return FileTrust::Usable;
}

// The loader's name of the file behind descriptor fd.
void descriptor_name(int fd, char (&name)[32]) { std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd); }

} // namespace

CheckedLibrary::~CheckedLibrary()
{
    if (m_fd >= 0)
        close(m_fd);
}

CheckedLibrary::CheckedLibrary(CheckedLibrary&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

CheckedLibrary& CheckedLibrary::operator=(CheckedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

CheckedLibrary CheckedLibrary::open(const char* path, FileTrust* verdict)
{
    *verdict = FileTrust::Missing;
    if (path == nullptr || path[0] == '\0')
        return CheckedLibrary();
    char folder[PATH_MAX] = ".";
    const char* name = path;
    if (const char* slash = std::strrchr(path, '/')) {
        const std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (len >= sizeof folder) {
            *verdict = FileTrust::Unreadable;
            return CheckedLibrary();
        }
        std::memcpy(folder, path, len);
        folder[len] = '\0';
        name = slash + 1;
    }
    // The file is looked up in the folder that was judged, by its
    // descriptor: a folder renamed meanwhile cannot stand in for it.
    ScopedFd dir(::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        *verdict = (errno == ENOENT || errno == ENOTDIR) ? FileTrust::Missing : FileTrust::Unreadable;
        return CheckedLibrary();
    }
    const FileTrust folder_verdict = judge_library_folder(dir.get(), folder);
    if (folder_verdict != FileTrust::Usable) {
        // A file there is not even opened; only a missing one goes unnamed.
        struct stat st;
        *verdict = fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT ? FileTrust::Missing
                                                                                              : folder_verdict;
        return CheckedLibrary();
    }
    // Non-blocking, so that a FIFO of that name cannot hold the open; it is
    // refused below like anything that is not a regular file.
    ScopedFd file(openat(dir.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        *verdict = open_failure(errno);
        return CheckedLibrary();
    }
    struct stat st;
    *verdict = fstat(file.get(), &st) == 0 ? judge_file_at(path, st) : FileTrust::Unreadable;
    if (*verdict != FileTrust::Usable)
        return CheckedLibrary();
    return CheckedLibrary(file.release());
}

void* CheckedLibrary::load(int mode) const
{
    if (m_fd < 0)
        return nullptr;
    // The loader is handed the descriptor's name in /proc/self/fd, which
    // reopens the very file held here.  But it also hands out the library
    // it holds for a name it knows, without opening anything, and a name
    // /proc/self/fd/N stays with the library first loaded through it long
    // after N was closed and given to another file.  So the file gets a
    // descriptor number whose name no loaded library bears: each candidate
    // number is first held by /dev/null, which no loader takes, and asked
    // for without loading; a number whose name is taken stays held until
    // the end, so the next candidate is another.
    constexpr int kMaxCandidates = 64;
    int held[kMaxCandidates];
    int count = 0;
    void* handle = nullptr;
    while (count < kMaxCandidates) {
        const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (spare < 0)
            break;
        held[count++] = spare;
        char name[32];
        descriptor_name(spare, name);
        if (void* known = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(known);
            continue;
        }
        dlerror();
        // The descriptor stays open until the loader is done with it.
        if (dup3(m_fd, spare, O_CLOEXEC) == spare)
            handle = dlopen(name, mode);
        break;
    }
    for (int i = 0; i < count; ++i)
        close(held[i]);
    return handle;
}

FileTrust check_local_library(const char* path)
{
    FileTrust verdict = FileTrust::Missing;
    CheckedLibrary::open(path, &verdict);
    return verdict;
}

CheckedLibrary take_local_library(const char* path)
{
    FileTrust verdict = FileTrust::Missing;
    CheckedLibrary library = CheckedLibrary::open(path, &verdict);
    if (file_refused(verdict))
        WriteErrorLog("library %s ignored: %s", path, file_trust_text(verdict));
    return library;
}
