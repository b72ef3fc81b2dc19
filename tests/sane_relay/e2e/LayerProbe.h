// Whether the device library has the layers a scan needs; each answer is ""
// when the layer is built, else what is missing.  Needs VS_LIB (the shipped
// library) and VS_CORE_LIB (its internal archive) defined by the build.
#pragma once

#include <string>

namespace e2e {

// The device library creates its virtual scanner (a device opens).
std::string MissingVirtualScanner();
// ... and has its scan engine (batch job, image stage and end stage), so
// pages come out.
std::string MissingScanEngine();

// Whether a program is found in $PATH.
bool InPath(const std::string& program);

} // namespace e2e
