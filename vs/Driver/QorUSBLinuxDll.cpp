/*
 * Finds the outside USB library, binds three of its functions by name and forwards calls to them.
 * path() chooses the file and proc() fills the function pointers, both as overrides of CDll. Each
 * forwarding call tests loaded() and its own pointer, so an unbound function gives -1 instead of a
 * call through null. A name set with set_file_name counts only for paths built afterwards.
 */
#include "vs/Driver/QorUSBLinuxDll.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "FixedPath.h"
#include "Log.h"

bool TryLoad(const char* path)
{
    if (path == nullptr)
        return false;
    // RTLD_LAZY leaves function symbols unresolved until they are used, so success shows that the
    // file opens, not that the wanted functions are in it.
    void* handle = dlopen(path, RTLD_LAZY);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

CQorUSBLinuxDll::CQorUSBLinuxDll()
    : m_file("QorUSBLinux.so"), m_create(nullptr), m_control(nullptr), m_descriptor(nullptr)
{}

void CQorUSBLinuxDll::set_file_name(const char* name)
{
    // The >= keeps one byte for the terminating zero.
    if (name == nullptr || std::strlen(name) >= sizeof m_file) {
        WriteErrorLog("USB library name refused L:%d F:%s", __LINE__, __FILE__);
        return;
    }
    std::snprintf(m_file, sizeof m_file, "%s", name);
}

namespace {
// snprintf into the wrapper's path buffer; null when the path does not fit.
char* fit(char* buf, const char* a, const char* b)
{
    // snprintf returns the length the whole text needs, without its zero. A result equal to
    // kDllPathSize therefore already means a cut path.
    int n = std::snprintf(buf, kDllPathSize, "%s%s", a, b);
    return (n < 0 || static_cast<std::size_t>(n) >= kDllPathSize) ? nullptr : buf;
}
} // namespace

// A directory that was set is final: the path in it is returned without a test, and the later
// places are not tried. The result is null when the chosen path does not fit into buf.
char* CQorUSBLinuxDll::path(char* buf)
{
    const char* location = GetCurrentLocation();
    if (location[0] != '\0') {
        char dir[kDllPathSize + 1];
        std::snprintf(dir, sizeof dir, "%s/", location);
        return fit(buf, dir, m_file);
    }
    // Taken only when it is ours, and then loaded through the very file
    // checked (LocalLibrary.h).
    char local[kDllPathSize + 2];
    std::snprintf(local, sizeof local, "./%s", m_file);
    if (take_local(local, buf))
        return buf;
    if (TryLoad(m_file))
        return fit(buf, "", m_file);
    // sizeof counts the literal's zero as well, so the prefix and the longest possible m_file fit
    // together.
    char etc[kDllPathSize + sizeof "/etc/qor/qordriver/"];
    std::snprintf(etc, sizeof etc, "/etc/qor/qordriver/%s", m_file);
    char fixed[kFixedPathMax];
    return fit(buf, fixed_path(etc, fixed, sizeof fixed), "");
}

int CQorUSBLinuxDll::proc()
{
    struct Binding {
        const char* name;
        void** slot;
    };
    const Binding bindings[] = {
        {"CreateQorUSB", reinterpret_cast<void**>(&m_create)},
        {"QorUsbControlMsg", reinterpret_cast<void**>(&m_control)},
        {"QorUsbGetDescriptor", reinterpret_cast<void**>(&m_descriptor)},
    };
    for (const Binding& b : bindings) {
        // Clears any older message, so that the text read after a failed lookup belongs to this
        // name. The first missing function ends the loop, and the pointers after it keep their
        // values.
        dlerror();
        *b.slot = GetProcAddress(b.name);
        if (*b.slot == nullptr) {
            const char* why = dlerror();
            WriteErrorLog("dlsym error %s\r\n", why != nullptr ? why : b.name);
            return -1;
        }
    }
    return 0;
}

int CQorUSBLinuxDll::CreateQorUSB(IQorUSBLinux** out) { return loaded() && m_create != nullptr ? m_create(out) : -1; }

int CQorUSBLinuxDll::QorUsbControlMsg(IQorUSBLinux* device, int request_type, int request, int value, int index,
                                      char* data, int size, int timeout)
{
    return loaded() && m_control != nullptr
               ? m_control(device, request_type, request, value, index, data, size, timeout)
               : -1;
}

int CQorUSBLinuxDll::QorUsbGetDescriptor(IQorUSBLinux* device, unsigned char type, unsigned char index, void* buffer,
                                         int size)
{
    return loaded() && m_descriptor != nullptr ? m_descriptor(device, type, index, buffer, size) : -1;
}
