// The sRGB step: matrices of every model, the per-pixel sums worked by hand,
// the formats passed through and the records refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "llipm/model/SRGBConversion.h"
#include "vs/support/IpImage.h"

using Qor::IMG_ORDER_LINE;
using Qor::IMG_ORDER_PIXEL;
using Qor::tagIMAGEINFO;
using namespace Qor::LLiPm;
using Tamor::CSRGBConversion;
using Tamor::kSRGBConversionInfoSize;
using Tamor::tagSRGBCONVERSIONINFO;

// A namespace of the file's own: it builds in one unit with other tests.
namespace srgb_conversion_test {

using Bytes = std::vector<unsigned char>;

// A 24-bit pixel-order image of the given pixels, one line per row, with
// two junk bytes of padding after each line.
CImg ColorImage(const std::vector<Bytes>& rows, long spp = 3, unsigned long order = IMG_ORDER_PIXEL)
{
    // Width counts pixels while sync counts bytes: a row of 6 bytes is 2 pixels wide with spp 3
    // and 6 pixels wide with spp 1, and sync is 8 in both cases. All rows must be as long as
    // rows[0], and rows must not be empty.
    const long width = static_cast<long>(rows[0].size()) / spp;
    const long sync = static_cast<long>(rows[0].size()) + 2;
    CImg img;
    EXPECT_TRUE(img.createImg(width, static_cast<long>(rows.size()), sync, 8, spp, order));
    tagIMAGEINFO* info = img;
    // The junk goes over the whole buffer before the rows are copied in, so what stays between the
    // lines is known. The expected byte lists below spell it out as 0xA5, 0xA5.
    std::memset(info->lpImage, qortest::kPadJunk, info->tImageSize);
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(info->lpImage + y * sync, rows[y].data(), rows[y].size());
    return img;
}

// Takes the padding along with the pixels, so a comparison of two contents also catches a write
// past the end of a line.
Bytes Content(CImg& img)
{
    const tagIMAGEINFO* info = img;
    return Bytes(info->lpImage, info->lpImage + info->tImageSize);
}

// The braces zero the record, matrix included. A test of the given type must therefore fill in
// Matrix itself, unless a matrix of zeros is what it wants.
tagSRGBCONVERSIONINFO Record(long type)
{
    tagSRGBCONVERSIONINFO r{};
    r.ulSize = kSRGBConversionInfoSize;
    r.Type = type;
    return r;
}

// The record comes by value, so a temporary from Record() can be passed and the filter gets the
// address of a local copy. That copy is gone once the call returns.
RTN Convert(CSRGBConversion& f, CImg& img, tagSRGBCONVERSIONINFO record) { return f.IPInterface(img, &record); }

TEST(SRGBConversion, ModelMatrixOnWhiteAndBlue)
{
    // Matrix A:  (0, 0, 255): (3*255 + 512) >> 10 = 1; (-94*255 + 512) >> 10
    // is negative: 0; (1136*255 + 512) >> 10 = 283: 255.  White: every row
    // sums to at least 1024.
    for (long type : {Tamor::SRGB_CONVERSION_FEEDER, Tamor::SRGB_CONVERSION_FLATBED}) {
        // A new filter for each type: a matrix held from the feeder pass cannot make the flatbed
        // pass succeed.
        CSRGBConversion f;
        // White is a close call that needs the rounding half. The first row of matrix A totals 931
        // + 88 + 3 = 1022, and (1022*255 + 512) >> 10 = 261122 >> 10 = 255; without the 512 it
        // would be 254.
        CImg img = ColorImage({{255, 255, 255, 0, 0, 255}, {0, 0, 0, 100, 50, 20}});
        ASSERT_EQ(RTN_OK, Convert(f, img, Record(type)));
        const tagIMAGEINFO* info = img;
        // (100, 50, 20): (93100 + 4400 + 60 + 512) >> 10 = 95;
        // (14700 + 48450 - 1880 + 512) >> 10 = 60;
        // (17400 - 14350 + 22720 + 512) >> 10 = 25.
        const Bytes expected = {255, 255, 255, 1, 0, 255, 0xA5, 0xA5, 0, 0, 0, 95, 60, 25, 0xA5, 0xA5};
        EXPECT_EQ(expected, Bytes(info->lpImage, info->lpImage + info->tImageSize));
    }
}

TEST(SRGBConversion, EveryOutputComesFromThePixelBeforeConversion)
{
    // A matrix that exchanges the first and the last sample: an in-place
    // sum that read an already written sample would show.
    tagSRGBCONVERSIONINFO r = Record(Tamor::SRGB_CONVERSION_GIVEN);
    // In this fixed point 1024 stands for one: (30*1024 + 512) >> 10 = 30. Row r of the matrix
    // makes output sample r, its columns weighing the three input samples in memory order.
    const long swap[3][3] = {{0, 0, 1024}, {0, 1024, 0}, {1024, 0, 0}};
    std::memcpy(r.Matrix, swap, sizeof swap);
    CSRGBConversion f;
    // Sums that read back their own output would turn 10, 20, 30 into 30, 20, 30, because the last
    // sample would pick up the new first one. The second pixel would likewise end in 0 instead of
    // 200.
    CImg img = ColorImage({{10, 20, 30, 200, 100, 0}});
    ASSERT_EQ(RTN_OK, Convert(f, img, r));
    const Bytes expected = {30, 20, 10, 0, 100, 200, 0xA5, 0xA5};
    EXPECT_EQ(expected, Content(img));
}

TEST(SRGBConversion, HugeGivenCoefficientsSumExactly)
{
    // The caller's matrix may hold any long: 200 * (LONG_MAX / 2) does not
    // fit a long, yet the rows' sums are exact (UBSan watches): 0 for the
    // first, 7 * 1024 for the other two.
    tagSRGBCONVERSIONINFO r = Record(Tamor::SRGB_CONVERSION_GIVEN);
    const long big = LONG_MAX / 2;
    const long m[3][3] = {{big, -big, 0}, {-big, big, 1024}, {0, 0, 1024}};
    std::memcpy(r.Matrix, m, sizeof m);
    CSRGBConversion f;
    // The first two samples must be equal for the huge products to cancel. What is left is 0 in
    // the first row and 7 * 1024 in the others, and (7*1024 + 512) >> 10 = 7.
    CImg img = ColorImage({{200, 200, 7}});
    ASSERT_EQ(RTN_OK, Convert(f, img, r));
    const Bytes expected = {0, 7, 7, 0xA5, 0xA5};
    EXPECT_EQ(expected, Content(img));
}

TEST(SRGBConversion, OtherFormatsPassUnchanged)
{
    const struct {
        const char* what;
        long spp;
        unsigned long order;
    } cases[] = {{"gray", 1, IMG_ORDER_PIXEL}, {"line order", 3, IMG_ORDER_LINE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSRGBConversion f;
        // The first row begins with 0, 0, 255, which the feeder matrix would turn into 1, 0, 255
        // in a pixel-order colour image. A conversion applied here by mistake would therefore
        // show.
        CImg img = ColorImage({{0, 0, 255, 9, 9, 9}, {1, 2, 3, 4, 5, 6}}, c.spp, c.order);
        const Bytes before = Content(img);
        EXPECT_EQ(RTN_OK, Convert(f, img, Record(Tamor::SRGB_CONVERSION_FEEDER)));
        EXPECT_EQ(before, Content(img));
    }
    CSRGBConversion f;
    // An image that was never created counts as nothing to do, not as a bad parameter.
    CImg empty;
    EXPECT_EQ(RTN_OK, Convert(f, empty, Record(Tamor::SRGB_CONVERSION_FEEDER)));
}

TEST(SRGBConversion, RefusedRecordsAndBandsLeaveEverythingUnchanged)
{
    CImg img = ColorImage({{0, 0, 255}});
    const Bytes before = Content(img);

    CSRGBConversion f;
    EXPECT_EQ(RTN_PAR, Convert(f, img, Record(3)));
    EXPECT_EQ(RTN_PAR, Convert(f, img, Record(-1)));
    EXPECT_EQ(before, Content(img));

    // Held: a given matrix of zeros, which clears every pixel.
    tagSRGBCONVERSIONINFO zero = Record(Tamor::SRGB_CONVERSION_GIVEN);
    // Calls setInfo by itself, so the matrix stays held in f for the IP call further down. The
    // calls in between must all be refused for that matrix to survive.
    ASSERT_EQ(RTN_OK, f.setInfo(img, &zero));
    EXPECT_EQ(RTN_PAR, f.setInfo(img, nullptr));
    // One long too short and one long too long: the size has to match exactly, so a larger record
    // is refused as well.
    for (long n : {static_cast<long>(kSRGBConversionInfoSize - sizeof(long)),
                   static_cast<long>(kSRGBConversionInfoSize + sizeof(long))}) {
        qortest::SizedRecord<tagSRGBCONVERSIONINFO> bad(n);
        // The type is a valid one, leaving the size as the reason for refusal. Had the record been
        // taken, IP would give 1, 0, 255 below and not the zeros of the held matrix.
        bad->Type = Tamor::SRGB_CONVERSION_FEEDER;
        EXPECT_EQ(RTN_PAR, f.setInfo(img, bad.get())) << n;
        EXPECT_EQ(RTN_PAR, f.setInfoFirst(img, bad.get())) << n;
    }
    // The refused records changed nothing: the held matrix still clears.
    ASSERT_EQ(RTN_OK, f.IP(img));
    // Each sum is 0, and (0 + 512) >> 10 = 0. The two padding bytes keep their junk even though
    // the pixel is cleared.
    EXPECT_EQ(Bytes({0, 0, 0, 0xA5, 0xA5}), Content(img));

    // A record that claims more lines than its buffer holds.
    CImg tall = ColorImage({{0, 0, 255}});
    // Changes the height alone; the buffer and tImageSize still describe one line. Converting the
    // second line would run past the buffer.
    static_cast<tagIMAGEINFO*>(tall)->lHeight = 2;
    EXPECT_EQ(RTN_PAR, Convert(f, tall, Record(Tamor::SRGB_CONVERSION_FEEDER)));
    // The tall image was built from the same pixel as img, so the earlier copy serves here too.
    // Content goes by tImageSize, not lHeight, and so stays inside the buffer.
    EXPECT_EQ(before, Content(tall));
}

TEST(SRGBConversion, EveryModelsMatrices)
{
    using Get = std::function<SRGBMatrixRow*(long[3][3], long)>;
    // Several models share a matrix, so each distinct one is written once and the cases below
    // refer to it by letter.
    const long A[3][3] = {{931, 88, 3}, {147, 969, -94}, {174, -287, 1136}};
    const long B[3][3] = {{835, 80, 107}, {87, 757, 178}, {112, -108, 1019}};
    const long C[3][3] = {{1378, -59, -297}, {-109, 1314, -181}, {-49, -260, 1332}};
    const long D[3][3] = {{1012, 104, -93}, {-61, 1058, 26}, {28, -177, 1171}};
    const long E[3][3] = {{807, 204, 11}, {36, 1005, -18}, {64, -55, 1013}};
    const long F[3][3] = {{1048, 81, -107}, {55, 1139, -172}, {253, -379, 1149}};
    const long G[3][3] = {{1042, 96, -116}, {19, 1165, -162}, {-2, -71, 1096}};
    const long H[3][3] = {{1156, -21, -112}, {121, 1005, -103}, {174, -210, 1058}};
    const long I[3][3] = {{831, 167, 24}, {133, 892, -3}, {217, -135, 941}};
    const long J[3][3] = {{1097, 101, -175}, {121, 1272, -370}, {296, -559, 1286}};
    const long K[3][3] = {{1101, 0, -79}, {113, 1092, -182}, {259, -372, 1136}};
    const long L[3][3] = {{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}};
    const long M[3][3] = {{1060, 78, -116}, {115, 1071, -164}, {247, -384, 1160}};
    const long N[3][3] = {{1166, -91, -52}, {136, 1142, -255}, {221, -447, 1249}};
    const long O[3][3] = {{1461, -397, -42}, {-147, 1388, -218}, {299, -639, 1363}};
    struct Case {
        const char* what;
        Get get;
        long type;
        // Points at the first row of one of the local arrays above, which therefore have to
        // outlive the cases.
        const long (*expected)[3];
    };
// Expands to three cases for one model and type, with the expected matrices given in the order
// flatbed, feeder, feeder photo. QOR_CASES(Garro, D, E, E, 0) expects D from the flatbed getter
// and E from both feeder getters.
#define QOR_CASES(ns, flat, feed, photo, type)                                                                         \
    Case{#ns " flatbed", ns::getSRGBMatrixFlatbed, type, flat},                                                        \
        Case{#ns " feeder", ns::getSRGBMatrixFeeder, type, feed}, Case                                                 \
    {                                                                                                                  \
#ns " feeder photo", ns::getSRGBMatrixFeederPhoto, type, photo                                                 \
    }
    // Where a model is listed with several types, the type picks the matrix: Ollin gives J for 1
    // but K for 0 and 2, Sorin gives L for 0 and M for 1.
    const Case cases[] = {
        QOR_CASES(Tamor, A, A, A, 0),  QOR_CASES(Brakk, A, A, A, 1), QOR_CASES(Yarne, C, B, B, 0),
        QOR_CASES(Garro, D, E, E, 0),  QOR_CASES(Lumet, F, F, G, 0), QOR_CASES(Wispen, F, F, G, 0),
        QOR_CASES(Merrow, H, H, H, 0), QOR_CASES(Pirel, I, I, I, 0), QOR_CASES(Istel, I, I, I, 1),
        QOR_CASES(Ollin, J, J, J, 1),  QOR_CASES(Ollin, K, K, K, 0), QOR_CASES(Ollin, K, K, K, 2),
        QOR_CASES(Velan, L, L, L, 1),  QOR_CASES(Sorin, L, L, L, 0), QOR_CASES(Sorin, M, M, M, 1),
        QOR_CASES(Quenta, N, N, N, 0), QOR_CASES(Rilbo, O, O, O, 1),
    };
#undef QOR_CASES
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(c.type));
        long m[3][3];
        // Filled with junk first, so an entry that the getter fails to write cannot match by
        // chance, not even an expected 0 such as the one in K.
        std::memset(m, 0x5A, sizeof m);
        // The getter has to return the array it was handed, as well as fill it.
        EXPECT_EQ(m, c.get(m, c.type));
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(c.expected[r][k], m[r][k]) << r << "," << k;
    }
}

} // namespace srgb_conversion_test
