// Wrapping constructors around caller blocks that are shorter than the
// layout (or absent): capacity min(fixed size, caller's length), accessors
// outside the block read 0 and write nothing, copies stay inside both
// blocks.  Each block is a heap allocation of exactly the caller's length,
// so any access past it is an AddressSanitizer report.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandBytes.h"
#include "vs/Command/GetScannerStatusCmd.h"
#include "vs/Command/InquiryCmd.h"
#include "vs/Command/ScanCmd.h"
#include "vs/Command/ScanMode.h"
#include "vs/Command/ScanParam.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Command/Window.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace caller_buffer_test {

using cmdtest::Bytes;

namespace {

// Exactly n bytes of 0xEE on the heap (none for n 0).
struct CallerBlock {
    explicit CallerBlock(int n) : size(n), bytes(n > 0 ? new unsigned char[n] : nullptr)
    {
        for (int i = 0; i < n; ++i)
            bytes[i] = 0xEE;
    }
    int size;
    std::unique_ptr<unsigned char[]> bytes;
};

struct Wrapper {
    const char* name;
    int fixed;        // the class's own block size
    unsigned char op; // operation code of the wrapped CDB
    // Builds the wrapper, runs every accessor on it, returns it.
    std::function<std::unique_ptr<CCommand>(unsigned char* cdb, long cdb_length, unsigned char* data, long length)> use;
};

template <class T> std::unique_ptr<CCommand> Made(T* p) { return std::unique_ptr<CCommand>(p); }

const Wrapper kWrappers[] = {
    {"CSenseCmd", 14, 0x03,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* s = new CSenseCmd(c, cl, d, dl);
         s->nopaper();
         (void)s->has_error();
         (void)s->IsNoPaper();
         (void)s->code();
         s->information_bytes(7);
         check_value(*s);
         return Made(s);
     }},
    {"CWindow", 52, 0x24,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* w = new CWindow(c, cl, d, dl);
         w->window_identifier(1);
         w->dpi(300);
         w->length(1000);
         w->spp(3);
         w->bps(8);
         w->vardex(true);
         w->error_diffusion(true);
         w->rotation(90);
         w->high_speed(true);
         w->AEmode(3);
         (void)w->rotation();
         (void)w->grc();
         w->I_am_in(CCommand::EXEC_WRITE);
         w->I_am_in(CCommand::EXEC_READ);
         return Made(w);
     }},
    {"CScanCmd", 2, 0x1B,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* s = new CScanCmd(c, cl, d, dl);
         s->set_Duplex();
         s->Duplex(true);
         (void)s->sub_window();
         (void)s->IsScan();
         return Made(s);
     }},
    {"CScanMode", 128, 0xD6,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* m = new CScanMode(c, cl, d, dl);
         m->page_code(0x11);
         m->ftf(5);
         m->intensity_of_colorgray(1);
         m->dot_erasure(true);
         m->drop_out(CScanMode::SIDE_BACK, CScanMode::tagCOLOR_TYPE(2));
         (void)m->ftf();
         (void)m->page_code();
         m->I_am_in(CCommand::EXEC_READ);
         return Made(m);
     }},
    {"CScanParam", 16, 0xE5,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* p = new CScanParam(c, cl, d, dl);
         p->length_of_paper(100);
         p->shadow_erasure(true);
         p->intensity_of_colorgray(3);
         p->year(2016);
         (void)p->length_of_paper();
         p->I_am_in(CCommand::EXEC_READ);
         return Made(p);
     }},
    {"CStreamCmd", -1, 0x28, // no fixed size: the caller's length
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* s = new CStreamCmd(c, cl, d, dl);
         s->p4_lowerrighty(5);
         s->part1_counter(1);
         s->vertical_scaling(2);
         s->status_is(6);
         s->shading(reinterpret_cast<const unsigned char*>("0123456789abcdef"), 16);
         (void)s->serial_number();
         (void)s->paper_length();
         return Made(s);
     }},
    {"CInquiryCmd", 0, 0x12,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* q = new CInquiryCmd(c, cl, d, dl);
         q->wireless(true);
         q->real_window_width(9);
         char name[17];
         q->scanner_name(name);
         (void)q->has_flatbed();
         return Made(q);
     }},
    {"CGetScannerStatusCmd", 8, 0xC5,
     [](unsigned char* c, long cl, unsigned char* d, long dl) {
         auto* s = new CGetScannerStatusCmd(c, cl, d, dl);
         s->error(true);
         s->bufferred_image_count(2);
         return Made(s);
     }},
};

} // namespace

