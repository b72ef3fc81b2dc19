// A device object opened in the test process over the test driver library,
// with typed access to its options by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Log.h"
#include "backend/ArgInfo.h"
#include "backend/SaneWrapper.h"
#include "support/TempRoot.h"
#include "support/TestPmx.h"

namespace backendtest {

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the test library with script and makes the device object.
    // A library stays mapped once the backend loaded it, so every call after
    // the first installs a fresh copy under a model name of its own.
    void Make(const std::string& script = "");
    // Make, then open; the open must succeed.
    void Open(const std::string& script = "");

    int Index(const std::string& name);
    SANE_Status SetWord(const std::string& name, SANE_Word value);
    SANE_Word GetWord(const std::string& name);
    SANE_Status SetText(const std::string& name, const std::string& text);
    std::string GetText(const std::string& name);
    std::string Log() { return qortest::ReadFile(root_("/tmp/proprietary.log")); }

    qortest::TempRoot root_;
    std::unique_ptr<TestPmx> pmx_;
    tagARGINFO ainfo_{};
    char model_[16] = "Tamor";
    int makes_ = 0;
    std::unique_ptr<CQorSaneWrapper> dev_;
};

} // namespace backendtest
