// The threshold tables.  Tamor's two tables are given entry by entry.  Of
// the other models' tables only the entries at brightness 0, 64, 128, 192
// and 255 are known; the entries between are the straight line between the
// two known neighbours, rounded to the nearest level (halves up).
#include "llipm/model/ThresholdTable.h"

#include <array>
#include <cstddef>

namespace Qor {
namespace LLiPm {

namespace {

using Table = std::array<unsigned char, 256>;

// Maps a brightness byte to the threshold level for turning gray into black and white, with a
// normal and a Vardex lookup for the models. The tables are constants, either written out or built
// by Interpolated from five known entries, so a lookup is one array read with no state and no
// order of calls. Several models share a table, so changing one can alter the result of others.
// Where a model has variants, an overload picks the table by variant.
constexpr Table kTamorNormal = {
    242, 242, 241, 240, 239, 238, 238, 237, 236, 235, 235, 234, 233, 232, 232, 231, 230, 229, 229, 228, 227, 226,
    226, 225, 224, 223, 223, 222, 221, 220, 220, 219, 218, 217, 217, 216, 215, 214, 214, 213, 212, 211, 211, 210,
    209, 208, 207, 207, 206, 205, 204, 204, 203, 202, 201, 201, 200, 199, 198, 198, 197, 196, 195, 195, 194, 193,
    192, 192, 191, 190, 189, 189, 188, 187, 186, 186, 185, 184, 183, 183, 182, 181, 180, 180, 179, 178, 177, 176,
    176, 175, 174, 173, 173, 172, 171, 170, 170, 169, 168, 167, 167, 166, 165, 164, 164, 163, 162, 161, 161, 160,
    159, 158, 158, 157, 156, 155, 155, 154, 153, 152, 152, 151, 150, 149, 149, 148, 147, 146, 146, 145, 144, 143,
    142, 142, 141, 140, 139, 138, 138, 137, 136, 135, 135, 134, 133, 132, 131, 131, 130, 129, 128, 128, 127, 126,
    125, 124, 124, 123, 122, 121, 121, 120, 119, 118, 117, 117, 116, 115, 114, 114, 113, 112, 111, 110, 110, 109,
    108, 107, 107, 106, 105, 104, 103, 103, 102, 101, 100, 100, 99,  98,  97,  96,  96,  95,  94,  93,  92,  92,
    91,  90,  89,  89,  88,  87,  86,  85,  85,  84,  83,  82,  82,  81,  80,  79,  78,  78,  77,  76,  75,  75,
    74,  73,  72,  71,  71,  70,  69,  68,  68,  67,  66,  65,  64,  64,  63,  62,  61,  61,  60,  59,  58,  57,
    57,  56,  55,  54,  54,  53,  52,  51,  50,  50,  49,  48,  47,  47,
};

// Brightness is the position in the list, so an inserted or dropped entry shifts those after it.
// Too few entries would still compile and leave zeros at the end. Brakk shares the normal table
// above but does not use this one.
constexpr Table kTamorVardex = {
    247, 247, 246, 245, 244, 243, 242, 242, 241, 240, 239, 238, 237, 237, 236, 235, 234, 233, 233, 232, 231, 230,
    229, 228, 228, 227, 226, 225, 224, 224, 223, 222, 221, 220, 219, 219, 218, 217, 216, 215, 215, 214, 213, 212,
    211, 210, 210, 209, 208, 207, 206, 206, 205, 204, 203, 202, 201, 201, 200, 199, 198, 197, 197, 196, 195, 194,
    193, 192, 192, 191, 190, 189, 188, 188, 187, 186, 185, 184, 183, 183, 182, 181, 180, 179, 179, 178, 177, 176,
    175, 174, 174, 173, 172, 171, 170, 170, 169, 168, 167, 166, 165, 165, 164, 163, 162, 161, 161, 160, 159, 158,
    157, 156, 156, 155, 154, 153, 152, 152, 151, 150, 149, 148, 147, 147, 146, 145, 144, 143, 143, 142, 141, 140,
    140, 139, 138, 137, 137, 136, 135, 134, 134, 133, 132, 131, 131, 130, 129, 128, 128, 127, 126, 125, 125, 124,
    123, 122, 122, 121, 120, 119, 119, 118, 117, 116, 116, 115, 114, 113, 113, 112, 111, 110, 110, 109, 108, 107,
    107, 106, 105, 104, 104, 103, 102, 101, 101, 100, 99,  98,  98,  97,  96,  95,  95,  94,  93,  92,  92,  91,
    90,  89,  89,  88,  87,  86,  86,  85,  84,  83,  83,  82,  81,  80,  80,  79,  78,  77,  77,  76,  75,  74,
    74,  73,  72,  71,  71,  70,  69,  68,  68,  67,  66,  65,  65,  64,  63,  62,  62,  61,  60,  59,  59,  58,
    57,  56,  56,  55,  54,  53,  53,  52,  51,  50,  50,  49,  48,  48,
};

// The brightness levels whose entries are known.
constexpr std::array<int, 5> kKnownLevels = {0, 64, 128, 192, 255};

// A table through the entries at the known levels.
constexpr Table Interpolated(const std::array<int, 5>& known)
{
    // Zeroed first because a constexpr function may not leave a variable uninitialised under the
    // older language rules; the loops then fill the 256 entries.
    Table t{};
    // Four stretches between the five levels. The first three span 64 steps, the last one 63,
    // because it ends at 255.
    for (std::size_t k = 0; k + 1 < kKnownLevels.size(); ++k) {
        const int x0 = kKnownLevels[k];
        const int x1 = kKnownLevels[k + 1];
        const int span = x1 - x0;
        // Both ends are included, so an inner level is written by two stretches, with the same
        // value: at x1 the formula gives known[k + 1] exactly, which is also what the next stretch
        // gives at its x0.
        for (int x = x0; x <= x1; ++x) {
            // known[k] + (known[k+1] - known[k]) * (x - x0) / span, rounded;
            // every entry is positive, so the division rounds down.
            const int twice = 2 * (known[k] * span + (known[k + 1] - known[k]) * (x - x0)) + span;
            // Numerator and divisor are doubled so that adding span adds exactly one half, also
            // for the odd span 63. For kYarne at 32: 2 * (245 * 64 - 57 * 32) + 64 = 27776, and
            // 27776 / 128 = 217, from an exact 216.5. The result lies between its two known
            // neighbours, so it fits a byte.
            t[x] = static_cast<unsigned char>(twice / (2 * span));
        }
    }
    return t;
}

// The values belong to the levels 0, 64, 128, 192 and 255 in that order. Changing an inner one
// moves the stretches on both sides of it: a new value at 128 affects the entries from 65 to 191.
constexpr Table kYarne = Interpolated({245, 188, 132, 83, 35});
// Equal to kYarne and kVelan up to brightness 128, since the first three values agree; at 192 the
// three give 86, 83 and 84.
constexpr Table kGarro = Interpolated({245, 188, 132, 86, 40});
constexpr Table kVelan = Interpolated({245, 188, 132, 84, 40});
// Serves five models: the normal lookup of Lumet and the Vardex lookups of Wispen, Pirel, Istel
// and Ollin. A change here reaches them all.
constexpr Table kShared = Interpolated({230, 187, 143, 91, 40}); // "L"
// Falls lowest of the tables, to 10. In its last stretch, brightness 224 gives (2 * (66 * 63 - 56
// * 32) + 63) / 126 = 38.
constexpr Table kLumetVardex = Interpolated({220, 171, 123, 66, 10});
// Used for the normal lookup of both Pirel and Istel.
constexpr Table kPirel = Interpolated({232, 193, 155, 100, 46}); // "P"
constexpr Table kOllin = Interpolated({227, 187, 147, 91, 36});
// Has the same ends as kOllin, 227 and 36, but lies lower at the inner levels: 185, 144 and 89
// against 187, 147 and 91.
constexpr Table kOllin2 = Interpolated({227, 185, 144, 89, 36});
constexpr Table kQuenta = Interpolated({220, 178, 135, 85, 36});
constexpr Table kRilbo = Interpolated({218, 178, 137, 90, 44});

// Needs no range check: an unsigned char of 8 bits cannot pass the last index, 255.
int At(const Table& t, unsigned char brightness) { return t[brightness]; }

} // namespace

int Tamor::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kTamorNormal, b); }
int Tamor::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kTamorVardex, b); }

