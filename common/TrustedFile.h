// Files at shared places (/tmp, /usr/local/etc, a log directory) that switch
// the driver's behaviour or receive its logs.  Another local user can make
// any name there, so a file is used only when it is ours: a regular file
// (never a link: its own status, not its target's), owned by the running
// user or by root, with no other hard link, and not writable by group or
// others.  Every switch and every log file of the three binaries goes
// through here.
#pragma once

#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

enum class FileTrust {
    Usable,       // ours: honoured, written
    Missing,      // no file of that name
    Link,         // a symbolic link
    NotRegular,   // a FIFO, device, socket or directory
    ForeignOwner, // owned by neither the running user nor root
    OpenToOthers, // writable by group or others
    ManyLinks,    // a hard link of a file that lives elsewhere too
    Unreadable,   // its status cannot be read (or the path is empty)
    OpenFolder,   // its folder lets others replace it (LocalLibrary.h)
    ForeignFolder // its folder belongs to another user, who may rename in it
};

// The verdict on a file's status record (lstat or fstat) for user.
FileTrust judge_file(const struct stat& st, uid_t user);

// The verdict on the file at path, by lstat (a link is never followed),
// for the running user.
FileTrust check_switch_file(const char* path);

// The verdict on an open of the name that failed with error (errno); an
// open with O_NOFOLLOW that met a link gives Link.
FileTrust open_failure(int error);

// The verdict, for the running user, on the status st of a file already
// opened (fstat of its descriptor) by the name path.
FileTrust judge_file_at(const char* path, const struct stat& st);

// Whether the file or folder at path, of status st, belongs to the running
// user or to root.
bool owned_by_us(const char* path, const struct stat& st);

// The user files must belong to (or root): the effective user.  (Builds
// with the test seam take the file or folder named by $VELTIS_TEST_FOREIGN
// as another user's, so that an unprivileged test run can play one.)
uid_t running_user();

// Why a file was refused, for a log line or a message ("is a symbolic
// link", ...); "" for Usable and Missing.
const char* file_trust_text(FileTrust verdict);

// True for a file that exists but is not used.
inline bool file_refused(FileTrust verdict) { return verdict != FileTrust::Usable && verdict != FileTrust::Missing; }

// One error line "switch file %s ignored: %s" when the verdict refuses the
// file (written only while logging is on).  Never call it holding the
// logging module's lock.
void report_refused_switch(const char* path, FileTrust verdict);

enum class LogOpen {
    Append,  // lines go to the end
    Truncate // emptied first
};

// Opens a log file for writing without following a link at its place and
// without handing it to child processes.  A missing file is created, mode
// 0600, only if no file of that name appeared meanwhile; an existing one
// is used only when it is ours (checked on the opened file itself).  Null
// when the file cannot or may not be used; *why (when given) says which.
std::FILE* open_log_file(const char* path, LogOpen how, FileTrust* why = nullptr);
