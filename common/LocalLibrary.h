// Libraries in the working folder.  A program of the driver runs from
// whatever folder its caller stands in (/tmp, a shared scan folder, another
// user's home), and loading a file found there, or only trying whether it
// loads, runs its code with the program's rights.  So a library there
// counts only when its folder keeps others from putting another file in its
// place (owned by the running user or root, and not writable by group or
// others unless sticky, as /tmp is: whoever owns a folder may rename any
// file in it) and the file is ours by the rule of the switch files
// (TrustedFile.h: a regular file, not a link, no other hard link, owned by
// the running user or root, not writable by group or others).
//
// The name is looked up once: the file is opened without following a link,
// judged on that descriptor, and loaded through it, so what is loaded is
// the file that was judged even when its name is given to another file
// meanwhile.  A refused file is treated as absent and never opened.  The
// loader is handed the descriptor's name in /proc/self/fd; without the
// process file system there (a chroot, a container) the file cannot be
// loaded as checked and counts as refused: it is never loaded by its name.
// A file loaded before is handed out again from what the loader holds of
// it, as long as that library is held, and only while the file's content
// is as it was loaded (its size and modification time: a chmod, chown,
// rename or link leaves the library in use).  A library set aside stays
// loaded for the next load of its file from its place (folder and name)
// until another file is loaded from there: a rebuild or an install puts a
// new file in place, and the copy no longer used is given back then.
#pragma once

#include <climits>
#include <sys/types.h>

#include "TrustedFile.h"

// Where a library file was taken from: its folder and its name there.
struct LibraryPlace {
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    char name[NAME_MAX + 1] = "";
};

// A library file opened once and judged on its descriptor; it owns the
// descriptor.
class CheckedLibrary {
public:
    CheckedLibrary() = default;
    ~CheckedLibrary();
    CheckedLibrary(CheckedLibrary&& other) noexcept;
    CheckedLibrary& operator=(CheckedLibrary&& other) noexcept;
    CheckedLibrary(const CheckedLibrary&) = delete;
    CheckedLibrary& operator=(const CheckedLibrary&) = delete;

    // Opens the library at path, whose folder is the part of the path
    // before the last '/' (the working folder when there is none), and
    // judges the folder and then the opened file.  The result holds the
    // file only when the verdict is Usable.
    static CheckedLibrary open(const char* path, FileTrust* verdict);

    bool valid() const { return m_fd >= 0; }

    // Why load() cannot hand the loader this very file (no /proc/self/fd
    // leading to it, or the loader holds the file as it was before it was
    // written into), for a line "... ignored: %s"; null when it can.
    const char* obstacle() const;

    // dlopen of the very file held, with mode (RTLD_LAZY ...); the
    // loader's handle, or null (dlerror() tells why when the loader
    // refused it).  A library loaded before from the same file and still
    // held is handed out again, as for a load by name, however often.
    void* load(int mode) const;

    // Gives back a handle load() handed out (a handle of any other load
    // is only closed); dlclose's result.  Every handle load() gave is to
    // be given back here or by set_aside(), not closed by dlclose.  A
    // library set aside before stays loaded as set_aside() says.
    static int unload(void* handle);

    // Gives back a handle load() handed out while the library stays
    // loaded for a later load of the same file from the same place, until
    // another file is loaded from that place (or this binary is unloaded).
    // A handle of any other load is left open, its library loaded.
    static void set_aside(void* handle);

private:
    CheckedLibrary(int fd, const LibraryPlace& place) : m_fd(fd), m_place(place) {}

    int m_fd = -1;
    LibraryPlace m_place;
};

// The verdict on the library at path (its folder, then the file).
FileTrust check_local_library(const char* path);

// The library at path when it is usable; invalid for a missing file, for a
// refused one and for one that cannot be loaded as checked, each but the
// missing one named with the reason in one error line "library %s ignored:
// %s" (written only while logging is on).  *passed_over (when given) is
// that reason, a text that lives as long as the program, or null when the
// file is usable or missing.  Never call it holding the logging module's
// lock.
CheckedLibrary take_local_library(const char* path, const char** passed_over = nullptr);
