#include "Dll.h"

#include <cstring>
#include <utility>
#include <dlfcn.h>

#include "Log.h"

namespace {
char g_Location[kDllPathSize] = "";

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX) || defined(QOR_TEST_SEAM)
void store_location(const char* dir)
{
    if (dir == nullptr)
        dir = "";
    std::size_t len = std::strlen(dir);
    if (len >= kDllPathSize) {
        WriteErrorLog("SetLocation refused: %zu characters L:%d F:%s", len, __LINE__, __FILE__);
        return;
    }
    std::memcpy(g_Location, dir, len + 1);
}
#endif
} // namespace

CDll::CDll() : m_handle(nullptr), m_bound(false), m_from_checked(false), m_passed_over(), m_passed_over_count(0) {}

CDll::~CDll()
{
#if defined(QOR_FOR_VS)
    unload();
#else
    // The library stays loaded; one taken from the working folder goes
    // once a new file there is loaded in its place.
    if (m_from_checked)
        CheckedLibrary::set_aside(m_handle);
#endif
}

int CDll::load()
{
    if (m_handle != nullptr && m_bound)
        return 0;
    if (m_handle == nullptr) {
        char buf[kDllPathSize] = "";
        m_checked = CheckedLibrary();
        m_passed_over_count = 0;
        const char* file = path(buf);
        // A candidate that had to load to be chosen is loaded already.
        if (m_handle == nullptr && file != nullptr) {
            m_from_checked = m_checked.valid();
            m_handle = m_from_checked ? m_checked.load(RTLD_LAZY) : dlopen(file, RTLD_LAZY);
        }
        m_checked = CheckedLibrary();
        if (file == nullptr) {
            WriteErrorLog("no library path to load L:%d F:%s", __LINE__, __FILE__);
            tell_passed_over();
            return -1;
        }
        if (m_handle == nullptr) {
            const char* why = dlerror();
            tell_failed_open(file, why != nullptr ? why : "not loadable");
            return -1;
        }
    }
    // A library whose symbols did not bind stays open; the next load binds again.
    int r = proc();
    m_bound = (r == 0);
    if (r != 0)
        tell_passed_over();
    return r;
}

void CDll::tell_passed_over() const
{
    // Without logging nothing else says that the user's own copy was not
    // the one tried; a load that works says nothing.
    for (std::size_t i = 0; i < m_passed_over_count; ++i)
        TellUser("library %s in the working folder passed over: %s", m_passed_over[i].file, m_passed_over[i].why);
}

void CDll::tell_failed_open(const char* file, const char* why) const
{
#if defined(QOR_FOR_PMX)
    WriteErrorLog("dlopen(%s) error %s\r\n", file, why);
#elif defined(QOR_FOR_BACKEND)
    WriteErrorLog("dlopen(%s) error %s", file, why);
#endif
    // The copy passed over is what the user looks for, so it comes first;
    // the file that failed is then named as what was tried instead.
    tell_passed_over();
    if (m_passed_over_count > 0)
        TellUser("in its place, cannot load %s: %s", file, why);
#if defined(QOR_FOR_BACKEND)
    else
        TellUser("cannot load %s: %s", file, why);
#endif
}

bool CDll::take_local(const char* file, char* buf)
{
    const std::size_t len = std::strlen(file);
    if (len >= kDllPathSize)
        return false;
    const char* why = nullptr;
    CheckedLibrary library = take_local_library(file, &why);
    if (why != nullptr && m_passed_over_count < kPassedOverMax) {
        PassedOver& copy = m_passed_over[m_passed_over_count++];
        std::memcpy(copy.file, file, len + 1);
        copy.why = why;
    }
    if (!library.valid())
        return false;
    m_checked = std::move(library);
    std::memcpy(buf, file, len + 1);
    return true;
}

bool CDll::try_local(const char* file, char* buf)
{
    if (!take_local(file, buf))
        return false;
    m_handle = m_checked.load(RTLD_LAZY);
    m_from_checked = true;
    m_checked = CheckedLibrary();
    if (m_handle == nullptr) {
        dlerror();
        return false;
    }
    return true;
}

int CDll::unload()
{
    if (m_handle == nullptr)
        return 0;
    int r = m_from_checked ? CheckedLibrary::unload(m_handle) : dlclose(m_handle);
    m_handle = nullptr;
    m_bound = false;
    m_from_checked = false;
    return r;
}

void* CDll::GetProcAddress(const char* name)
{
    if (m_handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(m_handle, name);
}

#if defined(QOR_FOR_VS) || defined(QOR_FOR_PMX)
QOR_EXPORT void SetLocation(const char* dir) { store_location(dir); }
#endif

const char* GetCurrentLocation() { return g_Location; }

#ifdef QOR_TEST_SEAM
void SetLocationForTest(const char* dir) { store_location(dir); }
#endif
