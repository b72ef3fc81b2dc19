#include "LocalLibrary.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "Log.h"

namespace {

constexpr mode_t kFolderWritableByOthers = S_IWGRP | S_IWOTH;

// The verdict on the folder that holds the file at path.
FileTrust judge_library_folder(const char* path)
{
    char folder[PATH_MAX] = ".";
    if (const char* slash = std::strrchr(path, '/')) {
        const std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (len >= sizeof folder)
            return FileTrust::Unreadable;
        std::memcpy(folder, path, len);
        folder[len] = '\0';
    }
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return FileTrust::Unreadable;
    // In a sticky folder only the owner of a file may rename or remove it.
    if ((st.st_mode & kFolderWritableByOthers) != 0 && (st.st_mode & S_ISVTX) == 0)
        return FileTrust::OpenFolder;
    return FileTrust::Usable;
}

} // namespace

FileTrust check_local_library(const char* path)
{
    const FileTrust verdict = check_switch_file(path);
    if (verdict != FileTrust::Usable)
        return verdict;
    return judge_library_folder(path);
}

bool local_library_usable(const char* path)
{
    const FileTrust verdict = check_local_library(path);
    if (file_refused(verdict))
        WriteErrorLog("library %s ignored: %s", path, file_trust_text(verdict));
    return verdict == FileTrust::Usable;
}
