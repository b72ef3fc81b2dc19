// Removal predicates over the difference vectors of an edge outline (see
// get_pvec), for std::remove_if: the slant detectors drop segments too
// short to carry a slant, then those whose slope strays from a reference.
#pragma once

#include <cstdint>

#include "QorIp/QorIp.h"

// True for a segment shorter (Euclidean) than the minimum length.
class CRemovePVec {
public:
    explicit CRemovePVec(int32_t minLength) : m_lMin(minLength) {}
    bool operator()(const Qor::tagPOINT& v) const
    {
        const int64_t x = v.x, y = v.y;
        return m_lMin > 0 && x * x + y * y < static_cast<int64_t>(m_lMin) * m_lMin;
    }

private:
    int32_t m_lMin;
};

// True for a segment whose slope y / x lies outside slope - 0.1 .. slope +
// 0.1; a segment without x extent has no slope and goes.
class CRemovePVec2 {
public:
    static constexpr double kTolerance = 0.1;

    explicit CRemovePVec2(double slope) : m_dSlope(slope) {}
    bool operator()(const Qor::tagPOINT& v) const
    {
        if (v.x == 0)
            return true;
        const double s = static_cast<double>(v.y) / v.x;
        return s < m_dSlope - kTolerance || s > m_dSlope + kTolerance;
    }

private:
    double m_dSlope;
};
