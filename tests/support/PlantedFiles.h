// Files that another local user could leave at the driver's fixed places:
// another user's file, one writable by group, a symbolic link, a FIFO, a
// directory, a hard link.  The driver must ignore each (common/
// TrustedFile.h).
//
// "Another user's" file: run as root, the file is given to another uid;
// run unprivileged (no chown), the driver is told through the test seam
// $VELTIS_TEST_FOREIGN that the file at that path is another user's.
// Either way its owner is, for the driver, neither the scanning user nor
// root.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qortest {

enum class Planted {
    OtherUsers,
    GroupWritable,
    OthersWritable,
    SymlinkToOwnFile,
    DanglingSymlink,
    Fifo,
    Directory,
    HardLink
};

inline const char* PlantedName(Planted p)
{
    switch (p) {
    case Planted::OtherUsers: return "another user's file";
    case Planted::GroupWritable: return "group-writable file";
    case Planted::OthersWritable: return "file writable by others";
    case Planted::SymlinkToOwnFile: return "symbolic link to a file of ours";
    case Planted::DanglingSymlink: return "dangling symbolic link";
    case Planted::Fifo: return "FIFO";
    case Planted::Directory: return "directory";
    default: return "hard link";
    }
}

// What the driver says about each ("" for none).
inline const char* PlantedReason(Planted p)
{
    switch (p) {
    case Planted::OtherUsers: return "belongs to another user";
    case Planted::GroupWritable:
    case Planted::OthersWritable: return "is writable by group or others";
    case Planted::SymlinkToOwnFile:
    case Planted::DanglingSymlink: return "is a symbolic link";
    case Planted::Fifo:
    case Planted::Directory: return "is not a regular file";
    default: return "has other hard links";
    }
}

constexpr Planted kAllPlanted[] = {Planted::OtherUsers,       Planted::GroupWritable,   Planted::OthersWritable,
                                   Planted::SymlinkToOwnFile, Planted::DanglingSymlink, Planted::Fifo,
                                   Planted::Directory,        Planted::HardLink};

// Plants one such file at `at` (one at a time); the link targets
// (`victim`, which the driver must never write) live in `aside`.  Undone by
// the scope's end (the seam) and by removing the test's root (the files).
class Planter {
public:
    explicit Planter(std::filesystem::path aside) : aside_(std::move(aside))
    {
        std::filesystem::create_directories(aside_);
    }
    ~Planter() { unsetenv("VELTIS_TEST_FOREIGN"); }
    Planter(const Planter&) = delete;
    Planter& operator=(const Planter&) = delete;

    std::filesystem::path victim() const { return aside_ / "victim"; }

    void plant(Planted what, const std::filesystem::path& at, const std::string& content = "planted\n")
    {
        namespace fs = std::filesystem;
        unsetenv("VELTIS_TEST_FOREIGN");
        std::error_code ec;
        fs::remove_all(at, ec);
        std::ofstream(victim(), std::ios::trunc) << "victim\n";
        fs::permissions(victim(), fs::perms::owner_read | fs::perms::owner_write);
        switch (what) {
        case Planted::OtherUsers:
            Write(at, content, 0644);
            if (geteuid() == 0) {
                if (chown(at.c_str(), kOtherUid, static_cast<gid_t>(-1)) != 0)
                    std::abort();
            } else {
                setenv("VELTIS_TEST_FOREIGN", at.c_str(), 1);
            }
            break;
        case Planted::GroupWritable: Write(at, content, 0620); break;
        case Planted::OthersWritable: Write(at, content, 0602); break;
        case Planted::SymlinkToOwnFile: fs::create_symlink(victim(), at); break;
        case Planted::DanglingSymlink: fs::create_symlink(aside_ / "nothing-here", at); break;
        case Planted::Fifo:
            if (mkfifo(at.c_str(), 0600) != 0)
                std::abort();
            break;
        case Planted::Directory: fs::create_directory(at); break;
        case Planted::HardLink: fs::create_hard_link(victim(), at); break;
        }
    }

    static constexpr uid_t kOtherUid = 65534;

private:
    static void Write(const std::filesystem::path& p, const std::string& content, mode_t mode)
    {
        std::ofstream(p, std::ios::trunc) << content;
        if (chmod(p.c_str(), mode) != 0)
            std::abort();
    }

    std::filesystem::path aside_;
};

} // namespace qortest
