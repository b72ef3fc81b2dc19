// CDll: loads one run-time library by the path its subclass supplies and
// lets the subclass bind the symbols it needs.  In the device library the
// destructor unloads; the driver API library and the backend leave the
// library mapped so that a later load of the same file reuses it (one from
// the working folder until another file is loaded in its place there,
// LocalLibrary.h).
#pragma once

#include <array>
#include <cstddef>

#include "Export.h"
#include "LocalLibrary.h"

constexpr std::size_t kDllPathSize = 256; // path and location buffers, with NUL

class CDll {
public:
    CDll();
    virtual ~CDll();
    CDll(const CDll&) = delete;
    CDll& operator=(const CDll&) = delete;

    // 0 when loaded and bound; -1 when the library does not open or its path
    // does not fit; otherwise the subclass's proc() code.  A failed load
    // names on standard error (TellUser), logging on or not, first each copy
    // in the working folder that path() passed over, with the reason, then
    // the file tried in its place that did not open.  Without a copy passed
    // over, only the backend names a file that did not open.
    int load();
    int unload();
    void* GetProcAddress(const char* name);
    bool loaded() const { return m_handle != nullptr; }

protected:
    // Writes the path to load into buf (kDllPathSize bytes) and returns buf,
    // or returns null when there is none (it does not fit, or a name it is
    // built from is refused).
    virtual char* path(char* buf) = 0;
    // Binds the subclass's symbols; 0 or a failure code.
    virtual int proc() = 0;

    // For path(): the library file in the working folder ("./name", see
    // LocalLibrary.h).  When it is ours, the file is kept open, its name is
    // written into buf and true returned: path() then returns buf, and
    // load() loads the very file kept.  False when it is missing or
    // refused (named in the log, and kept for a failed load to tell); the
    // search goes on.
    bool take_local(const char* file, char* buf);
    // The same for a place where the file counts only when it loads: it is
    // loaded here and now, through the file kept; false also when it does
    // not load.
    bool try_local(const char* file, char* buf);

    void* m_handle;

private:
    // A file in the working folder that take_local() refused.
    struct PassedOver {
        char file[kDllPathSize];
        const char* why; // lives as long as the program
    };
    // Room for every copy one search looks at in the working folder (the
    // device library's looks at two: the model's and the standard one).
    static constexpr std::size_t kPassedOverMax = 4;

    // The lines of a failed load (load()).
    void tell_passed_over() const;
    void tell_failed_open(const char* file, const char* why) const;

    bool m_bound;
    bool m_from_checked;      // m_handle came from CheckedLibrary::load
    CheckedLibrary m_checked; // the file take_local kept for load()
    // What the last path() passed over.
    std::array<PassedOver, kPassedOverMax> m_passed_over;
    std::size_t m_passed_over_count;
};

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
QOR_EXPORT void SetLocation(const char* dir);
#endif
const char* GetCurrentLocation();

#ifdef QOR_TEST_SEAM
void SetLocationForTest(const char* dir);
#endif
