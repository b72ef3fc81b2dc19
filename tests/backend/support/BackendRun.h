// A veltis_backend child process over the test driver library: a private
// root, the library installed under the model's directory, its script and
// record files handed over through the environment, and a bridge link of
// two pipes that the test driver library never uses.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/SaneClient.h"
#include "support/TempRoot.h"

namespace backendtest {

class BackendRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the backend with the link descriptors and args (model etc.).
    void Start(const std::string& script, const std::vector<std::string>& args = {"Tamor"},
               bool capture_stderr = false);
    // Installs the test driver library as the model's and its script.
    void Install(const std::string& script, const std::string& model);
    // Installs the script and starts the backend with exactly args after
    // the program name (no link descriptors added).
    void StartRaw(const std::vector<std::string>& args, bool capture_stderr = true);

    saneclient::Connection& Wire() { return proc_->connection(); }
    saneclient::Client& Sane() { return *client_; }
    std::vector<std::string> Record() const;
    std::string Log() const { return qortest::ReadFile(root_("/tmp/proprietary.log")); }
    // Opens the device, which must succeed.
    void OpenDevice();

    static std::string Program() { return std::string(QOR_BIN_DIR) + "/veltis_backend"; }

    qortest::TempRoot root_;
    int link_to_backend_[2] = {-1, -1};
    int link_from_backend_[2] = {-1, -1};
    std::unique_ptr<saneclient::Process> proc_;
    std::unique_ptr<saneclient::Client> client_;
};

// Expects the page data to be the test driver library's page number
// `served` (counted from 0 in that library) of `size` bytes.
void ExpectServedPage(const saneclient::Page& page, long served, std::size_t size);

} // namespace backendtest
