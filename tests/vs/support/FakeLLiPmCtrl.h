// A scripted image-processing hook for the stage tests.  It records every
// call, gathers pieces by moving them, delivers a gathered image as a page
// of the first piece's tag, passes pages through its filters unchanged (or
// fails on a chosen tag), and calls a page blank by its tag.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/support/StageMessages.h"

namespace qortest {

// The hook keeps a reference to the script, so the script must outlive it.
struct HookScript {
    std::vector<std::string> calls;
    std::set<int> blank;        // tags of blank pages
    // The default differs from -1, the tag before anything is gathered, so a last call without a
    // first one does not fail by accident.
    int fail_tag = -2;          // a filter or gathering of this tag fails
    // This alone makes no call fail; it only sets the answer of failed_for_memory(), so a test
    // sets fail_tag as well.
    bool out_of_memory = false; // the failure is a memory failure
};

class FakeLLiPmCtrl : public ILLiPmCtrl {
public:
    explicit FakeLLiPmCtrl(HookScript& s) : s_(s) {}

    void init_decmp() override { s_.calls.push_back("init_decmp"); }
    void init1(void* images) override { s_.calls.push_back(images == nullptr ? "init1 null" : "init1"); }
    void init2(void*) override { s_.calls.push_back("init2"); }
    void set_side(SIDE_TYPE side) override { s_.calls.push_back("side " + std::to_string(side)); }

    // The first and middle calls ignore the output image; a page appears only with the last call.
    bool DecompSimplexFirst(void*, void* in) override { return gather("first", in, true); }
    bool DecompSimplexMiddle(void*, void* in) override { return gather("middle", in, false); }
    // A null back image tells last() to deliver one page only.
    bool DecompSimplexLast(void* out, void* in) override { return last(out, nullptr, in); }
    bool DecompDuplexFirst(void*, void*, void* in) override { return gather("first", in, true); }
    bool DecompDuplexMiddle(void*, void*, void* in) override { return gather("middle", in, false); }
    bool DecompDuplexLast(void* front, void* back, void* in) override { return last(front, back, in); }
    // The plain calls share the paths of the Decomp ones, so the journal does not tell the two
    // apart.
    bool SimplexFirst(void* out, void* in) override { return DecompSimplexFirst(out, in); }
    bool SimplexMiddle(void* out, void* in) override { return DecompSimplexMiddle(out, in); }
    bool SimplexLast(void* out, void* in) override { return DecompSimplexLast(out, in); }
    bool DuplexFirst(void* f, void* b, void* in) override { return DecompDuplexFirst(f, b, in); }
    bool DuplexMiddle(void* f, void* b, void* in) override { return DecompDuplexMiddle(f, b, in); }
    bool DuplexLast(void* f, void* b, void* in) override { return DecompDuplexLast(f, b, in); }

    bool SimplexFilter(void* out, void* in) override { return filter("filter", out, in); }
    bool DuplexFilter(void* fo, void* bo, void* fi, void* bi) override
    {
        // The front goes first, and if it fails the back is neither filtered nor recorded.
        return filter("filter", fo, fi) && filter("filter", bo, bi);
    }
    bool FolioFilter(void* out, void* in) override { return filter("folio", out, in); }
    bool NormalFilter(void* out, void* in) override { return filter("normal", out, in); }

    void set_paper_length(SIDE_TYPE back, CStreamCmd* info) override
    {
        s_.calls.push_back("paper " + std::to_string(back) + " " + std::to_string(info->transfer_identification()));
    }
    void set_margin(SIDE_TYPE back, CStreamCmd*) override { s_.calls.push_back("margin " + std::to_string(back)); }
    void get_4points(SIDE_TYPE, CStreamCmd*, CStreamCmd*) override {}
    void get_papersize(SIDE_TYPE, CStreamCmd*, CStreamCmd*) override {}
    // The answer depends on the page filtered last, so a filter must have run before. After a
    // duplex filter of tags 5 and 105, both sides are judged by 105.
    bool skip_page(SIDE_TYPE back) override { return s_.blank.count(last_[back]) != 0; }
    bool failed_for_memory() const override { return s_.out_of_memory; }
    void set_blankpage_info(long, long, long, long) override { s_.calls.push_back("edges"); }

private:
    // The cast checks nothing, so callers must pass pointers to CImg.
    static Qor::LLiPm::CImg* img(void* p) { return static_cast<Qor::LLiPm::CImg*>(p); }

    bool gather(const char* what, void* in, bool first)
    {
        // The tag has to be read before the image is deleted below.
        const int tag = TagOf(img(in));
        s_.calls.push_back(std::string(what) + " " + std::to_string(tag));
        // Only the first piece names the result: pieces 3 and 4 are recorded as "first 3" and
        // "middle 4", then "last 3".
        if (first)
            gathered_ = tag;
        // The piece is emptied even when the call is about to fail, so the caller cannot use it
        // again either way.
        img(in)->deleteImg();
        return tag != s_.fail_tag;
    }
    bool last(void* front, void* back, void*)
    {
        // The last piece itself is neither read nor emptied; the tag noted is that of the first.
        // On failure the output images stay untouched.
        s_.calls.push_back("last " + std::to_string(gathered_));
        if (gathered_ == s_.fail_tag)
            return false;
        std::unique_ptr<Qor::LLiPm::CImg> page(TagImage(gathered_));
        img(front)->attachImg(*page);
        if (back != nullptr) {
            // The back page gets the tag plus 100, so a test can tell the sides apart: an image
            // gathered from tag 5 yields 5 and 105.
            page.reset(TagImage(gathered_ + 100));
            img(back)->attachImg(*page);
        }
        return true;
    }
    bool filter(const char* what, void* out, void* in)
    {
        const int tag = TagOf(img(in));
        s_.calls.push_back(std::string(what) + " " + std::to_string(tag));
        // A failing page is recorded, but it changes neither the output nor the tag that
        // skip_page() looks up.
        if (tag == s_.fail_tag)
            return false;
        // The side of a page is not known here: both sides see the last tag.
        last_[0] = last_[1] = tag;
        img(out)->attachImg(*img(in));
        return true;
    }

    HookScript& s_;
    int gathered_ = -1;
    int last_[2] = {-1, -1};
};

} // namespace qortest
