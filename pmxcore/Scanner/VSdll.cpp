#include "pmxcore/Scanner/VSdll.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "FixedPath.h"
#include "Log.h"
#include "ModelName.h"

namespace {

void copy_name(char* out, const char* text)
{
    std::snprintf(out, kVsDllNameMax + 1, "%s", text != nullptr ? text : "");
}

// True when the library at path can be loaded; it is closed again at once.
bool TryLoad(const char* path)
{
    void* handle = dlopen(path, RTLD_LAZY);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Writes the text into buf (kDllPathSize bytes); false when it does not fit.
bool put(char* buf, const char* text)
{
    int n = std::snprintf(buf, kDllPathSize, "%s", text);
    return n >= 0 && static_cast<std::size_t>(n) < kDllPathSize;
}

bool compose(char* buf, const char* a, const char* b, const char* c)
{
    int n = std::snprintf(buf, kDllPathSize, "%s%s%s", a, b, c);
    return n >= 0 && static_cast<std::size_t>(n) < kDllPathSize;
}

} // namespace

CVSdll::CVSdll(const char* name, const char* file) : m_CreateVS(nullptr)
{
    copy_name(m_name, name);
    copy_name(m_file, file);
}

long CVSdll::CreateVS(IVS** out, tagPROBE_INFORMATION* info)
{
    if (m_CreateVS == nullptr)
        return -1;
    return m_CreateVS(out, info);
}

char* CVSdll::path(char* buf)
{
    // The model part of the file name: the name without its first hyphen.
    // It comes from the caller of the probe: only a plain name may become
    // part of a library's file name, never a way out of the folders
    // searched.
    char model[kVsDllNameMax + 1];
    copy_name(model, m_name);
    if (model[0] != '\0' && !is_model_name(model, kVsDllNameMax)) {
        WriteErrorLog("model name %s refused L:%d F:%s", model, __LINE__, "Driver");
        return nullptr;
    }
    if (char* hyphen = std::strchr(model, '-'))
        std::memmove(hyphen, hyphen + 1, std::strlen(hyphen + 1) + 1);

    const char* location = GetCurrentLocation();
    if (location[0] != '\0') {
        if (!compose(buf, location, "/", model))
            return nullptr;
        std::size_t len = std::strlen(buf);
        static const char kSuffix[] = "VS.so";
        if (len + sizeof kSuffix <= kDllPathSize) {
            std::memcpy(buf + len, kSuffix, sizeof kSuffix);
            if (TryLoad(buf))
                return buf;
        }
        buf[len] = '\0';
        return buf;
    }

    // A file in the working folder is taken only when it is ours, and then
    // loaded through the very file checked (LocalLibrary.h).
    char local[kDllPathSize];
    if (m_file[0] != '\0') {
        if (compose(local, "./", m_file, "") && take_local(local, buf))
            return buf;
        return put(buf, m_file) ? buf : nullptr;
    }

    if (compose(local, "./", model, "VS.so") && try_local(local, buf))
        return buf;
    if (compose(buf, model, "VS.so", "") && TryLoad(buf))
        return buf;
    if (take_local("./QorVSLinux.so", buf))
        return buf;
    char fixed[kFixedPathMax];
    if (put(buf, fixed_path("/usr/local/lib/QorVSLinux.so", fixed, sizeof fixed)) && FileExists(buf))
        return buf;
    char opt[kFixedPathMax];
    std::snprintf(opt, sizeof opt, "/opt/Orvane/lib/veltis/%s/QorVSLinux.so", model);
    return put(buf, fixed_path(opt, fixed, sizeof fixed)) ? buf : nullptr;
}

int CVSdll::proc()
{
    m_CreateVS = reinterpret_cast<PFN_CreateVS>(GetProcAddress("CreateVS"));
    if (m_CreateVS == nullptr) {
        const char* why = dlerror();
        WriteErrorLog("dlsym error %s\r\n", why != nullptr ? why : "");
        return -1;
    }
    const char* location = GetCurrentLocation();
    if (location[0] != '\0') {
        auto set_location = reinterpret_cast<PFN_SetLocation>(GetProcAddress("SetLocation"));
        if (set_location != nullptr)
            set_location(location);
    }
    return 0;
}