TEST(CallerBuffers, WrappersNeverReachPastTheCallersBlock)
{
    for (const Wrapper& w : kWrappers) {
        for (int length : {0, 1, 5, 13, 33, 51, 64, 200}) {
            CallerBlock block(length);
            unsigned char cdb[10] = {w.op, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            auto cmd = w.use(cdb, 10, block.bytes.get(), length);
            SCOPED_TRACE(testing::Message() << w.name << " length " << length);
            const int fixed = w.fixed < 0 ? length : w.fixed;
            EXPECT_EQ(cmd->capacity(), std::min(fixed, length));
            EXPECT_LE(cmd->data_length(), length);
            EXPECT_EQ(cmd->block_size(), length);

            // Copies into and out of the wrapper stay inside both blocks.
            CStreamCmd big(0x8C, 0);
            for (int i = 0; i < 128; ++i)
                big.data()[i] = 0x11;
            cmd->copy(big);
            EXPECT_LE(cmd->data_length(), std::min(fixed, length));
            CSenseCmd small;
            small.copy(*cmd);
            EXPECT_LE(small.data_length(), 14);
            cmd->dump();
        }
        // No block at all, and a negative length.
        unsigned char cdb[10] = {w.op};
        auto none = w.use(cdb, 10, nullptr, 64);
        EXPECT_EQ(none->capacity(), 0) << w.name;
        EXPECT_EQ(none->data_length(), 0) << w.name;
        CallerBlock some(8);
        auto negative = w.use(cdb, 10, some.bytes.get(), -8);
        EXPECT_EQ(negative->data_length(), 0) << w.name;
        EXPECT_EQ(some.bytes[0], 0xEE) << w.name;
    }
}

TEST(CallerBuffers, FieldsOutsideTheBlockReadZeroAndWriteNothing)
{
    // 33 bytes reach the wireless bit (byte 32) but not the real window width.
    CallerBlock inquiry(33);
    inquiry.bytes[31] = 0x80;
    unsigned char cdb[6] = {0x12, 1, 0xF0, 0, 0x40, 0};
    CInquiryCmd q(cdb, 6, inquiry.bytes.get(), 33);
    EXPECT_EQ(q.capacity(), 0);
    q.wireless(true);
    EXPECT_EQ(inquiry.bytes[32], 0xFE); // 0xEE with bit 4 set
    EXPECT_TRUE(q.has_flatbed());
    EXPECT_EQ(q.real_window_width(), 0);
    q.real_window_width(5); // nothing to write

    // A field that straddles the end reads 0 too.
    CallerBlock window(28);
    for (int i = 22; i < 28; ++i)
        window.bytes[i] = 0x01;
    unsigned char wcdb[10] = {0x24};
    CWindow w(wcdb, 10, window.bytes.get(), 28);
    EXPECT_EQ(w.width(), 0x01010101);
    EXPECT_EQ(w.length(), 0); // bytes 26-29, two of them missing
    w.length(7);
    EXPECT_EQ(window.bytes[26], 0x01);
    EXPECT_EQ(w.window_identifier(), 0xEE); // data byte 8 of SET WINDOW

    // The sense block of a caller who gave 4 bytes: a canned error fills them.
    CallerBlock sense(4);
    CSenseCmd s(nullptr, 6, sense.bytes.get(), 4);
    s.jam();
    EXPECT_EQ(Bytes(sense.bytes.get(), sense.bytes.get() + 4), (Bytes{0xF0, 0x00, 0x03, 0x00}));
    EXPECT_EQ(s.additional_sense_code(), 0);
}

TEST(CallerBuffers, ShortDescriptorsAreCopiedAsFarAsGiven)
{
    for (long length : {0L, 1L, 6L}) {
        std::unique_ptr<unsigned char[]> cdb(new unsigned char[length > 0 ? length : 1]);
        for (long i = 0; i < length; ++i)
            cdb[i] = static_cast<unsigned char>(0x25 + i);
        CWindow w(cdb.get(), length, nullptr, 0);
        EXPECT_EQ(w.cdb_length(), length);
        for (long i = 0; i < 10; ++i)
            EXPECT_EQ(w.cdb()[i], i < length ? cdb[i] : 0) << i;
    }
}

} // namespace caller_buffer_test
