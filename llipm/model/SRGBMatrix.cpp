/*
 * Holds the fixed colour matrices and hands the right one to each model's three lookup functions.
 * A function names a constant and passes it to Fill, which copies the nine coefficients into the
 * caller's array and returns that array. Two macros write out the models that use one matrix, or
 * one pair chosen by type, for flatbed, feeder and photo alike; the four models whose uses differ
 * follow below them. Nothing is kept between calls.
 */
#include "llipm/model/SRGBMatrix.h"

namespace Qor {
namespace LLiPm {

namespace {

struct Matrix {
    long m[3][3];
};

// In every matrix here each row sums to 1022, 1023 or 1024, which keeps neutral colours neutral:
// for (255, 255, 255) a row of 1022 gives 1022 x 255 + 512 = 261122, and >> 10 is 255 again. A
// changed coefficient needs its row kept near that sum, or grays take on a tint.
constexpr Matrix kMatrixA = {{{931, 88, 3}, {147, 969, -94}, {174, -287, 1136}}};
constexpr Matrix kMatrixB = {{{835, 80, 107}, {87, 757, 178}, {112, -108, 1019}}};
constexpr Matrix kMatrixC = {{{1378, -59, -297}, {-109, 1314, -181}, {-49, -260, 1332}}};
constexpr Matrix kMatrixD = {{{1012, 104, -93}, {-61, 1058, 26}, {28, -177, 1171}}};
constexpr Matrix kMatrixE = {{{807, 204, 11}, {36, 1005, -18}, {64, -55, 1013}}};
constexpr Matrix kMatrixF = {{{1048, 81, -107}, {55, 1139, -172}, {253, -379, 1149}}};
constexpr Matrix kMatrixG = {{{1042, 96, -116}, {19, 1165, -162}, {-2, -71, 1096}}};
constexpr Matrix kMatrixH = {{{1156, -21, -112}, {121, 1005, -103}, {174, -210, 1058}}};
constexpr Matrix kMatrixI = {{{831, 167, 24}, {133, 892, -3}, {217, -135, 941}}};
constexpr Matrix kMatrixJ = {{{1097, 101, -175}, {121, 1272, -370}, {296, -559, 1286}}};
constexpr Matrix kMatrixK = {{{1101, 0, -79}, {113, 1092, -182}, {259, -372, 1136}}};
constexpr Matrix kMatrixL = {{{1062, 99, -138}, {99, 1244, -320}, {208, -469, 1284}}};
constexpr Matrix kMatrixM = {{{1060, 78, -116}, {115, 1071, -164}, {247, -384, 1160}}};
constexpr Matrix kMatrixN = {{{1166, -91, -52}, {136, 1142, -255}, {221, -447, 1249}}};
constexpr Matrix kMatrixO = {{{1461, -397, -42}, {-147, 1388, -218}, {299, -639, 1363}}};

// The type that selects Ollin's and Sorin's second matrices.
constexpr long kSecondType = 1;

// Copies element by element, as an array can't be assigned. The pointer returned is the caller's
// own m, so it lives as long as that array, which must have room for nine longs.
SRGBMatrixRow* Fill(long m[3][3], const Matrix& from)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = from.m[r][c];
    return m;
}

} // namespace

// A model with one matrix for all three uses.
#define QOR_SRGB_ONE_MATRIX(ns, matrix)                                                                                \
    SRGBMatrixRow* ns::getSRGBMatrixFlatbed(long m[3][3], long) { return Fill(m, matrix); }                            \
    SRGBMatrixRow* ns::getSRGBMatrixFeeder(long m[3][3], long) { return Fill(m, matrix); }                             \
    SRGBMatrixRow* ns::getSRGBMatrixFeederPhoto(long m[3][3], long) { return Fill(m, matrix); }

// A model whose type 1 selects its second matrix for all three uses.
#define QOR_SRGB_TYPED_MATRIX(ns, second, other)                                                                       \
    SRGBMatrixRow* ns::getSRGBMatrixFlatbed(long m[3][3], long type)                                                   \
    {                                                                                                                  \
        return Fill(m, type == kSecondType ? second : other);                                                          \
    }                                                                                                                  \
    SRGBMatrixRow* ns::getSRGBMatrixFeeder(long m[3][3], long type)                                                    \
    {                                                                                                                  \
        return Fill(m, type == kSecondType ? second : other);                                                          \
    }                                                                                                                  \
    SRGBMatrixRow* ns::getSRGBMatrixFeederPhoto(long m[3][3], long type)                                               \
    {                                                                                                                  \
        return Fill(m, type == kSecondType ? second : other);                                                          \
    }

// Some models share a constant, so editing one changes each model that names it: kMatrixA serves
// Tamor and Brakk, kMatrixL serves Velan and also Sorin for types other than 1. In the typed lines
// the matrix for type 1 comes first: Ollin takes kMatrixJ for type 1 and kMatrixK for 0, 2 or any
// other value.
QOR_SRGB_ONE_MATRIX(Tamor, kMatrixA)
QOR_SRGB_ONE_MATRIX(Brakk, kMatrixA)
QOR_SRGB_ONE_MATRIX(Merrow, kMatrixH)
QOR_SRGB_ONE_MATRIX(Pirel, kMatrixI)
QOR_SRGB_ONE_MATRIX(Istel, kMatrixI)
QOR_SRGB_ONE_MATRIX(Velan, kMatrixL)
QOR_SRGB_ONE_MATRIX(Quenta, kMatrixN)
QOR_SRGB_ONE_MATRIX(Rilbo, kMatrixO)
QOR_SRGB_TYPED_MATRIX(Ollin, kMatrixJ, kMatrixK)
QOR_SRGB_TYPED_MATRIX(Sorin, kMatrixM, kMatrixL)

#undef QOR_SRGB_ONE_MATRIX
#undef QOR_SRGB_TYPED_MATRIX

SRGBMatrixRow* Yarne::getSRGBMatrixFlatbed(long m[3][3], long) { return Fill(m, kMatrixC); }
// Normal and photo feeder scans share one matrix; only the flatbed differs.
SRGBMatrixRow* Yarne::getSRGBMatrixFeeder(long m[3][3], long) { return Fill(m, kMatrixB); }
SRGBMatrixRow* Yarne::getSRGBMatrixFeederPhoto(long m[3][3], long) { return Fill(m, kMatrixB); }

SRGBMatrixRow* Garro::getSRGBMatrixFlatbed(long m[3][3], long) { return Fill(m, kMatrixD); }
SRGBMatrixRow* Garro::getSRGBMatrixFeeder(long m[3][3], long) { return Fill(m, kMatrixE); }
SRGBMatrixRow* Garro::getSRGBMatrixFeederPhoto(long m[3][3], long) { return Fill(m, kMatrixE); }

SRGBMatrixRow* Lumet::getSRGBMatrixFlatbed(long m[3][3], long) { return Fill(m, kMatrixF); }
SRGBMatrixRow* Lumet::getSRGBMatrixFeeder(long m[3][3], long) { return Fill(m, kMatrixF); }
// Only photo mode leaves kMatrixF here; Wispen below picks the same three.
SRGBMatrixRow* Lumet::getSRGBMatrixFeederPhoto(long m[3][3], long) { return Fill(m, kMatrixG); }

SRGBMatrixRow* Wispen::getSRGBMatrixFlatbed(long m[3][3], long) { return Fill(m, kMatrixF); }
SRGBMatrixRow* Wispen::getSRGBMatrixFeeder(long m[3][3], long) { return Fill(m, kMatrixF); }
SRGBMatrixRow* Wispen::getSRGBMatrixFeederPhoto(long m[3][3], long) { return Fill(m, kMatrixG); }

} // namespace LLiPm
} // namespace Qor
