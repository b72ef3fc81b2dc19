// Marks a function as part of a binary's public C interface.  Everything
// else is built with hidden visibility, and each binary's version script
// lists the exported names.
#pragma once

#define QOR_EXPORT extern "C" __attribute__((visibility("default")))

// Marks a function as part of a binary's public C++ interface (its mangled
// name goes into the version script).
#define QOR_EXPORT_CXX __attribute__((visibility("default")))
