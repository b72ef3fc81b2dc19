// A filter for the band controller's tests: it writes down every call it
// gets as "operation:lines" ("-" for an empty image) and answers RTN_OK,
// or the code set for an operation.  It keeps a count of live filters, so
// that a test sees filters made and deleted.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "llipm/framework/IPBase.h"

namespace qortest {

class RecordingFilter : public Qor::LLiPm::CIPBase {
public:
    using RTN = Qor::LLiPm::RTN;
    using CImg = Qor::LLiPm::CImg;

    RecordingFilter() { ++live(); }
    ~RecordingFilter() override { --live(); }

    static std::atomic<int>& live()
    {
        static std::atomic<int> count{0};
        return count;
    }

    const char* getName() const override { return "Recorder"; }
    RTN IP(CImg& image) override { return note("IP", image); }
    RTN IPFirst(CImg& image) override { return note("IPFirst", image); }
    RTN IPMiddle(CImg& image) override { return note("IPMiddle", image); }
    RTN IPLast(CImg& image) override { return note("IPLast", image); }
    RTN setInfo(CImg& image, void*) override { return note("setInfo", image); }
    RTN setInfoFirst(CImg& image, void*) override { return note("setInfoFirst", image); }
    RTN setInfoMiddle(CImg& image, void*) override { return note("setInfoMiddle", image); }
    RTN setInfoLast(CImg& image, void*) override { return note("setInfoLast", image); }

    // The calls so far, separated by blanks.
    std::string trace() const
    {
        std::string all;
        for (const std::string& call : calls)
            all += (all.empty() ? "" : " ") + call;
        return all;
    }

    std::vector<std::string> calls;
    std::map<std::string, RTN> answers; // operation -> code (RTN_OK when absent)
    const unsigned char* lastBuffer = nullptr;

private:
    RTN note(const char* op, CImg& image)
    {
        const Qor::tagIMAGEINFO* info = image;
        calls.push_back(std::string(op) + ":" + (image.isNull() ? std::string("-") : std::to_string(info->lHeight)));
        lastBuffer = info->lpImage;
        auto it = answers.find(op);
        return it == answers.end() ? Qor::LLiPm::RTN_OK : it->second;
    }
};

} // namespace qortest
