/*
 * Copies a built driver module into the model's directory under the test's root, loads that copy
 * and binds its control entries. Later calls go through these pointers, so they reach the same
 * state as anyone else in the process who loads that path. The constructor applies the script
 * last, once every entry is bound.
 */
#include "support/TestPmx.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>

namespace backendtest {

std::string TestPmx::BuiltModule(Variant variant)
{
    return std::string(QOR_TESTLIB_DIR) + (variant == Variant::Full ? "/backend_full" : "/backend_nochoice") +
           "/PmxCore.so";
}

TestPmx::TestPmx(const qortest::TempRoot& root, const std::string& model_dir, const std::string& script,
                 Variant variant)
    : handle_(nullptr)
{
    std::filesystem::path dir = root("/opt/Orvane/lib/veltis/" + model_dir);
    std::filesystem::create_directories(dir);
    path_ = (dir / "PmxCore.so").string();
    std::filesystem::copy_file(BuiltModule(variant), path_, std::filesystem::copy_options::overwrite_existing);
    // RTLD_NOW makes an unresolved function fail here, not in mid-test.
    handle_ = dlopen(path_.c_str(), RTLD_NOW);
    if (handle_ == nullptr)
        std::abort();
    reset_ = reinterpret_cast<void (*)(const char*)>(dlsym(handle_, "TestPmx_Reset"));
    record_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "TestPmx_Record"));
    value_ = reinterpret_cast<long (*)(unsigned int)>(dlsym(handle_, "TestPmx_Value"));
    held_ = reinterpret_cast<long (*)()>(dlsym(handle_, "TestPmx_HeldPages"));
    if (!reset_ || !record_ || !value_ || !held_)
        std::abort();
    Reset(script);
}

TestPmx::~TestPmx()
{
    // The backend never unloads the library; this only drops the test's own
    // reference.
    dlclose(handle_);
}

// Also clears the record, parameter values and call counts, so a failure set for call 2 counts
// from the reset.
void TestPmx::Reset(const std::string& script) { reset_(script.c_str()); }

std::vector<std::string> TestPmx::Record() const
{
    std::vector<std::string> lines;
    // The stream copies the text at once; the library's pointer may dangle after its next recorded
    // call.
    std::istringstream in(record_());
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> TestPmx::Calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    // Plain prefix match: "PmxParSetA 2" also finds "PmxParSetA 25 1".
    for (const std::string& line : Record())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

long TestPmx::Value(unsigned int id) const { return value_(id); }
long TestPmx::HeldPages() const { return held_(); }

} // namespace backendtest
