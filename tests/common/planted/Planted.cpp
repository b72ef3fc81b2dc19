// A library another local user leaves under the name of one of the
// driver's libraries.  Its code runs as soon as the library is opened, even
// only to see whether it loads: it then leaves a line in the file
// "planted-code-ran" of the test's private root.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

__attribute__((constructor)) void planted_code_runs()
{
    const char* root = std::getenv("VELTIS_TEST_ROOT");
    if (root == nullptr)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/planted-code-ran", root);
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "pid %d uid %d\n", static_cast<int>(getpid()), static_cast<int>(geteuid()));
        std::fclose(f);
    }
}

} // namespace
