// The colour test's tolerance table for automatic colour mode: for every
// level of a pixel's brightest sample, how far its samples may spread and
// still count as uncoloured.  Built from a sensitivity level (1 least
// sensitive to 7) through the scanner's gamma curve and its inverse.
#pragma once

namespace Qor {
namespace LLiPm {

class ColorOrGrayThresholdBuilder {
public:
    // Level 1 and model variant 0 unless given.
    explicit ColorOrGrayThresholdBuilder(int sensitivity = 1, int variant = 0);
    virtual ~ColorOrGrayThresholdBuilder();
    ColorOrGrayThresholdBuilder(const ColorOrGrayThresholdBuilder&) = delete;
    ColorOrGrayThresholdBuilder& operator=(const ColorOrGrayThresholdBuilder&) = delete;

    // Fills table (count entries) for the builder's level; false when the
    // table cannot be built (count, level), the table then undefined.
    virtual bool BuildThreshold(unsigned char* table, unsigned int count) = 0;
    virtual int SetGammaTable(unsigned char* table, unsigned int count) = 0;
    virtual int getMinSensitivity() const;
    virtual int getMaxSensitivity() const;
    // The offset of a level (1 to 7).
    virtual double getOffsetTable(int level) const = 0;
    // The gamma curve and its inverse, on levels 0 to 255 and beyond.
    virtual double gmm(double x) const = 0;
    virtual double gmminv(double y) const = 0;

    // kOffsetOk with *out (when out is not null) the offset of level (0: the
    // builder's own); kOffsetBadLevel for a level below 1, kOffsetNoLevel
    // above the number of levels.
    int GetOffset(double* out, int level) const;

    int sensitivity() const { return m_nSensitivity; }
    int variant() const { return m_nVariant; }

    static constexpr int kOffsetOk = 0;
    static constexpr int kOffsetBadLevel = 87;
    static constexpr int kOffsetNoLevel = 259;

private:
    int m_nSensitivity;
    int m_nVariant;
};

class ColorOrGrayThresholdBuilderImp : public ColorOrGrayThresholdBuilder {
public:
    using ColorOrGrayThresholdBuilder::ColorOrGrayThresholdBuilder;

    // Needs 256 entries and a level the builder offers.
    bool BuildThreshold(unsigned char* table, unsigned int count) override;
    // The curve is fixed: nothing to take; 0.
    int SetGammaTable(unsigned char* table, unsigned int count) override;
    // Every model variant reads the one row of offsets there is; a level
    // outside 0 to 7 gives 0.
    double getOffsetTable(int level) const override;
    double gmm(double x) const override;
    double gmminv(double y) const override;
};

} // namespace LLiPm
} // namespace Qor
