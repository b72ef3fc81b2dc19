/*
 * Looks for programs in $PATH and for symbols in nm's listings, and returns the first gap found as
 * text. The scan engine probe runs the virtual scanner probe first, which needs nm. Nothing is
 * cached, so each call looks afresh.
 */
#include "StackProbe.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace e2e {

namespace {

// The lines `nm` prints for a file (empty when it cannot run).
std::string Symbols(const std::string& options, const std::string& file)
{
    std::string out;
    // nm's messages are dropped and its exit status is ignored, so an unreadable library simply
    // looks like a missing symbol.
    std::string cmd = "nm " + options + " '" + file + "' 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

bool InPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // A null pointer must not reach the string, so an unset PATH becomes an empty list.
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string MissingVirtualScanner()
{
    if (!InPath("nm"))
        return "nm (binutils) is not installed";
    // The space and newline pin the whole name: "T CreateVS" matches, "CreateVS2" does not.
    if (Symbols("-D --defined-only", VS_LIB).find(" CreateVS\n") == std::string::npos)
        return "the device library does not export CreateVS yet (virtual scanner not built)";
    return "";
}

std::string MissingScanEngine()
{
    std::string missing = MissingVirtualScanner();
    if (!missing.empty())
        return missing;
    // Names must be demangled (-C) for the "Class::" search; one defined member is enough.
    const std::string internals = Symbols("-C --defined-only", VS_CORE_LIB);
    for (const char* cls : {"CBatchScan::", "CIPSequence::", "CEndSequence::"})
        if (internals.find(cls) == std::string::npos)
            return std::string("the scan engine is not built yet (no ") + cls +
                   " in the device library)";
    return "";
}

std::string MissingPrograms()
{
    if (!InPath("scanimage"))
        return "scanimage is not installed (Debian package sane-utils)";
    for (const char* bin : {RELAY_BIN, EMULATOR_BIN, BACKEND_BIN})
        if (access(bin, X_OK) != 0)
            return std::string(bin) + " is not built";
    return "";
}

} // namespace e2e