// Both Brakk lookups read Tamor's normal table, so an edit to that table changes Brakk too.
int Brakk::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kTamorNormal, b); }
int Brakk::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kTamorNormal, b); }

int Yarne::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kYarne, b); }
int Yarne::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kYarne, b); }

int Garro::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kGarro, b); }
int Garro::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kGarro, b); }

int Velan::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kVelan, b); }
int Velan::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kVelan, b); }

// Here the shared table is the normal one and Vardex has its own, the reverse of Pirel, Istel and
// Ollin.
int Lumet::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kShared, b); }
int Lumet::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kLumetVardex, b); }

int Wispen::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kShared, b); }

int Pirel::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kPirel, b); }
int Pirel::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kShared, b); }

int Istel::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kPirel, b); }
int Istel::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kShared, b); }

int Ollin::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kOllin, b); }
int Ollin::BinarizeTableBuilder::getThresholdTable2(unsigned char b) { return At(kOllin2, b); }
// Any variant other than kSecondVariant gets the first table. At brightness 128 the second variant
// gives 144, the others 147.
int Ollin::BinarizeTableBuilder::getThresholdTable(unsigned char b, int variant)
{
    return variant == kSecondVariant ? getThresholdTable2(b) : getThresholdTable(b);
}
int Ollin::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return At(kShared, b); }
// Takes the variant so that it can be called like the normal lookup, but the result does not
// depend on it.
int Ollin::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b, int /*variant*/)
{
    return getThresholdTableVardex(b);
}

int Quenta::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kQuenta, b); }
// Forwards to the normal lookup instead of naming the table, so the two stay equal if that lookup
// is given another table.
int Quenta::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return getThresholdTable(b); }

int Rilbo::BinarizeTableBuilder::getThresholdTable(unsigned char b) { return At(kRilbo, b); }
// Tied to the normal lookup in the same way as Quenta's; a separate Vardex table would have to be
// read here.
int Rilbo::BinarizeTableBuilder::getThresholdTableVardex(unsigned char b) { return getThresholdTable(b); }

} // namespace LLiPm
} // namespace Qor
