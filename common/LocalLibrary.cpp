#include "LocalLibrary.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "FixedPath.h"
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

// The verdict on the folder open at dir (named folder), whose status is
// written into st.
FileTrust judge_library_folder(int dir, const char* folder, struct stat& st)
{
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

// The loader opens a file again by its name, and only a name in the process
// file system's table of descriptors reaches the very file held open here.
// Without it (a chroot, a container without /proc) nothing does: a name in
// the folder may lead to another file by the time the loader opens it.
constexpr const char kDescriptorFolder[] = "/proc/self/fd";

// Writes the loader's name of descriptor fd into name (kFixedPathMax
// bytes); false when it does not fit.
bool descriptor_name(int fd, char* name)
{
    const int n = std::snprintf(name, kFixedPathMax, "%s%s/%d", fixed_path_root(), kDescriptorFolder, fd);
    return n > 0 && static_cast<std::size_t>(n) < kFixedPathMax;
}

// Why the loader, handed the name of descriptor fd, would not open the file
// held there (held: its status); null when it would.
const char* descriptor_route_refusal(int fd, const struct stat& held)
{
    char folder[kFixedPathMax];
    fixed_path(kDescriptorFolder, folder, sizeof folder);
    struct statfs fs;
    if (statfs(folder, &fs) != 0)
        return "cannot be loaded as checked: there is no /proc/self/fd";
    if (fs.f_type != PROC_SUPER_MAGIC)
        return "cannot be loaded as checked: /proc is not the process file system";
    char name[kFixedPathMax];
    struct stat st;
    if (!descriptor_name(fd, name) || stat(name, &st) != 0 || st.st_dev != held.st_dev || st.st_ino != held.st_ino)
        return "cannot be loaded as checked: /proc/self/fd does not lead to it";
    return nullptr;
}

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_place(const LibraryPlace& a, const LibraryPlace& b)
{
    return a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && std::strcmp(a.name, b.name) == 0;
}

// A file the loader holds through one of our loads.  The loader hands out
// what it holds of a file (same device and inode) for every later load of
// that file, under whatever name, and it keeps every name a library was
// loaded under for as long as the library stays.  So a file loaded once is
// loaded again by the name it was first handed over under, which comes to
// no file at all: the name is matched before anything is opened.  The
// entry keeps a load of its own (the library cannot go while the entry
// stands, so its name cannot be given to another file), given back with
// the last of the loads handed out, or, for a library set aside, when
// another file is loaded from its place.
struct LoadedFile {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    std::string name; // the loader's name of it
    void* handle;
    unsigned long loads; // handed out and not given back
    LibraryPlace place;  // where it was last loaded from
    bool set_aside;      // kept loaded with no load handed out
    bool superseded;     // another file was loaded from its place since
};

// What the loader holds is the file as it was when loaded: one written
// into since (the owner may) is no longer the file checked.  A write shows
// in the size and the modification time; the change time moves with every
// chmod, chown, rename or link as well, which leave the content as it was,
// so it tells nothing here.  (The file itself is the same device and
// inode: a new file at its name is another file altogether.)
bool unchanged(const LoadedFile& file, const struct stat& st)
{
    return file.size == st.st_size && same_time(file.mtime, st.st_mtim);
}

class LoadedFiles {
public:
    // Every load and give-back of this binary, each whole under the lock.
    std::mutex lock;

    LoadedFile* find(const struct stat& st)
    {
        for (LoadedFile& file : m_files)
            if (file.dev == st.st_dev && file.ino == st.st_ino)
                return &file;
        return nullptr;
    }
    LoadedFile* find(void* handle)
    {
        for (LoadedFile& file : m_files)
            if (file.handle == handle)
                return &file;
        return nullptr;
    }
    void add(LoadedFile file) { m_files.push_back(std::move(file)); }
    void remove(const LoadedFile* file) { m_files.erase(m_files.begin() + (file - m_files.data())); }

    // The file of status st is loaded from place: every other file loaded
    // from there is no longer used once its loads are given back, and one
    // set aside goes now (its own load is closed).  Closing it runs that
    // library's finalisers, never ours.
    void supersede(const LibraryPlace& place, const struct stat& st)
    {
        for (std::size_t i = 0; i < m_files.size();) {
            LoadedFile& file = m_files[i];
            if (!same_place(file.place, place) || (file.dev == st.st_dev && file.ino == st.st_ino)) {
                ++i;
                continue;
            }
            file.superseded = true;
            if (file.loads != 0) {
                ++i;
                continue;
            }
            void* own = file.handle;
            m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(i));
            dlclose(own);
        }
    }

    // Takes every entry out, for their own loads to be closed.
    void take_all(std::vector<LoadedFile>* into) { m_files.swap(*into); }

private:
    std::vector<LoadedFile> m_files;
};

