/*
 * Finds the driver API library for a scanner model and binds its entries by name. path chooses the
 * file, a local copy first and otherwise one in a folder derived from the model name; proc fills
 * the function pointers one after another. A refused name or path comes back as null and a missing
 * entry as -1, each logged and told to the user.
 */
#include "PmxCoreDll.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "FixedPath.h"
#include "Log.h"
#include "ModelName.h"

CPmxCoreDll::CPmxCoreDll(const char* model) : m_model(model)
{
    WriteLog("CPmxCoreDll::CPmxCoreDll(%s)", model != nullptr ? model : "(null)");
}

char* CPmxCoreDll::path(char* buf)
{
    static const char kLocal[] = "./PmxCore.so";
    // Taken only when it is ours, and then loaded through the very file
    // checked (LocalLibrary.h).
    if (take_local(kLocal, buf))
        return buf;

    const char* model = m_model != nullptr ? m_model : "";
    // Short names are checked for their characters and long ones for their length, so each refusal
    // gets its own message; what passes is a plain name of at most 23 characters.
    std::size_t len = std::strlen(model);
    // The command line lets only plain names through; the folder is built
    // from nothing else.
    if (len < kPmxModelDirSize && !is_model_name(model, kPmxModelDirSize - 1)) {
        WriteErrorLog("model name %s refused L:%d F:%s", model, __LINE__, __FILE__);
        TellUser("model name %s refused", model);
        return nullptr;
    }
    if (len >= kPmxModelDirSize) {
        WriteErrorLog("model name %s is too long (%zu characters) L:%d F:%s", model, len, __LINE__, __FILE__);
        TellUser("model name %s is too long (%zu characters, at most %zu)", model, len, kPmxModelDirSize - 1);
        return nullptr;
    }
    char dir[kPmxModelDirSize];
    std::memcpy(dir, model, len + 1);
    // Only the first hyphen goes: "AB-12-C" becomes "AB12-C". The ranges overlap, hence memmove,
    // and the added 1 moves the NUL too.
    if (char* hyphen = std::strchr(dir, '-'))
        std::memmove(hyphen, hyphen + 1, std::strlen(hyphen + 1) + 1);

    char fixed[kFixedPathMax];
    std::snprintf(fixed, sizeof fixed, "/opt/Orvane/lib/veltis/%s/PmxCore.so", dir);
    char effective[kFixedPathMax];
    fixed_path(fixed, effective, sizeof effective);
    // The length must stay below kDllPathSize to leave room for the NUL; buf has to be at least
    // that large.
    if (std::strlen(effective) >= kDllPathSize) {
        WriteErrorLog("library path %s does not fit L:%d F:%s", effective, __LINE__, __FILE__);
        TellUser("library path %s is too long", effective);
        return nullptr;
    }
    std::memcpy(buf, effective, std::strlen(effective) + 1);
    return buf;
}

namespace {

// Looks one entry up; at a miss logs the source line of the lookup and the
// loader's reason.
template <typename Fn> bool bind(CDll& dll, Fn& out, const char* name, int line)
{
    out = reinterpret_cast<Fn>(dll.GetProcAddress(name));
    if (out != nullptr)
        return true;
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    WriteErrorLog("dlsym(line:%d) error %s\r\n", line, why != nullptr ? why : name);
    TellUser("cannot use the device library: %s", why != nullptr ? why : name);
    return false;
}

} // namespace

int CPmxCoreDll::proc()
{
// One name gives both the pointer and the symbol to look up, and __LINE__ is that of the use. The
// first miss returns from proc and leaves the later pointers unbound.
#define QOR_BIND(name)                                                                                                 \
    if (!bind(*this, name, #name, __LINE__))                                                                           \
    return -1
    QOR_BIND(PmxInit);
    QOR_BIND(PmxUninit);
    QOR_BIND(PmxProbeEx);
    QOR_BIND(PmxTerminate);
    QOR_BIND(PmxParGetA);
    QOR_BIND(PmxParSetA);
    QOR_BIND(PmxStartScanA);
    QOR_BIND(PmxReadPage);
    QOR_BIND(PmxReleaseImage);
    QOR_BIND(PmxFlashScannedImage);
    QOR_BIND(PmxStopScan);
    QOR_BIND(PmxAbortScan);
    QOR_BIND(PmxParGetChoiceCount);
    QOR_BIND(PmxParGetChoiceA);
#undef QOR_BIND
    return 0;
}
