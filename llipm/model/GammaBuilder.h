// The gamma builders of the scanner models.  Each model namespace has a
// GammaBuilderImp whose calc operations give one curve value (0..255) for
// an input level x, a brightness (0..255, 128 neutral) and a contrast index
// (1..7, 4 neutral), and whose build operations fill a lookup table with
// the values of levels 0 .. n - 1 (the last argument, a variant word, is
// read by Ollin's builders only).  The builders hold no data: every
// operation is static.  The Merrow curves are the ones the pipeline uses;
// the others are offered to the library's callers.
#pragma once

#include "llipm/model/GammaCurve.h"

namespace Qor {
namespace LLiPm {
namespace Gamma {

// The curves of one model.
struct ModelCurves {
    BinaryCurve bin;
    ToneCurve errorDiffusion;
    ToneCurve gray;
    ToneCurve color;
};

extern const ModelCurves kMerrowCurves;
extern const ModelCurves kYarneCurves;
extern const ModelCurves kGarroCurves;
extern const ModelCurves kWispenCurves; // also Lumet's
extern const ModelCurves kOllinCurves;
extern const ModelCurves kOllinCurves2; // Ollin's second variant
extern const ModelCurves kVelanCurves;
extern const ModelCurves kBrakkCurves;
extern const ModelCurves kRilboCurves;
extern const ModelCurves kQuentaCurves;
extern const PhotoCurve kGrayPhotoCurve;
extern const PhotoCurve kColorPhotoCurve;

// The operations every model's builder offers, over the model's curves.
template <const ModelCurves& M> class GammaBuilderOf {
public:
    static int calcBinGamma(double x, unsigned char /*brightness*/, unsigned char index)
    {
        return BinaryValue(M.bin, x, index);
    }
    static double calcBinGammaInv(int y, unsigned char /*brightness*/, unsigned char index)
    {
        return BinaryInverse(M.bin, y, index);
    }
    static int calcErrorDiffusionGamma(double x, unsigned char brightness, unsigned char index)
    {
        return ToneValue(M.errorDiffusion, x, brightness, index);
    }
    static int calcGrayGamma(double x, unsigned char brightness, unsigned char index)
    {
        return ToneValue(M.gray, x, brightness, index);
    }
    static int calcColorGamma(double x, unsigned char brightness, unsigned char index)
    {
        return ToneValue(M.color, x, brightness, index);
    }

    static void buildBinGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                              int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcBinGamma(x, brightness, index); });
    }
    static void buildErrorDiffusionGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                                         int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcErrorDiffusionGamma(x, brightness, index); });
    }
    static void buildGrayGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                               int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcGrayGamma(x, brightness, index); });
    }
    static void buildColorGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                                int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcColorGamma(x, brightness, index); });
    }
};

// The photo curves of the models that have them.
class PhotoGammaBuilder {
public:
    static int calcGrayPhotoGamma(double x, unsigned char brightness, unsigned char index)
    {
        return PhotoValue(kGrayPhotoCurve, x, brightness, index);
    }
    static int calcColorPhotoGamma(double x, unsigned char brightness, unsigned char index)
    {
        return PhotoValue(kColorPhotoCurve, x, brightness, index);
    }
    static void buildGrayPhotoGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                                    int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcGrayPhotoGamma(x, brightness, index); });
    }
    static void buildColorPhotoGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                                     int /*variant*/)
    {
        FillCurve(lut, n, [&](double x) { return calcColorPhotoGamma(x, brightness, index); });
    }
};

} // namespace Gamma

namespace Merrow {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kMerrowCurves> {};
} // namespace Merrow

namespace Yarne {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kYarneCurves> {};
} // namespace Yarne

namespace Garro {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kGarroCurves> {};
} // namespace Garro

namespace Lumet {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kWispenCurves>, public Gamma::PhotoGammaBuilder {};
} // namespace Lumet

namespace Wispen {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kWispenCurves>, public Gamma::PhotoGammaBuilder {};
} // namespace Wispen

namespace Velan {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kVelanCurves> {};
} // namespace Velan

namespace Brakk {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kBrakkCurves> {};
} // namespace Brakk

namespace Rilbo {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kRilboCurves> {};
} // namespace Rilbo

namespace Quenta {
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kQuentaCurves> {};
} // namespace Quenta

namespace Ollin {
// Two sets of curves: the calc operations give the first, the ...2
// operations the second; the build operations take the second when the
// variant word is 1, else the first.
class GammaBuilderImp : public Gamma::GammaBuilderOf<Gamma::kOllinCurves> {
    using First = Gamma::GammaBuilderOf<Gamma::kOllinCurves>;
    using Second = Gamma::GammaBuilderOf<Gamma::kOllinCurves2>;

public:
    static constexpr int kSecondVariant = 1;

    static int calcBinGamma2(double x, unsigned char brightness, unsigned char index)
    {
        return Second::calcBinGamma(x, brightness, index);
    }
    static double calcBinGammaInv2(int y, unsigned char brightness, unsigned char index)
    {
        return Second::calcBinGammaInv(y, brightness, index);
    }
    static int calcErrorDiffusionGamma2(double x, unsigned char brightness, unsigned char index)
    {
        return Second::calcErrorDiffusionGamma(x, brightness, index);
    }
    static int calcGrayGamma2(double x, unsigned char brightness, unsigned char index)
    {
        return Second::calcGrayGamma(x, brightness, index);
    }
    static int calcColorGamma2(double x, unsigned char brightness, unsigned char index)
    {
        return Second::calcColorGamma(x, brightness, index);
    }

    static void buildBinGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index, int variant)
    {
        (variant == kSecondVariant ? Second::buildBinGamma : First::buildBinGamma)(lut, n, brightness, index, variant);
    }
    static void buildErrorDiffusionGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index,
                                         int variant)
    {
        (variant == kSecondVariant ? Second::buildErrorDiffusionGamma
                                   : First::buildErrorDiffusionGamma)(lut, n, brightness, index, variant);
    }
    static void buildGrayGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index, int variant)
    {
        (variant == kSecondVariant ? Second::buildGrayGamma : First::buildGrayGamma)(lut, n, brightness, index,
                                                                                     variant);
    }
    static void buildColorGamma(unsigned char* lut, long n, unsigned char brightness, unsigned char index, int variant)
    {
        (variant == kSecondVariant ? Second::buildColorGamma : First::buildColorGamma)(lut, n, brightness, index,
                                                                                       variant);
    }
};
} // namespace Ollin

} // namespace LLiPm
} // namespace Qor