// Never destroyed: the loads it holds are given back when this binary is
// unloaded (below), after its static objects are gone at the process's end.
LoadedFiles& loaded_files()
{
    alignas(LoadedFiles) static unsigned char storage[sizeof(LoadedFiles)];
    static LoadedFiles* const files = new (storage) LoadedFiles;
    return *files;
}

// When another of our binaries gives this one back, nothing here can hand
// its libraries out again: their own loads are closed, so that the copies
// go with it.  (At the process's end the loader unloads nothing any more;
// this only counts down.)
__attribute__((destructor)) void give_back_held_libraries()
{
    LoadedFiles& files = loaded_files();
    std::vector<LoadedFile> held;
    {
        std::lock_guard<std::mutex> hold(files.lock);
        files.take_all(&held);
    }
    for (const LoadedFile& file : held)
        dlclose(file.handle);
}

// Why what the loader holds of the file (status st) is not the file
// checked; null when it holds nothing of it or the file is unchanged.
// Called with the registry's lock held.
const char* changed_refusal(LoadedFiles& files, const struct stat& st)
{
    const LoadedFile* known = files.find(st);
    return known != nullptr && !unchanged(*known, st) ? "cannot be loaded as checked: it changed since it was loaded"
                                                      : nullptr;
}

} // namespace

CheckedLibrary::~CheckedLibrary()
{
    if (m_fd >= 0)
        close(m_fd);
}

CheckedLibrary::CheckedLibrary(CheckedLibrary&& other) noexcept : m_fd(other.m_fd), m_place(other.m_place)
{
    other.m_fd = -1;
}

CheckedLibrary& CheckedLibrary::operator=(CheckedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        m_place = other.m_place;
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
    struct stat folder_st;
    const FileTrust folder_verdict = judge_library_folder(dir.get(), folder, folder_st);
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
    // The name opened, so it fits.
    LibraryPlace place;
    place.folder_dev = folder_st.st_dev;
    place.folder_ino = folder_st.st_ino;
    std::snprintf(place.name, sizeof place.name, "%s", name);
    return CheckedLibrary(file.release(), place);
}

const char* CheckedLibrary::obstacle() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return "cannot be loaded as checked: its status cannot be read";
    if (const char* why = descriptor_route_refusal(m_fd, st))
        return why;
    LoadedFiles& files = loaded_files();
    std::lock_guard<std::mutex> hold(files.lock);
    return changed_refusal(files, st);
}

