// A flatbed-unit veltis_backend as a child process of the test.  In a
// private root:
//   <root>/bin/veltis_backendQuenta          the parent, a link to the built
//                                            backend: its own model "Quenta"
//                                            comes from its program name
//   /opt/Orvane/lib/veltis/veltis_backend    the child backend (-b), a link
//                                            to the same program
//   /opt/Orvane/lib/veltis/veltis_com_usb.1.1.0
//                                            the bridge program: the scanner
//                                            emulator's standard-input face
//   /opt/Orvane/lib/veltis/Quenta/PmxCore.so the parent's driver library and
//   /opt/Orvane/lib/veltis/Tamor/PmxCore.so  the child's (-m Tamor): copies of
//                                            the test driver library, each
//                                            with its script and record
//                                            beside it
// The parent's own bridge link is BackendRun's two pipes, which the test
// driver library never uses; its working directory is the root, which holds no PmxCore.so,
// QuentaVS.so or RilboVS.so.  Logging is on: the parent writes
// /tmp/proprietaryQuenta.log, the child /tmp/proprietary.log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/BackendRun.h"

namespace backendtest {

struct ProcessInfo {
    pid_t pid;
    std::string program; // argv[0]
};

class FlatbedRun : public BackendRun {
protected:
    static constexpr const char* kPort = "usb:001:005";

    void SetUp() override;

    // The scripts of the parent's (flatbed) and the child's (feeder) test
    // driver libraries.
    void Install(const std::string& parent_script, const std::string& child_script);
    // Starts the parent with its link descriptors, `tabex` and the model.
    void Start(const std::vector<std::string>& tabex = {"-b", "veltis_backend", "-m", "Tamor", "-d", kPort});
    // Install, Start, then init and open, which must succeed.
    void Begin(const std::string& parent_script = "", const std::string& child_script = "");
    // The exit procedure; the parent must end with 0.
    void Exit();

    pid_t Pid() const { return proc_->pid(); }

    std::vector<std::string> ParentRecord() const;
    std::vector<std::string> ChildRecord() const;
    std::string ParentLog() const { return qortest::ReadFile(root_("/tmp/proprietaryQuenta.log")); }
    std::string ChildLog() const { return Log(); }

    std::vector<ProcessInfo> Children() const;
    pid_t ChildBackend() const;
    pid_t Bridge() const;
};

// Links the child backend and the bridge program under the fixed folder.
void LinkChildPrograms(const qortest::TempRoot& root);
// A copy of the test driver library for `model`, with its script beside it.
void InstallLibrary(const qortest::TempRoot& root, const std::string& model, const std::string& script);

// The processes whose parent is `parent`.
std::vector<ProcessInfo> ChildrenOf(pid_t parent);
// The first of them running `program`, or -1.
pid_t ChildRunning(pid_t parent, const std::string& program);
// Whether a process of that id still exists (a zombie counts).
bool ProcessExists(pid_t pid);

} // namespace backendtest
