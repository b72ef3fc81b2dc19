/*
 * Puts the root in force before absolute paths, writing into the caller's buffer.
 */
#include "FixedPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* fixed_path_root()
{
#ifdef QOR_TEST_SEAM
    const char* root = std::getenv("VELTIS_TEST_ROOT");
    if (root != nullptr)
        return root;
#endif
    return "";
}

const char* fixed_path(const char* path, char* out, std::size_t n)
{
    if (out == nullptr || n == 0)
        return "";
    if (path == nullptr)
        path = "";
    // With root /t, /tmp/a becomes /t/tmp/a, while ./a stays relative.
    const char* root = (path[0] == '/') ? fixed_path_root() : "";
    std::snprintf(out, n, "%s%s", root, path);
    return out;
}
