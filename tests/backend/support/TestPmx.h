// The test driver library installed where the backend looks for PmxCore.so
// (the model's directory under /opt/Orvane/lib/veltis in a private root),
// with its control entries bound for the test.  Each installation is a
// fresh copy, so every test starts from a new library instance.
#pragma once

#include <string>
#include <vector>

#include "support/TempRoot.h"

namespace backendtest {

class TestPmx {
public:
    enum class Variant {
        Full,
        WithoutChoice
    };

    // model_dir: the directory name the backend derives from the model.
    TestPmx(const qortest::TempRoot& root, const std::string& model_dir, const std::string& script = "",
            Variant variant = Variant::Full);
    ~TestPmx();
    TestPmx(const TestPmx&) = delete;
    TestPmx& operator=(const TestPmx&) = delete;

    void Reset(const std::string& script);
    std::vector<std::string> Record() const;
    // Record lines that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const;
    long Count(const std::string& prefix) const { return static_cast<long>(Calls(prefix).size()); }
    long Value(unsigned int id) const;
    long HeldPages() const;
    const std::string& path() const { return path_; }

    // The built module, for copies of its own.
    static std::string BuiltModule(Variant variant = Variant::Full);

private:
    std::string path_;
    void* handle_;
    void (*reset_)(const char*);
    const char* (*record_)();
    long (*value_)(unsigned int);
    long (*held_)();
};

} // namespace backendtest
