// The model's image-processing hook (what the factory LLiPmCtrl makes)
// inside a test's own hook: every operation goes to the model's, so a test
// overrides only the operations it records or makes fail and the pages are
// still the model pipeline's.
#pragma once

#include <memory>

#include "vs/Scan/ILLiPmCtrl.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

namespace qortest {

// Holds one hook made by the factory and hands each call to it with the arguments unchanged and
// the result passed straight back. A derived test hook overrides the calls it wants to record or
// fail, and reaches the model's behaviour by calling this class's version of the same method. The
// forwarding methods use the inner hook without testing it, so ok() must be true before any of
// them is called; NewWrapped makes that check before it gives the object out.
class WrappedLLiPmCtrl : public ILLiPmCtrl {
public:
    // Here LLiPmCtrl(driver) calls the factory; inner_ takes ownership of the pointer it returns
    // and deletes it together with the wrapper.
    explicit WrappedLLiPmCtrl(CQorDriver* driver) : inner_(LLiPmCtrl(driver)) {}
    // Whether the model's hook could be made.
    bool ok() const { return inner_ != nullptr; }

    void init_decmp() override { inner_->init_decmp(); }
    void init1(void* images) override { inner_->init1(images); }
    void init2(void* image) override { inner_->init2(image); }

    // The bool goes back as the model gave it, so an override that returns false without calling
    // this version fails the step before the model sees the page.
    bool DecompSimplexFirst(void* out, void* in) override { return inner_->DecompSimplexFirst(out, in); }
    bool DecompSimplexMiddle(void* out, void* in) override { return inner_->DecompSimplexMiddle(out, in); }
    bool DecompSimplexLast(void* out, void* in) override { return inner_->DecompSimplexLast(out, in); }
    bool DecompDuplexFirst(void* front_out, void* back_out, void* in) override
    {
        return inner_->DecompDuplexFirst(front_out, back_out, in);
    }
    bool DecompDuplexMiddle(void* front_out, void* back_out, void* in) override
    {
        return inner_->DecompDuplexMiddle(front_out, back_out, in);
    }
    bool DecompDuplexLast(void* front_out, void* back_out, void* in) override
    {
        return inner_->DecompDuplexLast(front_out, back_out, in);
    }

    bool SimplexFirst(void* out, void* in) override { return inner_->SimplexFirst(out, in); }
    bool SimplexMiddle(void* out, void* in) override { return inner_->SimplexMiddle(out, in); }
    bool SimplexLast(void* out, void* in) override { return inner_->SimplexLast(out, in); }
    bool DuplexFirst(void* front_out, void* back_out, void* in) override
    {
        return inner_->DuplexFirst(front_out, back_out, in);
    }
    bool DuplexMiddle(void* front_out, void* back_out, void* in) override
    {
        return inner_->DuplexMiddle(front_out, back_out, in);
    }
    bool DuplexLast(void* front_out, void* back_out, void* in) override
    {
        return inner_->DuplexLast(front_out, back_out, in);
    }

    // DuplexFilter takes a separate input for each side, unlike the duplex decompression and band
    // calls above, which get both sides out of a single input.
    bool SimplexFilter(void* out, void* in) override { return inner_->SimplexFilter(out, in); }
    bool DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in) override
    {
        return inner_->DuplexFilter(front_out, back_out, front_in, back_in);
    }
    bool FolioFilter(void* out, void* in) override { return inner_->FolioFilter(out, in); }
    bool NormalFilter(void* out, void* in) override { return inner_->NormalFilter(out, in); }

    void set_paper_length(SIDE_TYPE back, CStreamCmd* info) override { inner_->set_paper_length(back, info); }
    void set_margin(SIDE_TYPE back, CStreamCmd* info) override { inner_->set_margin(back, info); }
    void set_micrgain(SIDE_TYPE back, CStreamCmd** three) override { inner_->set_micrgain(back, three); }
    void get_4points(SIDE_TYPE back, CStreamCmd* points, CStreamCmd* margins) override
    {
        inner_->get_4points(back, points, margins);
    }
    void get_papersize(SIDE_TYPE back, CStreamCmd* area, CStreamCmd* margins) override
    {
        inner_->get_papersize(back, area, margins);
    }
    // The pointer is the one the model's hook returned; it is neither copied nor freed here.
    char* get_micr_text(SIDE_TYPE back) override { return inner_->get_micr_text(back); }
    long get_patchcode_type(SIDE_TYPE back) override { return inner_->get_patchcode_type(back); }
    long get_angle_of_rotation(SIDE_TYPE back) override { return inner_->get_angle_of_rotation(back); }
    bool skip_page(SIDE_TYPE back) override { return inner_->skip_page(back); }
    void set_blankpage_info(long x_front, long y_front, long x_back, long y_back) override
    {
        inner_->set_blankpage_info(x_front, y_front, x_back, y_back);
    }
    void set_side(SIDE_TYPE side) override { inner_->set_side(side); }

private:
    // Set once in the constructor and not replaced afterwards, so ok() gives the same answer for
    // the wrapper's whole life.
    std::unique_ptr<ILLiPmCtrl> inner_;
};

// Makes a test's hook of type T, or null when the model's cannot be made.
template <class T> ILLiPmCtrl* NewWrapped(CQorDriver* driver)
{
    // The constructor of T runs in full before ok() is asked, so it must not call a forwarded
    // operation itself.
    auto* ctrl = new T(driver);
    if (!ctrl->ok()) {
        delete ctrl;
        return nullptr;
    }
    // The caller owns the returned object.
    return ctrl;
}

} // namespace qortest
