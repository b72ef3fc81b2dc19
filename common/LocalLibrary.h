// Libraries in the working folder.  A program of the driver runs from
// whatever folder its caller stands in (/tmp, a shared scan folder, another
// user's home), and loading a file found there, or only trying whether it
// loads, runs its code with the program's rights.  So a library there
// counts only when it is ours by the rule of the switch files
// (TrustedFile.h: a regular file, not a link, no other hard link, owned by
// the running user or root, not writable by group or others) and its folder
// keeps others from putting another file in its place: not writable by
// group or others, unless sticky (as /tmp is).  The check comes before any
// dlopen of the file; a refused file is treated as absent.
#pragma once

#include "TrustedFile.h"

// The verdict on the library at path; its folder is the part of the path
// before the last '/' (the working folder when there is none).
FileTrust check_local_library(const char* path);

// True when the library at path may be opened.  False for a missing file
// and for a refused one; a refused one is named with the reason in one
// error line "library %s ignored: %s" (written only while logging is on).
// Never call it holding the logging module's lock.
bool local_library_usable(const char* path);
