// Library files in the working folder the driver is started from, as it
// may find them there: its own copies, and what another local user could
// leave under the same names.  Only the first two kinds may be loaded; for
// the others the driver must not even try whether the file loads.
//
// The planted library (tests/common/planted) leaves the file
// "planted-code-ran" in the test's private root when its code runs.
//
// "Another user's" file or folder: run as root, it is given to another uid;
// run unprivileged, the driver is told through the test seam
// $VELTIS_TEST_FOREIGN that it is another user's (PlantedFiles.h).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/PlantedFiles.h"

namespace qortest {

enum class LibraryFile {
    Own,           // ours, mode 0755, in a folder of ours
    OwnInSticky,   // ours, in a folder writable by all but sticky (as /tmp)
    OtherUsers,    // another user's file
    Symlink,       // a symbolic link to a library of ours elsewhere
    HardLink,      // a library of ours with a second name elsewhere
    GroupWritable, // ours, writable by its group
    OpenFolder,    // ours, in a folder writable by all and not sticky
    OthersFolder,  // ours, in another user's folder, mode 0755
    OthersSticky   // ours, in another user's folder writable by all but sticky
};

constexpr LibraryFile kAllLibraryFiles[] = {
    LibraryFile::Own,        LibraryFile::OwnInSticky,  LibraryFile::OtherUsers,
    LibraryFile::Symlink,    LibraryFile::HardLink,     LibraryFile::GroupWritable,
    LibraryFile::OpenFolder, LibraryFile::OthersFolder, LibraryFile::OthersSticky};

inline bool LibraryTrusted(LibraryFile f) { return f == LibraryFile::Own || f == LibraryFile::OwnInSticky; }

inline const char* LibraryFileName(LibraryFile f)
{
    switch (f) {
    case LibraryFile::Own: return "Own";
    case LibraryFile::OwnInSticky: return "OwnInStickyFolder";
    case LibraryFile::OtherUsers: return "OtherUsers";
    case LibraryFile::Symlink: return "Symlink";
    case LibraryFile::HardLink: return "HardLink";
    case LibraryFile::GroupWritable: return "GroupWritable";
    case LibraryFile::OpenFolder: return "OpenFolder";
    case LibraryFile::OthersFolder: return "OthersFolder";
    default: return "OthersStickyFolder";
    }
}

// What the driver says about a refused one ("" for a trusted one).
inline const char* LibraryRefusal(LibraryFile f)
{
    switch (f) {
    case LibraryFile::OtherUsers: return "belongs to another user";
    case LibraryFile::Symlink: return "is a symbolic link";
    case LibraryFile::HardLink: return "has other hard links";
    case LibraryFile::GroupWritable: return "is writable by group or others";
    case LibraryFile::OpenFolder: return "lies in a folder writable by group or others";
    case LibraryFile::OthersFolder:
    case LibraryFile::OthersSticky: return "lies in a folder that belongs to another user";
    default: return "";
    }
}

// The library whose code must never run.
inline std::string PlantedLibrary() { return std::string(QOR_TESTLIB_DIR) + "/planted.so"; }

// Whether the planted library's code ran in any process of the test whose
// private root is `root`.
inline bool PlantedCodeRan(const std::filesystem::path& root)
{
    return std::filesystem::exists(root / "planted-code-ran");
}

// Puts libraries into one folder (the working folder to be); link targets
// live in `aside`.  The folder's owner and mode follow the last kind
// placed.  The seam is undone at the scope's end, the files with the
// test's root.
class LibraryPlanter {
public:
    LibraryPlanter(std::filesystem::path folder, std::filesystem::path aside)
        : folder_(std::move(folder)), aside_(std::move(aside))
    {
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(aside_);
    }
    ~LibraryPlanter() { unsetenv("VELTIS_TEST_FOREIGN"); }
    LibraryPlanter(const LibraryPlanter&) = delete;
    LibraryPlanter& operator=(const LibraryPlanter&) = delete;

    // A copy of `library` under `name` in the folder, made as `how` says;
    // returns its path in the folder.
    std::filesystem::path Place(LibraryFile how, const std::string& library, const std::string& name)
    {
        namespace fs = std::filesystem;
        const fs::path at = folder_ / name;
        const bool sticky = how == LibraryFile::OwnInSticky || how == LibraryFile::OthersSticky;
        Mode(folder_, sticky ? 01777 : how == LibraryFile::OpenFolder ? 0777 : 0755);
        const bool others_folder = how == LibraryFile::OthersFolder || how == LibraryFile::OthersSticky;
        GiveAway(folder_, others_folder);
        switch (how) {
        case LibraryFile::Symlink:
            Copy(library, aside_ / name, 0755);
            fs::create_symlink(aside_ / name, at);
            break;
        case LibraryFile::HardLink:
            Copy(library, at, 0755);
            fs::create_hard_link(at, aside_ / name);
            break;
        case LibraryFile::GroupWritable: Copy(library, at, 0775); break;
        case LibraryFile::OtherUsers:
            Copy(library, at, 0755);
            GiveAway(at, true);
            break;
        default: Copy(library, at, 0755); break;
        }
        return at;
    }

private:
    // Makes p another user's (run as root, ours again when not away).
    static void GiveAway(const std::filesystem::path& p, bool away)
    {
        if (geteuid() == 0) {
            if (chown(p.c_str(), away ? Planter::kOtherUid : geteuid(), static_cast<gid_t>(-1)) != 0)
                std::abort();
        } else if (away) {
            setenv("VELTIS_TEST_FOREIGN", p.c_str(), 1);
        }
    }
    static void Mode(const std::filesystem::path& p, mode_t mode)
    {
        if (chmod(p.c_str(), mode) != 0)
            std::abort();
    }
    static void Copy(const std::string& from, const std::filesystem::path& to, mode_t mode)
    {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        Mode(to, mode);
    }

    std::filesystem::path folder_, aside_;
};

} // namespace qortest

// Instantiates the parameterised suite `fixture` (over LibraryFile) once a
// kind, each a suite of its own and so a process of its own: the loader
// hands a library it still holds out again for the same relative name, so
// an earlier case's library, left loaded, would stand in for a later one.
#define QOR_EACH_LIBRARY_FILE_ALONE(fixture, name)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Own, fixture, ::testing::Values(qortest::LibraryFile::Own), name);                        \
    INSTANTIATE_TEST_SUITE_P(OwnInSticky, fixture, ::testing::Values(qortest::LibraryFile::OwnInSticky), name);        \
    INSTANTIATE_TEST_SUITE_P(OtherUsers, fixture, ::testing::Values(qortest::LibraryFile::OtherUsers), name);          \
    INSTANTIATE_TEST_SUITE_P(Symlink, fixture, ::testing::Values(qortest::LibraryFile::Symlink), name);                \
    INSTANTIATE_TEST_SUITE_P(HardLink, fixture, ::testing::Values(qortest::LibraryFile::HardLink), name);              \
    INSTANTIATE_TEST_SUITE_P(GroupWritable, fixture, ::testing::Values(qortest::LibraryFile::GroupWritable), name);    \
    INSTANTIATE_TEST_SUITE_P(OpenFolder, fixture, ::testing::Values(qortest::LibraryFile::OpenFolder), name);          \
    INSTANTIATE_TEST_SUITE_P(OthersFolder, fixture, ::testing::Values(qortest::LibraryFile::OthersFolder), name);      \
    INSTANTIATE_TEST_SUITE_P(OthersSticky, fixture, ::testing::Values(qortest::LibraryFile::OthersSticky), name)
