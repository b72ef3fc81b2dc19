// The interim image-processing hook alone, with settings from a driver
// probed against the scanner emulator: JPEG pieces gathered and decoded at
// the scanner window's size, pages laid out as the application's window
// asks (1 bit, gray, colour), the band and whole-page roads, the blank-page
// decision, page information; and the model's piece record, gamma step and
// image truncation.  Decoded pixels are checked against a plain libjpeg
// decode of the same stream; 1-bit pages against the fixed threshold rule
// (below 128 is black, most significant bit first).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/BareJpeg.h"
#include "vs/support/JpegForms.h"
#include "vs/Command/SenseCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Image/Img.h"
#include "vs/Tamor_LLiPm/InterimLLiPmCtrl.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"
#include "vs/Tamor_LLiPm/ModelPipeline.h"
#include "vs/Tamor_LLiPm/ScanSequenceHookTamor.h"
#include "vs/support/ScanSetup.h"

using Bytes = std::vector<unsigned char>;
using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using qortest::ScanSetup;

namespace {

// A page of width x height with a pattern that crosses the threshold.
Bytes Pattern(int width, int height, int components)
{
    Bytes p(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                p[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<unsigned char>(((x / 8 + y / 8) % 2 ? 230 : 20) + 10 * c);
    return p;
}

Bytes Jpeg(int width, int height, int components)
{
    Bytes pixels = Pattern(width, height, components);
    return qortest::BareEncode(pixels.data(), width, height, components, width * components, 90);
}

qortest::BareImage Decoded(const Bytes& stream)
{
    qortest::BareImage img;
    qortest::BareDecode(stream.data(), stream.size(), img);
    return img;
}

// A piece of scanner data as the scan stage hands it on.
std::unique_ptr<CImg> Piece(const unsigned char* data, std::size_t n)
{
    std::unique_ptr<CImg> piece(new CImg);
    piece->createJpg(2048, 8, 1, 100, 100, std::max<std::size_t>(n, 1));
    tagIMAGEINFO* info = *piece;
    std::copy(data, data + n, info->lpImage);
    info->tImageSize = n;
    return piece;
}

// The stream's pieces (cut into parts pieces) through First, Middle and
// Last of the decompression or the band road.
bool Gather(ILLiPmCtrl& ctrl, const Bytes& stream, int parts, CImg& out, bool band)
{
    const std::size_t step = (stream.size() + parts - 1) / parts;
    for (int i = 0; i < parts; ++i) {
        const std::size_t at = std::min(stream.size(), i * step);
        auto piece = Piece(stream.data() + at, std::min(step, stream.size() - at));
        CImg ignored;
        bool ok =
            i == 0
                ? (band ? ctrl.SimplexFirst(&ignored, piece.get()) : ctrl.DecompSimplexFirst(&ignored, piece.get()))
                : (band ? ctrl.SimplexMiddle(&ignored, piece.get()) : ctrl.DecompSimplexMiddle(&ignored, piece.get()));
        if (!ok)
            return false;
    }
    CImg empty;
    return band ? ctrl.SimplexLast(&out, &empty) : ctrl.DecompSimplexLast(&out, &empty);
}

Bytes Pixels(CImg& img)
{
    const tagIMAGEINFO* info = img;
    return Bytes(info->lpImage, info->lpImage + info->tImageSize);
}

// The expected page: the reference decode cropped or padded (white) to
// width x height, laid out as bps/spp ask.
Bytes Expected(const qortest::BareImage& ref, long width, long height, int bps, int spp)
{
    const long sync = bps == 1 ? (width + 7) / 8 : width * spp;
    Bytes out(static_cast<std::size_t>(sync * height), bps == 1 ? 0x00 : 0xFF);
    for (long y = 0; y < std::min<long>(height, ref.height); ++y)
        for (long x = 0; x < std::min<long>(width, ref.width); ++x) {
            const unsigned char* s = &ref.pixels[(static_cast<std::size_t>(y) * ref.width + x) * ref.components];
            const int gray = ref.components == 3 ? (s[0] + s[1] + s[2]) / 3 : s[0];
            if (bps == 1) {
                if (gray < 128)
                    out[y * sync + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            } else {
                for (int c = 0; c < spp; ++c)
                    out[y * sync + x * spp + c] = spp == ref.components ? s[c] : static_cast<unsigned char>(gray);
            }
        }
    return out;
}

class InterimLLiPmTest : public qortest::SettingsTest {
protected:
    void Settings(const ScanSetup& s)
    {
        SettingsTest::Settings(s);
        ctrl_.reset(LLiPmCtrl(driver_.get()));
        ASSERT_TRUE(ctrl_);
    }
    std::unique_ptr<ILLiPmCtrl> ctrl_;
};

} // namespace

TEST_F(InterimLLiPmTest, PiecesOfASideGiveOnePage)
{
    // 100 dpi, a window of 1 x 1.5 inches: 100 x 150 pixels, as the stream.
    for (int components : {1, 3}) {
        ScanSetup s;
        s.mode = components == 3 ? qortest::COLOUR : qortest::GRAY;
        Settings(s);
        const Bytes stream = Jpeg(100, 150, components);
        const Bytes expected = Expected(Decoded(stream), 100, 150, 8, components);
        for (int parts : {1, 2, 7}) {
            CImg page;
            ASSERT_TRUE(Gather(*ctrl_, stream, parts, page, false)) << parts;
            const tagIMAGEINFO* info = page;
            EXPECT_EQ(100, info->lWidth);
            EXPECT_EQ(150, info->lHeight);
            EXPECT_EQ(8, info->lBps);
            EXPECT_EQ(components, info->lSpp);
            EXPECT_EQ(0u, info->ulRGBOrder);
            EXPECT_EQ(100, info->lXResolution);
            EXPECT_EQ(expected, Pixels(page)) << components << " in " << parts << " pieces";
        }
    }
}

TEST_F(InterimLLiPmTest, DecodedPageHasTheScannerWindowsSize)
{
    Settings(ScanSetup{}); // gray, 100 x 150
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"larger stream is cropped", 130, 170}, {"smaller stream is padded white", 60, 90}};
    for (const Case& c : cases) {
        const Bytes stream = Jpeg(c.width, c.height, 1);
        CImg page;
        ASSERT_TRUE(Gather(*ctrl_, stream, 3, page, false)) << c.name;
        EXPECT_EQ(Expected(Decoded(stream), 100, 150, 8, 1), Pixels(page)) << c.name;
    }
}

TEST_F(InterimLLiPmTest, PagesHaveTheApplicationsLayout)
{
    struct Case {
        const char* name;
        qortest::Composition mode;
        int components; // of the scanner's stream
        int bps, spp;
        long sync;
    } cases[] = {
        {"black and white", qortest::BW, 1, 1, 1, 13}, // (100 + 7) / 8
        {"gray", qortest::GRAY, 1, 8, 1, 100},
        {"colour", qortest::COLOUR, 3, 8, 3, 300},
    };
    for (const Case& c : cases) {
        ScanSetup s;
        s.mode = c.mode;
        Settings(s);
        const Bytes stream = Jpeg(100, 150, c.components);
        CImg decoded;
        ASSERT_TRUE(Gather(*ctrl_, stream, 2, decoded, false)) << c.name;
        CImg page;
        ASSERT_TRUE(ctrl_->SimplexFilter(&page, &decoded)) << c.name;
        const tagIMAGEINFO* info = page;
        EXPECT_EQ(100, info->lWidth) << c.name;
        EXPECT_EQ(150, info->lHeight) << c.name;
        EXPECT_EQ(c.bps, info->lBps) << c.name;
        EXPECT_EQ(c.spp, info->lSpp) << c.name;
        EXPECT_EQ(c.sync, info->lSync) << c.name;
        EXPECT_EQ(Expected(Decoded(stream), 100, 150, c.bps, c.spp), Pixels(page)) << c.name;
    }
}

TEST_F(InterimLLiPmTest, BandRoadAndPageRoadGiveTheSamePage)
{
    for (qortest::Composition mode : {qortest::BW, qortest::GRAY}) {
        ScanSetup s;
        s.mode = mode;
        Settings(s);
        const Bytes stream = Jpeg(120, 140, 1); // cropped and padded on the way
        CImg band_page, band_out, whole_page, whole_out;
        ASSERT_TRUE(Gather(*ctrl_, stream, 4, band_page, true));
        ASSERT_TRUE(ctrl_->NormalFilter(&band_out, &band_page));
        std::unique_ptr<ILLiPmCtrl> other(LLiPmCtrl(driver_.get()));
        ASSERT_TRUE(Gather(*other, stream, 2, whole_page, false));
        ASSERT_TRUE(other->SimplexFilter(&whole_out, &whole_page));
        EXPECT_EQ(Pixels(whole_out), Pixels(band_out)) << mode;
        EXPECT_EQ(static_cast<const tagIMAGEINFO*>(whole_out)->lSync,
                  static_cast<const tagIMAGEINFO*>(band_out)->lSync);
    }
}

TEST_F(InterimLLiPmTest, ImageCarryingBothSidesHoldsThemSideBySide)
{
    Settings(ScanSetup{});
    const Bytes stream = Jpeg(200, 150, 1);
    const qortest::BareImage ref = Decoded(stream);
    auto piece = Piece(stream.data(), stream.size());
    CImg ignored, ignored2, front, back, empty;
    ASSERT_TRUE(ctrl_->DuplexFirst(&ignored, &ignored2, piece.get()));
    ASSERT_TRUE(ctrl_->DuplexLast(&front, &back, &empty));
    // The back is the right half of the reference.
    qortest::BareImage right = ref;
    right.width = 100;
    for (int y = 0; y < 150; ++y)
        std::copy(&ref.pixels[y * 200 + 100], &ref.pixels[y * 200 + 200], &right.pixels[y * 100]);
    EXPECT_EQ(Expected(ref, 100, 150, 8, 1), Pixels(front));
    EXPECT_EQ(Expected(right, 100, 150, 8, 1), Pixels(back));
}

TEST_F(InterimLLiPmTest, WhatCannotBeDecodedIsAFailure)
{
    Settings(ScanSetup{});
    Bytes garbage(5000, 0x5A);
    CImg page, empty, out;
    EXPECT_FALSE(Gather(*ctrl_, garbage, 2, page, false));
    EXPECT_TRUE(page.isNull());
    EXPECT_FALSE(ctrl_->DecompSimplexLast(&page, &empty)); // no pieces at all
    // A truncated stream still decodes (the rest of the page is what the
    // decoder makes of it), with the window's size.
    const Bytes stream = Jpeg(100, 150, 1);
    Bytes cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    ASSERT_TRUE(Gather(*ctrl_, cut, 2, page, false));
    EXPECT_EQ(150, static_cast<const tagIMAGEINFO*>(page)->lHeight);
    // A filter needs an 8-bit page.
    EXPECT_FALSE(ctrl_->SimplexFilter(&out, &empty));
}

TEST_F(InterimLLiPmTest, StreamLargerThanTheScannerCanSendIsRefused)
{
    // 600 dpi colour: the largest window is 5100 x 8400 pixels a side.
    ScanSetup s;
    s.mode = qortest::COLOUR;
    s.dpi = 600;
    Settings(s);
    const Bytes hostile = qortest::HostileJpeg();
    ASSERT_FALSE(hostile.empty());
    CImg page, front, back, empty;
    EXPECT_FALSE(Gather(*ctrl_, hostile, 1, page, false));
    EXPECT_TRUE(page.isNull());
    auto piece = Piece(hostile.data(), hostile.size());
    ASSERT_TRUE(ctrl_->DecompDuplexFirst(&empty, &empty, piece.get()));
    EXPECT_FALSE(ctrl_->DecompDuplexLast(&front, &back, &empty));
    EXPECT_TRUE(front.isNull() && back.isNull());
    // One side may be the largest window; two sides side by side twice as wide.
    const std::string log = Log();
    for (const char* bound : {"5100 x 8400", "10200 x 8400"})
        EXPECT_NE(std::string::npos,
                  log.find("]initJpegDecompress() 'image of 16384 x 32304 pixels with 3 components exceeds " +
                           std::string(bound) + " with 3'"))
            << bound << "\n"
            << log;
    // A stream just inside the largest window still decodes: a page wider
    // than the window (which is cropped) but not wider than the scanner.
    const Bytes wide = Jpeg(5100, 16, 3);
    ASSERT_TRUE(Gather(*ctrl_, wide, 2, page, false));
    EXPECT_EQ(600, static_cast<const tagIMAGEINFO*>(page)->lWidth); // the window's inch
}

TEST_F(InterimLLiPmTest, BlankPageDecisionOnTheThreshold)
{
    // Gray at 300 dpi, level 30: threshold 266 (168 + (462 - 168) x 10 / 30).
    ScanSetup s;
    s.dpi = 300;
    s.skip_blank = true;
    s.blank_level = 30;
    Settings(s);
    ctrl_->set_blankpage_info(100, 166, 200, 67);
    EXPECT_TRUE(ctrl_->skip_page(ILLiPmCtrl::SIDE_FRONT)); // 266: skip
    EXPECT_FALSE(ctrl_->skip_page(ILLiPmCtrl::SIDE_BACK)); // 267: keep
    ctrl_->set_blankpage_info(0, 0, 0, 0);
    EXPECT_TRUE(ctrl_->skip_page(ILLiPmCtrl::SIDE_BACK));
    // Without the application asking, nothing is skipped.
    s.skip_blank = false;
    Settings(s);
    ctrl_->set_blankpage_info(0, 0, 0, 0);
    EXPECT_FALSE(ctrl_->skip_page(ILLiPmCtrl::SIDE_FRONT));
}

TEST_F(InterimLLiPmTest, PageInformationIsKeptAndNothingIsDetected)
{
    ScanSetup s;
    s.dpi = 300;
    Settings(s);
    auto* interim = static_cast<CInterimLLiPmCtrl*>(ctrl_.get());
    CStreamCmd paper(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_PAPER_INFORMATION);
    paper.paper_length(2400); // 2 inches at the unit 1/1200
    ctrl_->set_paper_length(ILLiPmCtrl::SIDE_BACK, &paper);
    EXPECT_EQ(600, interim->paper_length(ILLiPmCtrl::SIDE_BACK));
    CStreamCmd area(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_IMAGE_AREA);
    area.autosize_length(1200);
    ctrl_->set_paper_length(ILLiPmCtrl::SIDE_FRONT, &area);
    EXPECT_EQ(300, interim->paper_length(ILLiPmCtrl::SIDE_FRONT));
    CStreamCmd margins(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_MARGINS);
    margins.margin_left(40), margins.margin_top(80), margins.margin_right(120), margins.margin_bottom(4);
    ctrl_->set_margin(ILLiPmCtrl::SIDE_FRONT, &margins);
    const long* m = interim->margins(ILLiPmCtrl::SIDE_FRONT);
    EXPECT_EQ((std::vector<long>{10, 20, 30, 1}), std::vector<long>(m, m + 4));

    // Corner points and paper size stay as the scanner reported them.
    CStreamCmd points(CStreamCmd::TYPE_AREA_INFORMATION, CStreamCmd::ID_FOUR_POINTS_AFTER);
    points.p4_lowerrightx(77);
    area.autosize_width(99);
    ctrl_->get_4points(ILLiPmCtrl::SIDE_FRONT, &points, &margins);
    ctrl_->get_papersize(ILLiPmCtrl::SIDE_FRONT, &area, &margins);
    EXPECT_EQ(77, points.p4_lowerrightx());
    EXPECT_EQ(99, area.autosize_width());
    EXPECT_EQ(1200, area.autosize_length());
    EXPECT_EQ(0, ctrl_->get_angle_of_rotation(ILLiPmCtrl::SIDE_FRONT));
    EXPECT_EQ(0, ctrl_->get_patchcode_type(ILLiPmCtrl::SIDE_BACK));
    EXPECT_STREQ("", ctrl_->get_micr_text(ILLiPmCtrl::SIDE_FRONT));
}

TEST_F(InterimLLiPmTest, PieceRecordOfTheScannerSide)
{
    struct Case {
        qortest::Composition mode;
        int dpi;
        long sync;
    } cases[] = {{qortest::GRAY, 300, 2048}, {qortest::COLOUR, 600, 6144}, {qortest::BW, 200, 2048}};
    for (const Case& c : cases) {
        ScanSetup s;
        s.mode = c.mode;
        s.dpi = c.dpi;
        Settings(s);
        tagIMAGEINFO record{};
        record.lpImage = reinterpret_cast<unsigned char*>(&record); // overwritten with null
        EXPECT_EQ(c.sync * 500, MakeImageInfo_for_PieceImage(record, driver_.get()));
        EXPECT_EQ(sizeof(tagIMAGEINFO), record.ulSize);
        EXPECT_EQ(nullptr, record.lpImage);
        EXPECT_EQ(2048, record.lWidth);
        EXPECT_EQ(500, record.lHeight);
        EXPECT_EQ(8, record.lBps); // the scanner scans 1-bit windows in gray
        EXPECT_EQ(c.sync / 2048, record.lSpp);
        EXPECT_EQ(c.sync, record.lSync);
        EXPECT_EQ(static_cast<unsigned long>(c.sync * 500), record.tImageSize);
        EXPECT_EQ(3u, record.ulRGBOrder);
        EXPECT_EQ(c.dpi, record.lXResolution);
        EXPECT_EQ(c.dpi, record.lYResolution);
    }
}

// Colour curve at neutral brightness and contrast, one for every channel:
// 379 (1.16 x / 255)^(1 / 2.2) - 107 + 0.5: 64 -> 109, 128 -> 189.
TEST(ModelPipeline, GammaStepBuildsTheModelCurves)
{
    Qor::LLiPm::tagGRCINFO record{};
    record.ulSize = sizeof record;
    record.ucBrightness = 128;
    record.ucContrast = 128;
    CImg empty;
    // An empty image is refused, but its curves are built all the same.
    LLiPm_GRC(empty, &record, Qor::LLiPm::COLOR_MODE_COLOR, false);
    for (int t = 1; t < Qor::LLiPm::kGRCTables; ++t) {
        EXPECT_EQ(0, record.table[t][0]) << t;
        EXPECT_EQ(109, record.table[t][64]) << t;
        EXPECT_EQ(189, record.table[t][128]) << t;
        EXPECT_EQ(255, record.table[t][255]) << t;
    }
    EXPECT_NE(0, LLiPm_GRC(empty, nullptr, Qor::LLiPm::COLOR_MODE_GRAY, false));
}

TEST(ModelPipeline, TruncateToTheResidue)
{
    struct Case {
        const char* name;
        long width, height, spp;
        unsigned long order;
        long residue;
        long lines;
    } cases[] = {
        {"gray, a line and a half short", 100, 10, 1, 0, 150, 8},
        {"planar colour counts three planes a line", 100, 10, 3, 1, 301, 8},
        {"interleaved colour", 100, 10, 3, 0, 300, 9},
        {"residue beyond the image", 100, 10, 1, 0, 5000, 0},
    };
    for (const Case& c : cases) {
        CImg img;
        ASSERT_TRUE(img.createImg(c.width, c.height, 8, c.spp, c.order));
        CSenseCmd sense;
        sense.information_bytes(c.residue);
        truncate_cimg(img, sense);
        const tagIMAGEINFO* info = img;
        EXPECT_EQ(c.lines, info->lHeight) << c.name;
        const long line = c.width * c.spp; // a whole line: every plane, or every sample
        EXPECT_EQ(static_cast<unsigned long>(line * c.lines), info->tImageSize) << c.name;
    }
}
