// CStreamCmd: READ/SEND templates, block sizing by type and qualifier, the
// gamma descriptor, clone, the owned-block operations and the layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CommandBytes.h"
#include "vs/Command/StreamCmd.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace stream_cmd_test {

using cmdtest::Bytes;
using cmdtest::CdbOf;
using cmdtest::DataOf;

namespace {

// Takes ownership of what clone() returns, so the copy is freed when the test ends. A null result
// passes through the cast and gives an empty pointer, which the callers must check before use.
std::unique_ptr<CStreamCmd> Clone(CStreamCmd& c)
{
    return std::unique_ptr<CStreamCmd>(static_cast<CStreamCmd*>(c.clone()));
}

} // namespace

// The size follows from type and qualifier together: 0x80 gives 16 bytes for qualifiers 0, 1 and
// 4, 32 for 5 and 7, and none for 2. A size of 0 means no block at all, with a null data pointer.
// The 10244 bytes of type 0x90 are a 4-byte header and 10240 bytes of data.
TEST(StreamCmd, BlockSizesByTypeAndQualifier)
{
    const struct {
        long type, qualifier;
        int size;
    } cases[] = {
        {0x80, 0, 16},  {0x80, 1, 16},  {0x80, 4, 16},     {0x80, 5, 32},     {0x80, 7, 32},
        {0x80, 2, 0},   {0x80, 16, 0},  {0x80, 23, 0},     {0x84, 0, 8},      {0x85, 0, 2},
        {0x8C, 0, 128}, {0x8C, 1, 128}, {0x8C, 0x98, 128}, {0x8C, 0x99, 128}, {0x90, 0, 10244},
        {0x9B, 0, 16},  {0xA1, 0, 2},   {0x00, 0, 0},      {0x03, 0x10, 0},   {0x86, 0x81, 0},
        {0x8B, 0, 0},   {0xA7, 0, 0},   {0xA8, 0, 0},      {0xB0, 0, 0},      {0xB1, 0, 0},
    };
    for (const auto& c : cases) {
        CStreamCmd cmd(c.type, c.qualifier);
        SCOPED_TRACE(testing::Message() << std::hex << "type " << c.type << " qualifier " << c.qualifier);
        EXPECT_EQ(cmd.data_length(), c.size);
        EXPECT_EQ(cmd.capacity(), c.size);
        EXPECT_EQ(cmd.data() != nullptr, c.size > 0);
        EXPECT_EQ(DataOf(cmd), Bytes(c.size, 0));
        // The length in the CDB must agree with the block. It is held in bytes 6 to 8, high byte
        // first, so 10244 is stored as 00 28 04.
        EXPECT_EQ(cmd.transfer_length(), static_cast<unsigned long>(c.size));
        EXPECT_EQ(cmd.cdb()[2], static_cast<unsigned char>(c.type));
    }
}

