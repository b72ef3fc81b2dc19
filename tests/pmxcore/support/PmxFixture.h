// Fixture of the driver API library's tests: a private root with a working
// directory, copies of the test device library placed where the library
// search looks, every device call recorded in order, and the library's log.
//
// Each test needs a process of its own, as CTest runs them: the dynamic
// loader keeps every library the driver API library loaded (it never
// unloads them) and hands it out again for the same relative name.
#pragma once

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IVS.h"
#include "PmxDefs.h"
#include "module/TestVsControl.h"
#include "support/TempRoot.h"

// Entry points of the library under test (linked in).
extern "C" {
const char* Version();
int PmxInit(tagINIT_INFORMATION* info);
int PmxUninit();
int PmxProbeEx(tagPROBE_INFORMATION* info);
int PmxTerminate();
int PmxParGetA(unsigned int id, void* out);
int PmxParSetA(unsigned int id, long value);
int PmxParGetChoiceCount(unsigned int id, unsigned long* count);
int PmxParGetChoiceA(unsigned int id, long index, void* out);
int PmxStartScanA(const char* arg1, void* arg2, void* arg3);
int PmxStartPrescanA(const char* arg1, void* arg2, void* arg3);
int PmxReadPage(tagQORIMAGEINFO* record);
int PmxReleaseImage(tagQORIMAGEINFO* record);
int PmxFlashScannedImage();
int PmxStopScan();
int PmxAbortScan();
void PmxEnableLog(int on);
int LogMode(int on);
}

struct RecordedCall {
    std::string device; // the tag given when the copy was placed
    int op;
    long id;
    long value;
    long window;
    std::string text;
};

class PmxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Places a copy of the test device library at path (relative paths are
    // taken in the working directory), opens it and records its calls under
    // tag.  Returns its control block.
    TestVsControl* place(const std::filesystem::path& path, const std::string& tag);
    // Opens a library already present (for example through the loader's
    // search path) and records its calls under tag.
    TestVsControl* attach(const std::string& file, const std::string& tag);

    // PmxInit, then PmxProbeEx with the model and pSti; the probe's result.
    int init_and_probe(const char* model, IQorSti* sti = nullptr);
    // The usual device: ./X100VS.so as "feeder", probed as "X-100".
    TestVsControl* probe_feeder();
    // probe_feeder, a scan start and one page read into m_page, which is
    // then held.
    TestVsControl* probe_and_hold_page();

    // The calls recorded so far; optionally only of one kind.
    std::vector<RecordedCall> calls(int op = -1) const;
    void clear_calls() { m_calls.clear(); }

    // Texts of the library's log lines (time and thread title cut off);
    // clear_log starts a new log.
    std::vector<std::string> log() const;
    bool logged(const std::string& text) const;
    void clear_log();

    long get_long(unsigned int id);
    std::string get_text(unsigned int id);

    tagQORPAGEINFO m_page{};
    qortest::TempRoot m_root;
    std::filesystem::path m_work;

private:
    struct Hooked {
        PmxTest* test;
        std::string tag;
        TestVsControl* control;
    };
    static void hook(void* context, const TestVsEvent* event);
    TestVsControl* open(const std::string& file, const std::string& tag);

    std::filesystem::path m_old_cwd;
    std::list<Hooked> m_hooked;
    std::vector<RecordedCall> m_calls;
};

// A host device-interface pointer that the device library only passes on.
IQorSti* fake_sti();
