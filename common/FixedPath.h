// Fixed absolute paths (marker files, /tmp logs, library search places) go
// through fixed_path().  In a shipped build it returns the path unchanged.
// Builds configured with the test seam prefix it with $VELTIS_TEST_ROOT so
// that tests and the processes they start work under a private root.
#pragma once

#include <cstddef>

// Longest fixed path the module accepts (the length limits of the callers
// apply to the unprefixed path).
constexpr std::size_t kFixedPathMax = 4096;

// Writes the effective path into out (size n) and returns out.  A path that
// does not fit is cut; callers pass buffers of kFixedPathMax.
const char* fixed_path(const char* path, char* out, std::size_t n);

// The prefix in force ("" when none).
const char* fixed_path_root();