void* CheckedLibrary::load(int mode) const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return nullptr;
    LoadedFiles& files = loaded_files();
    std::unique_lock<std::mutex> hold(files.lock);
    if (changed_refusal(files, st) != nullptr)
        return nullptr;
    files.supersede(m_place, st);
    if (LoadedFile* known = files.find(st)) {
        void* again = dlopen(known->name.c_str(), mode | RTLD_NOLOAD);
        if (again == known->handle) {
            ++known->loads;
            known->place = m_place;
            known->superseded = false;
            return again;
        }
        // Only a give-back of more loads than were taken ends a library
        // the entry holds; it is forgotten.
        if (again != nullptr)
            dlclose(again);
        dlerror();
        files.remove(known);
    }
    // The first load: the file gets a descriptor number whose name no
    // loaded library bears (the loader would hand that library out for the
    // name, without opening anything).  Each candidate number is first held
    // by /dev/null, which no loader takes, and asked for without loading; a
    // number whose name is taken stays held until the end, so the next
    // candidate is another.
    constexpr int kMaxCandidates = 64;
    int held[kMaxCandidates];
    int count = 0;
    void* handle = nullptr;
    char name[kFixedPathMax] = "";
    bool numbers_left = false;
    while (count < kMaxCandidates) {
        const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (spare < 0)
            break;
        held[count++] = spare;
        if (!descriptor_name(spare, name))
            break;
        if (void* known = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(known);
            continue;
        }
        dlerror();
        numbers_left = true;
        // The descriptor stays open until the loader is done with it, and
        // the name must lead to it.
        if (dup3(m_fd, spare, O_CLOEXEC) == spare && descriptor_route_refusal(spare, st) == nullptr)
            handle = dlopen(name, mode);
        break;
    }
    if (handle != nullptr) {
        // The entry's own load: the name is known now, nothing is opened.
        // Without an entry the library is only never handed out again.
        void* own = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
        bool kept = false;
        if (own == handle) {
            try {
                files.add(
                    LoadedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, name, handle, 1, m_place, false, false});
                kept = true;
            } catch (const std::bad_alloc&) {}
        }
        if (own != nullptr && !kept)
            dlclose(own);
    }
    hold.unlock();
    for (int i = 0; i < count; ++i)
        close(held[i]);
    if (!numbers_left)
        WriteErrorLog("no descriptor name left to load a library through L:%d F:%s", __LINE__, __FILE__);
    return handle;
}

namespace {

// Gives back one load of the entry's library, setting it aside when asked;
// true when the entry's own load is to be closed too (the entry is gone).
// A give-back of more loads than were handed out takes the entry's own:
// the entry is forgotten.  Called with the registry's lock held.
bool give_back(LoadedFiles& files, LoadedFile* file, bool set_aside)
{
    if (file->loads == 0) {
        files.remove(file);
        return false;
    }
    file->set_aside = file->set_aside || set_aside;
    if (--file->loads != 0 || (file->set_aside && !file->superseded))
        return false;
    files.remove(file);
    return true;
}

} // namespace

int CheckedLibrary::unload(void* handle)
{
    if (handle == nullptr)
        return 0;
    bool last = false;
    {
        LoadedFiles& files = loaded_files();
        std::lock_guard<std::mutex> hold(files.lock);
        if (LoadedFile* file = files.find(handle))
            last = give_back(files, file, false);
    }
    // The entry's own load goes with the last one handed out.
    if (last)
        dlclose(handle);
    return dlclose(handle);
}

void CheckedLibrary::set_aside(void* handle)
{
    if (handle == nullptr)
        return;
    bool known = false;
    bool last = false;
    {
        LoadedFiles& files = loaded_files();
        std::lock_guard<std::mutex> hold(files.lock);
        if (LoadedFile* file = files.find(handle)) {
            known = true;
            last = give_back(files, file, true);
        }
    }
    // Without an entry nothing keeps the library for a later load: the
    // load handed out stays.
    if (!known)
        return;
    if (last)
        dlclose(handle);
    dlclose(handle);
}

FileTrust check_local_library(const char* path)
{
    FileTrust verdict = FileTrust::Missing;
    CheckedLibrary::open(path, &verdict);
    return verdict;
}

CheckedLibrary take_local_library(const char* path, const char** passed_over)
{
    const char* why = nullptr;
    FileTrust verdict = FileTrust::Missing;
    CheckedLibrary library = CheckedLibrary::open(path, &verdict);
    if (file_refused(verdict))
        why = file_trust_text(verdict);
    // Never loaded by its name instead: the search goes on.
    else if (library.valid())
        why = library.obstacle();
    if (passed_over != nullptr)
        *passed_over = why;
    if (why == nullptr)
        return library;
    WriteErrorLog("library %s ignored: %s", path, why);
    return CheckedLibrary();
}
