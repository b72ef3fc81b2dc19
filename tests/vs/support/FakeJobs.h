// Test doubles of the scan jobs for the driver core's tests: each job
// records what the driver asks of it in a journal shared by the test, and
// answers from a script.  Installed through the driver's factory seam.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "vs/Command/Command.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Scan/IBatchInformation.h"
#include "vs/Scan/IPage.h"
#include "vs/Scan/IScan.h"

namespace qortest {

// A page over a caller's bytes.
class FakePage : public IPage {
public:
    // The page owns its bytes. A job passes a copy of the scripted ones, so the script stays whole
    // for the next job.
    explicit FakePage(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    unsigned char* img() override { return bytes_.data(); }
    // The bytes form a single 8-bit line, so width, sync and size agree: 12 bytes make a page of
    // 12 x 1.
    long width() override { return static_cast<long>(bytes_.size()); }
    long height() override { return 1; }
    long sync() override { return static_cast<long>(bytes_.size()); }
    long size() override { return static_cast<long>(bytes_.size()); }
    long bps() override { return 8; }
    long spp() override { return 1; }
    long dpi() override { return 300; }
    long cmp() override { return 0; }
    long quality() override { return 75; }

private:
    std::vector<unsigned char> bytes_;
};

// Jobs read most answers at the moment of the call, so a test can change them between two calls.
// One journal for all jobs keeps the order of operations across them.
struct JobScript {
    std::vector<std::string> journal; // "<job> <operation>" lines
    int start_result = 0;
    bool scanning = true;
    bool abortable = true;
    bool paper = true;
    int paper_result = 0;
    long status = 0; // last-page status of the batch information
    long buffered = 0, error = 0, complete = 0;
    std::vector<std::vector<unsigned char>> pages; // handed out in order
    bool check_driver_alive = true;                // the destructor reads the settings copy
};

// The script must outlive every fake job, because even their destructors write to the journal.
inline JobScript* g_jobs = nullptr;

class FakeBatchInfo : public IBatchInformation {
public:
    FakeBatchInfo(std::string name, long status) : name_(std::move(name)), status_(status) {}
    long paper_count() override { return 0; }
    long skipped_paper_count() override { return 0; }
    int image_information(CCommand& cmd) override
    {
        g_jobs->journal.push_back(name_ + " info");
        // Byte 8 is written only if the buffer holds at least 9 bytes; a shorter or absent buffer
        // is left alone and the call still succeeds.
        if (cmd.data() != nullptr && cmd.data_length() > 8)
            cmd.data()[8] = static_cast<unsigned char>(status_);
        return 0;
    }

private:
    std::string name_;
    long status_;
};

class FakeJob : public IScan {
public:
    // A job passed as taken belongs to the new one from here on and is deleted with it.
    FakeJob(std::string name, CQorDriver* driver, IScan* taken = nullptr)
        : name_(std::move(name)), driver_(driver), taken_(taken)
    {
        note(taken != nullptr ? "made after prescan" : "made");
    }
    ~FakeJob() override
    {
        // The value is dropped, the read itself is the check: the driver must delete its jobs
        // before its settings. Clearing the flag leaves the driver untouched here.
        if (g_jobs->check_driver_alive && driver_->settings() != nullptr)
            driver_->settings()->mud(); // still there while a job is deleted
        note("deleted");
        delete page_;
        // Deleted after the note, so the journal has "batch deleted" before "prescan deleted".
        delete taken_;
    }
    int start() override
    {
        note("start");
        return g_jobs->start_result;
    }
    int image(IPage** page) override
    {
        note("image");
        // With two scripted pages the third call ends the batch. It leaves the caller's pointer
        // unset and the second page alive.
        if (next_ >= g_jobs->pages.size())
            return driver_->nopaper();
        // A page handed out is valid only until the next page, release_image() or the end of the
        // job.
        delete page_;
        page_ = new FakePage(g_jobs->pages[next_++]);
        *page = page_;
        return 0;
    }
    void release_image() override
    {
        note("release");
        delete page_;
        // Cleared so that the next image() or the destructor does not delete the page again.
        page_ = nullptr;
    }
    int has_paper(bool& paper) override
    {
        note("has_paper");
        paper = g_jobs->paper;
        return g_jobs->paper_result;
    }
    int image_information(CCommand& cmd) override
    {
        // Bytes 2 and 5 of the command are noted in decimal: 4 and 1 give "batch info 4/1".
        note("info " + std::to_string(cmd.cdb()[2]) + "/" + std::to_string(cmd.cdb()[5]));
        if (cmd.data() != nullptr && cmd.data_length() > 8)
            cmd.data()[8] = static_cast<unsigned char>(g_jobs->status);
        return 0;
    }
    // Status queries leave no journal line, so the number of times the driver polls does not alter
    // the expected journal.
    bool scanning() override { return g_jobs->scanning; }
    bool abortable() override { return g_jobs->abortable; }
    void abort() override { note("abort"); }
    void stopbatch() override { note("stopbatch"); }
    int get_image_status(long& buffered, long& error) override
    {
        buffered = g_jobs->buffered;
        error = g_jobs->error;
        return 0;
    }
    int get_imageinfo_status(long& complete) override
    {
        complete = g_jobs->complete;
        return 0;
    }
    IBatchInformation* batchinfo() override
    {
        note("batchinfo");
        // The status is copied now, so later changes to the script do not reach this object. The
        // caller receives it as a new allocation.
        return new FakeBatchInfo(name_ + "-info", g_jobs->status);
    }
    void read_panel(CStreamCmd& cmd) override
    {
        note("read_panel");
        // Only the top bit is set and the others are kept: 0x01 becomes 0x81.
        if (cmd.data() != nullptr && cmd.data_length() > 0)
            cmd.data()[0] |= 0x80;
    }

private:
    void note(const std::string& what) { g_jobs->journal.push_back(name_ + " " + what); }

    std::string name_;
    CQorDriver* driver_;
    IScan* taken_;
    IPage* page_ = nullptr;
    std::size_t next_ = 0;
};

// Installs the fake jobs (and the real adjustment) for the life of the object.
class FakeJobFactories {
public:
    explicit FakeJobFactories(JobScript& script)
    {
        // The factories below capture nothing, so the jobs find the script through this pointer,
        // which must be set before the first is made.
        g_jobs = &script;
        tagDRIVER_FACTORIES_FOR_TEST f{};
        f.batch = [](CQorDriver* d, IScan* prescan) -> IScan* { return new FakeJob("batch", d, prescan); };
        f.prescan = [](CQorDriver* d) -> IScan* { return new FakeJob("prescan", d); };
        f.white = [](CQorDriver* d) -> IScan* { return new FakeJob("white", d); };
        SetDriverFactoriesForTest(&f);
    }
    ~FakeJobFactories() { SetDriverFactoriesForTest(nullptr); }
    // A copy's destructor would remove the factories while the other object still relies on them.
    FakeJobFactories(const FakeJobFactories&) = delete;
    FakeJobFactories& operator=(const FakeJobFactories&) = delete;
};

} // namespace qortest
