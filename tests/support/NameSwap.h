// Whoever may rename in a folder can give a library's name to another file
// between the moment the driver checks the file and the moment it loads it.
// NameSwapAtOpen makes that happen at the worst moment, every time: a child
// process holds every open in the folder (a fanotify permission event) and,
// at the first open of the genuine file while it still bears the library's
// name, exchanges that name with the other file's (renameat2
// RENAME_EXCHANGE) before it lets the open go on.  The open itself gets the
// genuine file; any later lookup of the name finds the other one.
//
// Needs root (fanotify permission events); a missing facility fails the
// test that uses it.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/fanotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/PlantedFiles.h"

namespace qortest {

// The folder a library and hers lie in.
enum class SwapFolder {
    Hers,       // hers, mode 0755: she may rename anything in it
    HersSticky, // hers, mode 1777: sticky, but she owns the folder
    Ours        // ours, mode 0755: the exchange stands for anyone who may
                // rename there; only the loading way keeps her file out
};

constexpr SwapFolder kAllSwapFolders[] = {SwapFolder::Hers, SwapFolder::HersSticky, SwapFolder::Ours};

inline const char* SwapFolderName(SwapFolder f)
{
    switch (f) {
    case SwapFolder::Hers: return "HerFolder";
    case SwapFolder::HersSticky: return "HerStickyFolder";
    default: return "OurFolder";
    }
}

// Puts the genuine library (ours, mode 0755) under name and hers (another
// user's) under hers_name into folder, and gives the folder its owner and
// mode.  False when a step fails (giving files away needs root).
inline bool PlaceSwapPair(const std::filesystem::path& folder, SwapFolder kind, const std::string& genuine,
                          const std::string& name, const std::string& hers, const std::string& hers_name)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(genuine, folder / name, fs::copy_options::overwrite_existing);
    fs::copy_file(hers, folder / hers_name, fs::copy_options::overwrite_existing);
    const uid_t her = Planter::kOtherUid;
    const uid_t folder_owner = kind == SwapFolder::Ours ? geteuid() : her;
    const mode_t folder_mode = kind == SwapFolder::HersSticky ? 01777 : 0755;
    return chmod((folder / name).c_str(), 0755) == 0 && chmod((folder / hers_name).c_str(), 0755) == 0 &&
           chown((folder / hers_name).c_str(), her, static_cast<gid_t>(-1)) == 0 &&
           chown(folder.c_str(), folder_owner, static_cast<gid_t>(-1)) == 0 && chmod(folder.c_str(), folder_mode) == 0;
}

class NameSwapAtOpen {
public:
    // name: the genuine file's name in folder; other: the name of the file
    // that is to take its place.
    NameSwapAtOpen(const std::filesystem::path& folder, const std::string& name, const std::string& other)
    {
        void* shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            error_ = std::string("mmap: ") + std::strerror(errno);
            return;
        }
        shared_ = new (shared) Shared();
        struct stat genuine;
        if (stat((folder / name).c_str(), &genuine) != 0) {
            error_ = "no file " + (folder / name).string();
            return;
        }
        const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fan < 0) {
            error_ = std::string("fanotify_init: ") + std::strerror(errno);
            return;
        }
        if (fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
            error_ = std::string("fanotify_mark: ") + std::strerror(errno);
            close(fan);
            return;
        }
        const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int stop[2];
        if (dir < 0 || pipe2(stop, O_CLOEXEC) != 0) {
            error_ = std::string("folder or pipe: ") + std::strerror(errno);
            close(fan);
            if (dir >= 0)
                close(dir);
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            close(stop[1]);
            Watch(fan, stop[0], dir, name.c_str(), other.c_str(), genuine, shared_);
            _exit(0);
        }
        close(fan);
        close(dir);
        close(stop[0]);
        stop_ = stop[1];
        if (child_ < 0)
            error_ = std::string("fork: ") + std::strerror(errno);
    }

    ~NameSwapAtOpen()
    {
        if (stop_ >= 0)
            close(stop_);
        if (child_ > 0) {
            int status = 0;
            waitpid(child_, &status, 0);
        }
        if (shared_ != nullptr)
            munmap(shared_, sizeof(Shared));
    }
    NameSwapAtOpen(const NameSwapAtOpen&) = delete;
    NameSwapAtOpen& operator=(const NameSwapAtOpen&) = delete;

    // "" when the watch is in place, else what failed.
    const std::string& error() const { return error_; }
    // Opens of the genuine file held so far (counted before each is let go
    // on, so an open that returned is counted).
    int held() const { return shared_ != nullptr ? shared_->held.load() : 0; }
    // Whether the names were exchanged.
    bool swapped() const { return shared_ != nullptr && shared_->swapped.load(); }
    // 0, or the errno of a failed exchange.
    int swap_error() const { return shared_ != nullptr ? shared_->swap_error.load() : 0; }

private:
    struct Shared {
        std::atomic<int> held{0};
        std::atomic<bool> swapped{false};
        std::atomic<int> swap_error{0};
    };
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "shared between processes");

    // The child: answers every open in the folder until the pipe closes.
    static void Watch(int fan, int stop, int dir, const char* name, const char* other, const struct stat& genuine,
                      Shared* shared)
    {
        for (;;) {
            pollfd fds[2] = {{fan, POLLIN, 0}, {stop, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if ((fds[0].revents & POLLIN) != 0) {
                alignas(fanotify_event_metadata) char buf[4096];
                const ssize_t n = read(fan, buf, sizeof buf);
                auto* event = reinterpret_cast<fanotify_event_metadata*>(buf);
                for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                    if (event->fd < 0)
                        continue;
                    struct stat st;
                    if (fstat(event->fd, &st) == 0 && st.st_dev == genuine.st_dev && st.st_ino == genuine.st_ino) {
                        shared->held.fetch_add(1);
                        if (!shared->swapped.load()) {
                            if (renameat2(dir, name, dir, other, RENAME_EXCHANGE) == 0)
                                shared->swapped.store(true);
                            else
                                shared->swap_error.store(errno);
                        }
                    }
                    fanotify_response answer{event->fd, FAN_ALLOW};
                    if (write(fan, &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer))
                        return;
                    close(event->fd);
                }
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0)
                return;
        }
    }

    Shared* shared_ = nullptr;
    pid_t child_ = -1;
    int stop_ = -1;
    std::string error_;
};

} // namespace qortest