TEST(StreamCmd, Templates)
{
    // Type 0x80 is in byte 2, qualifier 5 in byte 5, and the block size 32 appears as 0x20 in byte
    // 8.
    CStreamCmd four(0x80, 5);
    EXPECT_EQ(CdbOf(four), (Bytes{0x28, 0, 0x80, 0, 0, 0x05, 0, 0, 0x20, 0}));
    four.I_am_in(CCommand::EXEC_WRITE);
    EXPECT_EQ(four.cdb()[0], 0x2A);
    four.I_am_in(CCommand::EXEC_READ);
    EXPECT_EQ(four.cdb()[0], 0x28);
    // EXEC_NONE selects the same operation code as EXEC_WRITE. The read step before it put 0x28
    // back, so finding 0x2A proves that this call wrote it.
    four.I_am_in(CCommand::EXEC_NONE);
    EXPECT_EQ(four.cdb()[0], 0x2A);

    CStreamCmd none;
    EXPECT_EQ(CdbOf(none), (Bytes{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(none.data(), nullptr);

    // 0x1234 has two different bytes, which shows the order in the CDB: 0x12 in byte 7, 0x34 in
    // byte 8. The command borrows the array, so the array must live as long as the command is
    // used.
    unsigned char image[0x1234] = {};
    CStreamCmd read_image(image, sizeof image);
    EXPECT_EQ(CdbOf(read_image), (Bytes{0x28, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0}));
    EXPECT_EQ(read_image.data(), image);
    EXPECT_EQ(read_image.data_length(), 0x1234);

    CStreamCmd info(0x8C, 0x98);
    EXPECT_EQ(CdbOf(info), (Bytes{0x28, 0, 0x8C, 0, 0, 0x98, 0, 0, 0x80, 0}));
    EXPECT_EQ(info.transfer_data_type(), 0x8C);
    EXPECT_EQ(info.transfer_identification(), 0x98);
    // These setters touch only the descriptor. The length stays 0x80 even though a command built
    // as 0xA1 would have 2 bytes, so changing the type does not resize the block.
    info.transfer_data_type(CStreamCmd::TYPE_EJECT);
    info.transfer_identification(CStreamCmd::ID_USER_DATA);
    EXPECT_EQ(CdbOf(info), (Bytes{0x28, 0, 0xA1, 0, 0, 0x01, 0, 0, 0x80, 0}));
}

// Whether the passed pointer is used depends on the type: type 3 borrows it, and 0x9B takes an
// owned block sized by the table instead.
TEST(StreamCmd, FourArgumentForms)
{
    unsigned char table[256] = {};
    // The 16-bit qualifier is split over bytes 4 and 5, so 0xD000 puts 0xD0 in byte 4 and 0 in
    // byte 5. The length 256 is 01 00 in bytes 7 and 8.
    CStreamCmd gamma(3, 0xD000, table, 256); // borrows the table
    EXPECT_EQ(gamma.data(), table);
    EXPECT_EQ(gamma.data_length(), 256);
    EXPECT_EQ(CdbOf(gamma), (Bytes{0x28, 0, 0x03, 0, 0xD0, 0, 0, 0x01, 0x00, 0}));

    // Without a table to borrow, type 3 gets no block, and its length reads 0 in spite of the 256
    // passed in.
    CStreamCmd no_table(3, 0, nullptr, 256);
    EXPECT_EQ(no_table.data(), nullptr);
    EXPECT_EQ(no_table.data_length(), 0);

    // Type 0x86 has no size of its own, so the length argument decides and a zeroed block of 300
    // bytes is allocated.
    CStreamCmd micr(0x86, 0x81, nullptr, 300); // owned, given size
    EXPECT_EQ(micr.data_length(), 300);
    EXPECT_EQ(DataOf(micr), Bytes(300, 0));
    EXPECT_EQ(micr.transfer_length(), 300u);

    unsigned char p[16] = {};
    CStreamCmd edge(0x9B, 0, p, 16); // sized by the table, not borrowed
    EXPECT_EQ(edge.data_length(), 16);
    EXPECT_NE(edge.data(), p);
}

// Byte 4 packs three fields: 0x80 for download, 0x40 for the back side, and the colour in the low
// six bits. Back and red give 0x80 + 0x40 + 0x10 = 0xD0; front and 0x3C give 0xBC.
TEST(StreamCmd, GammaDescriptorAndInit)
{
    const struct {
        CStreamCmd::enumSIDE_TYPE side;
        CStreamCmd::enumTransferIdentification colour;
        unsigned char byte4;
    } cases[] = {
        {CStreamCmd::SIDE_BACK, CStreamCmd::ID_GAMMA_RED, 0xD0},
        {CStreamCmd::SIDE_FRONT, CStreamCmd::ID_GAMMA_GRAY, 0x82},
        {CStreamCmd::SIDE_FRONT, CStreamCmd::enumTransferIdentification(0x3C), 0xBC},
        {CStreamCmd::SIDE_BACK, CStreamCmd::ID_GAMMA_GREEN, 0xC8},
    };
    for (const auto& c : cases) {
        // A default command has no block, so gamma_init() has to supply the 256 bytes as well as
        // the descriptor. It fills them with the identity curve, each entry equal to its index.
        CStreamCmd g;
        EXPECT_EQ(g.gamma_init(c.side, c.colour), 0);
        EXPECT_EQ(CdbOf(g), (Bytes{0x28, 0, 0x03, 0, c.byte4, 0, 0, 0x01, 0x00, 0}));
        EXPECT_TRUE(g.gamma_download());
        EXPECT_EQ(g.gamma_back(), c.side == CStreamCmd::SIDE_BACK);
        EXPECT_EQ(g.gamma_colortype(), c.byte4 & 0x3F);
        // ASSERT, not EXPECT: the loop below reads 256 entries and must not run on a shorter
        // block.
        ASSERT_EQ(g.data_length(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(g.data()[i], i);
    }
    // The descriptor split of a table read from a caller's CDB.
    unsigned char cdb[10] = {0x2A, 0, 0x03, 0, 0x44, 0, 0, 1, 0, 0};
    // 0x44 has bit 0x80 clear, so it is no download; 0x40 marks the back side and 4 is left as the
    // colour.
    CStreamCmd sent(cdb, 10, nullptr, 0);
    EXPECT_FALSE(sent.gamma_download());
    EXPECT_TRUE(sent.gamma_back());
    EXPECT_EQ(sent.gamma_colortype(), 4);
}

TEST(StreamCmd, UserDataInitAndAttachBuffer)
{
    CStreamCmd u;
    EXPECT_EQ(u.userdata_init(), 0);
    EXPECT_EQ(CdbOf(u), (Bytes{0x28, 0, 0x8C, 0, 0, 0x01, 0, 0, 0x80, 0}));
    EXPECT_EQ(DataOf(u), Bytes(128, 0));

    CStreamCmd a(0x80, 0); // owns 16 bytes; attaching frees them
    // The command takes over this array and frees it itself, so it must come from new[] and the
    // test must not delete it.
    auto* buf = new unsigned char[0x20000]();
    // 0x20000 does not fit in 16 bits, so the transfer length is right only if byte 6 of the CDB
    // is written too.
    a.attach_buffer(buf, 0x20000);
    EXPECT_EQ(a.data(), buf);
    EXPECT_EQ(a.data_length(), 0x20000);
    EXPECT_EQ(a.capacity(), 0x20000);
    EXPECT_EQ(a.transfer_length(), 0x20000u);
    // After this call buf is dangling; only the new 4-byte block may be used.
    a.attach_buffer(new unsigned char[4](), 4); // frees the first
    EXPECT_EQ(a.data_length(), 4);
}

// A clone copies CDB and data into a block of its own, whether the source owned or borrowed its
// bytes. Some types give null instead, so a caller has to test the result.
TEST(StreamCmd, CloneOwnsACopyOrIsNull)
{
    CStreamCmd info(0x8C, 0x98);
    // A pattern that differs from the zeros of a new block, so a clone that merely allocated would
    // fail. Values wrap at 256: index 86 gives 258, stored as 2.
    for (int i = 0; i < 128; ++i)
        info.data()[i] = static_cast<unsigned char>(i * 3);
    auto copy = Clone(info);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CdbOf(*copy), CdbOf(info));
    EXPECT_EQ(DataOf(*copy), DataOf(info));
    EXPECT_NE(copy->data(), info.data());

    CStreamCmd edge(0x9B, 0);
    edge.number_of_change_points_y_back(77);
    auto edge_copy = Clone(edge);
    ASSERT_NE(edge_copy, nullptr);
    EXPECT_EQ(edge_copy->data_length(), 16);
    EXPECT_EQ(edge_copy->number_of_change_points_y_back(), 77);

    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(255 - i);
    // This source borrows table, and a clone that borrowed it too would depend on the lifetime of
    // an array it knows nothing about.
    CStreamCmd gamma(3, 0x9000, table, 256);
    auto gamma_copy = Clone(gamma);
    ASSERT_NE(gamma_copy, nullptr);
    EXPECT_NE(gamma_copy->data(), table); // its own block
    EXPECT_EQ(DataOf(*gamma_copy), Bytes(table, table + 256));
    EXPECT_EQ(CdbOf(*gamma_copy), CdbOf(gamma));

    // The table has no size for 0x86, so the clone must take its 40 bytes from the source. Marking
    // byte 39, the last one, shows that the whole length is copied.
    CStreamCmd micr(0x86, 0x82, nullptr, 40);
    micr.data()[39] = 9;
    auto micr_copy = Clone(micr);
    ASSERT_NE(micr_copy, nullptr);
    EXPECT_EQ(micr_copy->data_length(), 40);
    EXPECT_EQ(micr_copy->data()[39], 9);

    // Here a block of 8 bytes exists and clone() still gives null, so having data is not enough to
    // be cloneable.
    unsigned char colour[8] = {};
    unsigned char cdb[10] = {0x28, 0, 0xA7, 0, 0, 0, 0, 0, 8, 0};
    CStreamCmd composition(cdb, 10, colour, 8);
    EXPECT_EQ(composition.clone(), nullptr);
    CStreamCmd margins2(0x80, 17);
    EXPECT_EQ(margins2.clone(), nullptr);
}

// Two lengths are kept apart: data_length() stays at the 128 bytes of the CDB, while block_size()
// and capacity() follow the memory really held.
TEST(StreamCmd, MicrTextKeepsRoomForTheTransferLength)
{
    // The text needs only 12 bytes with its terminator, but the block may not shrink to that: a
    // transfer of 128 bytes would then run past its end.
    CStreamCmd m(0x8C, 0x97); // transfer length 128
    m.micr_text("T123456789T");
    EXPECT_STREQ(m.micr_text(), "T123456789T");
    EXPECT_EQ(m.data_length(), 128);
    EXPECT_GE(m.block_size(), 128);
    EXPECT_EQ(m.capacity(), m.block_size());
    EXPECT_EQ(DataOf(m).back(), 0); // the whole transfer length is readable

    // 300 characters exceed the transfer length, so the block grows, to 302 bytes, and the
    // terminator still fits. The CDB length is left alone.
    std::string long_text(300, 'M');
    m.micr_text(long_text.c_str());
    EXPECT_EQ(std::string(m.micr_text()), long_text);
    EXPECT_EQ(m.data_length(), 128);
    EXPECT_EQ(m.block_size(), 302);

    // The argument points into the command's own block, so the setter must have read the text
    // before it frees or overwrites that block.
    m.micr_text(m.micr_text()); // its own text
    EXPECT_EQ(std::string(m.micr_text()), long_text);
}

// The copy starts at byte 4 and leaves the header alone. It is cut to the room left: 10244 - 4 =
// 10240 of the 20000 source bytes, ending at index 10243.
TEST(StreamCmd, ShadingCopiesAfterTheHeaderWithinTheBlock)
{
    CStreamCmd s(0x90, 0);
    Bytes src(20000, 0xAA);
    s.shading(src.data(), 20000);
    EXPECT_EQ(s.data()[3], 0);
    EXPECT_EQ(s.data()[4], 0xAA);
    EXPECT_EQ(s.data()[10243], 0xAA);

    CStreamCmd t(0x90, 0);
    // Three bytes go to indexes 4 to 6; index 7 stays 0, so no more than the given count is
    // written.
    t.shading(src.data(), 3);
    EXPECT_EQ(DataOf(t, 8), (Bytes{0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0}));

    // A small caller block takes only what fits after its header.
    unsigned char small[10] = {};
    unsigned char cdb[10] = {0x2A, 0, 0x90, 0, 0, 0, 0, 0, 10, 0};
    CStreamCmd wrapped(cdb, 10, small, 10);
    // Only 10 - 4 = 6 of the 100 bytes fit, filling small[4] to small[9]. The limit comes from
    // this block and not from the usual size of type 0x90.
    wrapped.shading(src.data(), 100);
    EXPECT_EQ(small[9], 0xAA);
}

// Numbers are stored high byte first, and each block is compared whole, so that a setter writing
// to a neighbouring field shows up too.
TEST(StreamCmd, Layouts)
{
    CStreamCmd area(0x80, 0);
    area.autosize_upperleftx(1);
    area.autosize_upperlefty(-2);
    area.autosize_width(0x01020304);
    area.autosize_length(600);
    // -2 is stored in two's complement as FF FF FF FE, and 600 is 0x0258.
    EXPECT_EQ(DataOf(area), (Bytes{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0x02, 0x58}));
    EXPECT_EQ(area.margin_top(), -2); // same bytes, other name

    unsigned char margins[16] = {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0x7F, 0xFF, 0xFF, 0xFF};
    unsigned char cdb[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
    CStreamCmd m(cdb, 10, margins, 16);
    EXPECT_EQ(m.margin_left(), 10);
    EXPECT_EQ(m.margin_top(), 20);
    EXPECT_EQ(m.margin_right(), 30);
    EXPECT_EQ(m.margin_bottom(), 0x7FFFFFFF);

    // Paper length is the last four bytes of the block and is read as signed, so all ones give -1
    // and not 4294967295.
    CStreamCmd paper(0x80, 4);
    for (int i = 12; i < 16; ++i)
        paper.data()[i] = 0xFF;
    EXPECT_EQ(paper.paper_length(), -1);

    CStreamCmd four(0x80, 7);
    four.p4_upperleftx(1);
    four.p4_upperlefty(2);
    four.p4_upperrightx(3);
    four.p4_upperrighty(4);
    four.p4_lowerleftx(5);
    four.p4_lowerlefty(6);
    four.p4_lowerrightx(7);
    four.p4_lowerrighty(-8);
    // Eight 4-byte fields in the order of the calls above. The values 1 to 7 sit in the low byte
    // of each field, at i * 4 + 3, and -8 ends the block as FF FF FF F8.
    Bytes golden(32, 0);
    for (int i = 0; i < 7; ++i)
        golden[i * 4 + 3] = static_cast<unsigned char>(i + 1);
    golden[28] = golden[29] = golden[30] = 0xFF;
    golden[31] = 0xF8;
    EXPECT_EQ(DataOf(four), golden);

    CStreamCmd edge(0x9B, 0);
    edge.number_of_change_points_x_front(0x11);
    edge.number_of_change_points_y_front(0x2233);
    edge.number_of_change_points_x_back(0x445566);
    edge.number_of_change_points_y_back(0x778899AA);
    EXPECT_EQ(DataOf(edge), (Bytes{0, 0, 0, 0x11, 0, 0, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}));
    EXPECT_EQ(edge.number_of_change_points_y_front(), 0x2233);

    CStreamCmd service(0x8C, 0);
    service.paper_counter(123456);
    service.part1_counter(7);
    // The count of 8 takes in the terminator after the seven characters, which the string
    // comparison below relies on.
    std::memcpy(service.data() + 108, "SN-0042", 8);
    EXPECT_EQ(DataOf(service, 8), (Bytes{0, 0, 0, 0, 0x00, 0x01, 0xE2, 0x40}));
    EXPECT_EQ(service.data()[71], 7);
    EXPECT_STREQ(service.serial_number(), "SN-0042");

    CStreamCmd user(0x8C, 1);
    // 3048000 is 0x002E8240, four bytes from offset 16; the scaling at offset 44 takes two.
    user.maximum_paper_length(3048000);
    user.vertical_scaling(0x1234);
    EXPECT_EQ(Bytes(user.data() + 16, user.data() + 20), (Bytes{0x00, 0x2E, 0x82, 0x40}));
    EXPECT_EQ(Bytes(user.data() + 44, user.data() + 46), (Bytes{0x12, 0x34}));

    CStreamCmd image(0x8C, 0x98);
    // These setters share byte 0. Three one-bit flags and the angle 3, two bits, make up the five
    // set bits of 0x37. Storing 5 or 2 as given would spill into neighbouring bits.
    image.image_is_blankpage_front(5); // any nonzero: 1
    image.image_is_blankpage_back(2);
    image.image_is(1);
    image.angle_of_rotation_is(3);
    EXPECT_EQ(image.data()[0], 0x37);
    EXPECT_TRUE(image.image_is_blankpage_back());
    EXPECT_EQ(image.image_is(), 1);
    EXPECT_EQ(image.angle_of_rotation_is(), 3);

    CStreamCmd batch(0x8C, 0x99);
    batch.skipped_paper_counter(2);
    batch.paper_counter2(0x0100);
    batch.status_is(6);
    EXPECT_EQ(DataOf(batch, 9), (Bytes{0, 0, 0, 2, 0, 0, 1, 0, 6}));

    CStreamCmd panel(0x84, 0);
    panel.data()[0] = 0x80;
    EXPECT_TRUE(panel.start_key());
    EXPECT_FALSE(panel.stop_key());

    CStreamCmd patch(0x85, 0);
    patch.patchcode(true);
    // Only the low four bits of 0x16 are kept, giving 6; joined with the 0x80 of patchcode(true)
    // that is 0x86.
    patch.patchcode_type(0x16); // 4 bits: 6
    EXPECT_EQ(patch.data()[0], 0x86);

    CStreamCmd eject(0xA1, 0);
    eject.eject(true);
    // The second setter must keep the bit of the first, since both flags live in byte 0: 0x80 and
    // 0x01 together.
    eject.doublefeed(true);
    EXPECT_EQ(eject.data()[0], 0x81);

    CStreamCmd byte0(0x8C, 0x98);
    byte0.black();
    byte0.rgb(CStreamCmd::enumRGB_TYPE(2));
    byte0.side(false); // back
    EXPECT_EQ(byte0.data()[0], 0x49);
    // Going from 0x49 to 0x08, these two calls clear 0x40 and 0x01 and leave 0x08 as it was.
    byte0.white();
    byte0.paper_is(false);
    EXPECT_EQ(byte0.data()[0], 0x08);
}

} // namespace stream_cmd_test
