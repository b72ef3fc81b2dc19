// CVSdll: loads one device library (a library with the CreateVS interface)
// and binds its CreateVS.  The feeder's library is searched for by the
// product name; a flatbed unit's library has a file name of its own.
#pragma once

#include <cstddef>

#include "Dll.h"
#include "IVS.h"

// Longest name or file name the loader keeps, without its NUL.
constexpr std::size_t kVsDllNameMax = 63;

class CVSdll : public CDll {
public:
    // A null text is taken as empty; texts longer than kVsDllNameMax are cut
    // (callers refuse such names before they get here).
    CVSdll(const char* name, const char* file);

    // -1 when CreateVS is not bound, else the library's answer.
    long CreateVS(IVS** out, tagPROBE_INFORMATION* info);
    const char* name() const { return m_name; }

protected:
    char* path(char* buf) override;
    int proc() override;

private:
    PFN_CreateVS m_CreateVS;
    char m_name[kVsDllNameMax + 1];
    char m_file[kVsDllNameMax + 1];
};
