#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ArgInfo.h"
#include "Log.h"
#include "ModelName.h"

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "Usage:%s -r <rfd for com> -w <wfd for com> <model>\n", program != nullptr ? program : "");
    return 2;
}

// A descriptor value: a whole decimal number in int range, nothing else
// (a stray text must not turn into descriptor 0, the SANE channel).
bool parse_descriptor(const char* text, int* out)
{
    if (text == nullptr || *text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// The bridge program is started from the backend's own folder by name: a
// name that leads out of the folder is a bad command line.
bool program_name_stays_home(const char* name)
{
    return std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// A model name names the library folders: anything but a plain name is
// refused with one line on standard error and the usage exit code.  The
// name is shown cut and with its unprintable bytes replaced.
int refuse_model(const char* what, const char* name)
{
    constexpr std::size_t kShown = 64;
    char shown[kShown + 4] = "";
    std::size_t n = 0;
    for (; name[n] != '\0' && n < kShown; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        shown[n] = (c >= 0x20 && c < 0x7f && c != '"') ? static_cast<char>(c) : '?';
    }
    std::snprintf(shown + n, sizeof shown - n, "%s", name[n] != '\0' ? "..." : "");
    TellUser("%s \"%s\" refused: a model name is 1 to %zu letters, digits, '-', '_' or '.', not starting with '.'",
             what, shown, kModelNameMax);
    return 2;
}

} // namespace

int parse_command_line(int argc, char** argv, tagARGINFO* info)
{
    std::memset(info, 0, sizeof *info);
    info->com[tagARGINFO::WRITE] = -1;
    info->com[tagARGINFO::READ] = -1;
    info->exe_name = argc > 0 ? argv[0] : nullptr;
    const char* program = info->exe_name;

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (arg[0] == '-') {
            if (i + 1 >= argc)
                return usage(program);
            char* value = argv[++i];
            switch (arg[1]) {
            case 'r':
                if (!parse_descriptor(value, &info->com[tagARGINFO::READ]))
                    return usage(program);
                break;
            case 'w':
                if (!parse_descriptor(value, &info->com[tagARGINFO::WRITE]))
                    return usage(program);
                break;
            case 'b':
                if (!program_name_stays_home(value))
                    return usage(program);
                info->tabex.backendName = value;
                ++info->tabex.flatbed;
                break;
            case 'm':
                if (!is_model_name(value, kModelNameMax))
                    return refuse_model("model name (-m)", value);
                info->tabex.modelName = value;
                ++info->tabex.flatbed;
                break;
            case 'd':
                info->tabex.devicePortName = value;
                ++info->tabex.flatbed;
                break;
            default: return usage(program);
            }
        } else {
            if (info->modelName != nullptr)
                return usage(program);
            if (!is_model_name(arg, kModelNameMax))
                return refuse_model("model name", arg);
            info->modelName = arg;
        }
    }

    bool plain = info->tabex.flatbed == 0;
    bool flatbed_unit = info->tabex.flatbed > 2;
    if (info->modelName == nullptr || info->com[tagARGINFO::READ] < 0 || info->com[tagARGINFO::WRITE] < 0 ||
        !(plain || flatbed_unit))
        return usage(program);
    return 0;
}

void set_user_name(tagARGINFO* info, const char* name)
{
    if (name == nullptr)
        return;
    std::snprintf(info->user_name, sizeof info->user_name, "%s", name);
}
