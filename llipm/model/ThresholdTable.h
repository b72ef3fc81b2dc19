// The binarisation threshold tables of the scanner models: the slice level
// for a binarisation brightness (0..255; a larger brightness gives a lower
// level, a lighter page), one table for the normal binarisation and one for
// the Vardex text enhancement.  The Tamor tables are the ones the pipeline
// uses; the others are offered to the library's callers.  No operation
// fails.
#pragma once

namespace Qor {
namespace LLiPm {

namespace Tamor {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Tamor

// Brakk uses Tamor's normal table for both.
namespace Brakk {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Brakk

namespace Yarne {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Yarne

namespace Garro {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Garro

namespace Velan {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Velan

namespace Lumet {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Lumet

// Wispen has a Vardex table only.
namespace Wispen {
class BinarizeTableBuilder {
public:
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Wispen

namespace Pirel {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Pirel

namespace Istel {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Istel

// Two normal tables: the second through getThresholdTable2, or through the
// variant form with variant 1.  The Vardex variant word is not read.
namespace Ollin {
class BinarizeTableBuilder {
public:
    static constexpr int kSecondVariant = 1;

    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTable2(unsigned char brightness);
    static int getThresholdTable(unsigned char brightness, int variant);
    static int getThresholdTableVardex(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness, int variant);
};
} // namespace Ollin

namespace Quenta {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Quenta

namespace Rilbo {
class BinarizeTableBuilder {
public:
    static int getThresholdTable(unsigned char brightness);
    static int getThresholdTableVardex(unsigned char brightness);
};
} // namespace Rilbo

} // namespace LLiPm
} // namespace Qor
