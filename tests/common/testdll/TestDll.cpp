// A small library for the CDll tests.
#include "Export.h"

QOR_EXPORT int TestDllAnswer() { return 42; }
