// Doubles of the scan engine's decompression, image-processing,
// compression and end stages, installed through the stage factories' test
// seam, so that a batch job runs its real scan stage, queues, threads and
// page control against the scanner emulator.
//
// - decompression: gathers the JPEG pieces of each image through the
//   image-processing hook and emits the decoded page;
// - image processing: collects one page (image and information), runs the
//   hook's whole-page filter and blank-page decision (a skipped page is
//   released at once), and emits the page; it can be told to fail on the
//   n-th page;
// - compression: keeps the page counters of the control record;
// - end: hands pages out on the caller's thread like the real end stage:
//   an error ends the batch with the driver's code for its sense, the end
//   of the batch with no page; it drains the last queue at its teardown.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vs/Command/SenseCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Sequence/IEndSequence.h"
#include "vs/Sequence/IMidSequence.h"

class CCommand;
class IPage;
class IScan;

namespace qortest {

// What the doubles did, shared with the test.
struct StageLog {
    std::mutex lock;
    std::vector<std::string> events;   // "page <side> <width>x<height>", "skip <side>", "error K/AA/QQ", "end"
    std::atomic<long> fail_at_page{0}; // the image stage fails on this page (1 the first), 0 never
    std::atomic<long> pages_processed{0};

    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> l(lock);
        events.push_back(e);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> l(lock);
        return events;
    }
};

// The log of the doubles made since the last install.
StageLog& Stages();
// Installs the doubles (and a fresh log), with the prescan replay given (or
// the real one); Uninstall restores the real factories.
void InstallStageDoubles(int (*replay)(CQorDriver*, IScan*, CQorMsgQueue&) = nullptr);
void UninstallStageDoubles();

class DecmpDouble : public IMidSequence {
public:
    DecmpDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
    const char* name() override { return "DecmpDouble"; }
    void OnStartBatch(std::unique_ptr<CMsg> msg) override;
    void OnStartImage(std::unique_ptr<CMsg> msg) override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndImage(std::unique_ptr<CMsg> msg) override;

private:
    void fail();
    std::unique_ptr<ILLiPmCtrl> m_hook;
};

class IPDouble : public IMidSequence {
public:
    IPDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in, CQorMsgQueue& out);
    ~IPDouble() override;
    const char* name() override { return "IPDouble"; }
    void OnStartPage(std::unique_ptr<CMsg> msg) override;
    void OnStartImage(std::unique_ptr<CMsg> msg) override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndImage(std::unique_ptr<CMsg> msg) override;
    void OnStartInfo(std::unique_ptr<CMsg> msg) override;
    void OnInfo(std::unique_ptr<CMsg> msg) override;
    void OnEndInfo(std::unique_ptr<CMsg> msg) override;
    void OnEndPage(std::unique_ptr<CMsg> msg) override;

private:
    void clear();
    std::unique_ptr<ILLiPmCtrl> m_hook;
    Qor::LLiPm::CImg* m_image = nullptr;
    std::list<CCommand*> m_infos;
};

class CmpDouble : public IMidSequence {
public:
    using IMidSequence::IMidSequence;
    const char* name() override { return "CmpDouble"; }
    void internal_error() override;
    void OnImage(std::unique_ptr<CMsg> msg) override;
    void OnEndPage(std::unique_ptr<CMsg> msg) override;
    void OnError(std::unique_ptr<CMsg> msg) override;
};

class EndDouble : public IEndSequence {
public:
    EndDouble(CQorDriver* driver, CSequenceCtrl* ctrl, CQorMsgQueue& in);
    ~EndDouble() override;
    int image_information(CCommand& cmd) override;
    int image(IPage** out) override;
    int has_paper(bool& out) override;
    void release_image() override;
    bool scanning() override;
    void abort() override;
    void stopbatch() override;

private:
    int get_page();

    CQorMsgQueue* m_in;
    CQorDriver* m_driver;
    CSequenceCtrl* m_ctrl;
    IPage* m_page = nullptr;
    long m_side = 0;
};

// "K/AA/QQ" of a sense block.
std::string SenseText(const CSenseCmd& sense);

} // namespace qortest
