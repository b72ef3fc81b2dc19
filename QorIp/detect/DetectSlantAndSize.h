// The band slant-and-size entry points.  DetectSlantAndSize and
// DetectSlantAndSize2 drive a band size detector (CDetectSize) through a
// command word: 0 create, 1 first band, 2 middle band, 3 last band,
// 4 release, 5 result.  The detector travels between calls in the record's
// handle; a failing command (or an unknown one) releases it.
// DetectSlantAndSize3 fits four straight lines to the outline of a bright
// page on a dark ground in one call and intersects them.
//
// Codes: 0; kDetectHrBadRecord for a null or wrong-sized record, an unknown
// command or a band or result command without a detector;
// kDetectHrNoMemory when memory runs out; the detector's own codes.
#pragma once

#include <cstddef>

#include "Export.h"
#include "QorIp/detect/DetectorImg.h"
#include "QorIp/QorIp.h"
#include "QorRecords.h"

// Record of DetectSlantAndSize.
struct tagSLANTSIZEINFO {
    long size;    // sizeof(tagSLANTSIZEINFO)
    void* handle; // the detector; null when none
    long command;
    long topLeftX, topLeftY; // the corners (result)
    long topRightX, topRightY;
    long bottomLeftX, bottomLeftY;
    long bottomRightX, bottomRightY;
    long left, top, right, bottom; // bounding rectangle; top is the leading line
    long slantX, slantY;           // (1, 0): no slant
    long ref1x, ref1y;             // expected leading-edge points (create)
    long ref2x, ref2y;
    long reserved1;     // passed on (result)
    long paperLength;   // lines; 0 = not known (result)
    long leadingMargin; // lines (result)
    long reserved2;     // passed on (result)
    long leftMargin;    // columns (result)
    long rightMargin;   // columns (result)
};
typedef tagSLANTSIZEINFO SLANTSIZEINFO;

// Record of DetectSlantAndSize2 and DetectSlantAndSize3; the latter reads
// only size and writes only the corners.
struct tagSLANTSIZEINFO2 {
    long size; // sizeof(tagSLANTSIZEINFO2)
    void* handle;
    long command;
    long topLeftX, topLeftY;
    long topRightX, topRightY;
    long bottomLeftX, bottomLeftY;
    long bottomRightX, bottomRightY;
    long left, top, right, bottom;
    long slantX, slantY;
    long ref1x, ref1y;
    long ref2x, ref2y;
    long reserved1;
    long paperLength;
    long reserved2;
    long leadingMargin;
    long leftMargin;
    long rightMargin;
    long threshold0;   // negative: default (create)
    long threshold1;   // negative: default (create)
    long inset;        // negative: 1 mm (create)
    long window;       // below 1: 1 mm of lines (create)
    long uniformBands; // non-zero: scan bands that start uniform (create)
    long reserved3[3];
};
typedef tagSLANTSIZEINFO2 SLANTSIZEINFO2;

constexpr std::size_t kSlantSizeInfoSize = sizeof(tagSLANTSIZEINFO);
constexpr std::size_t kSlantSizeInfo2Size = sizeof(tagSLANTSIZEINFO2);
static_assert(kSlantSizeInfoSize == 26 * sizeof(long) + sizeof(void*), "band record: a handle and 26 words");
static_assert(kSlantSizeInfo2Size == 34 * sizeof(long) + sizeof(void*), "band record 2: a handle and 34 words");

constexpr long SLANTSIZE_CMD_CREATE = 0;
constexpr long SLANTSIZE_CMD_FIRST = 1;
constexpr long SLANTSIZE_CMD_MID = 2;
constexpr long SLANTSIZE_CMD_LAST = 3;
constexpr long SLANTSIZE_CMD_RELEASE = 4;
constexpr long SLANTSIZE_CMD_RESULT = 5;

QOR_EXPORT int DetectSlantAndSize(tagQORIMAGEINFO* image, tagSLANTSIZEINFO* info);
QOR_EXPORT int DetectSlantAndSize2(tagQORIMAGEINFO* image, tagSLANTSIZEINFO2* info);
// 1, 3, 4 or 5 from the line fitting (see the line functions).
QOR_EXPORT int DetectSlantAndSize3(tagQORIMAGEINFO* image, tagSLANTSIZEINFO2* info);

// ---- straight lines ----

// y = slope x + intercept, the vertical line x = vertical or the horizontal
// line y = horizontal, as kind says.
struct tagSTRAIGHT {
    double slope;
    double intercept;
    double vertical;
    double horizontal;
    long kind;
};
typedef tagSTRAIGHT STRAIGHT;

constexpr long STRAIGHT_SLOPED = 0;
constexpr long STRAIGHT_VERTICAL = 1;
constexpr long STRAIGHT_HORIZONTAL = 2;

// Line codes: 0; 1 no paper point found; 3 both lines vertical or both
// horizontal; 4 parallel lines, or a crossing outside 32 bits; 5 two equal
// points.
constexpr int kStraightOk = 0;
constexpr int kStraightNoPoint = 1;
constexpr int kStraightSameAxis = 3;
constexpr int kStraightParallel = 4;
constexpr int kStraightSamePoint = 5;

// The line through p and q.
QOR_EXPORT_CXX int CalcStraight(tagSTRAIGHT& line, Qor::tagPOINT& p, Qor::tagPOINT& q);
// (long)(x slope + intercept), clamped to the range of long.
QOR_EXPORT_CXX long SetXGetY(tagSTRAIGHT& line, long x);
// The first pixel above 128 in column x from the top or the bottom, in line
// y from the left or the right.
QOR_EXPORT_CXX int GetTopPoint(CImg* img, Qor::tagPOINT& pt, long x);
QOR_EXPORT_CXX int GetBottomPoint(CImg* img, Qor::tagPOINT& pt, long x);
QOR_EXPORT_CXX int GetLeftPoint(CImg* img, Qor::tagPOINT& pt, long y);
QOR_EXPORT_CXX int GetRightPoint(CImg* img, Qor::tagPOINT& pt, long y);
// A side of the paper through two edge points a quarter of the image apart
// around its middle, each offset points further out.
QOR_EXPORT_CXX int GetTopStraight(tagSTRAIGHT& line, CImg* img, int offset);
QOR_EXPORT_CXX int GetBottomStraight(tagSTRAIGHT& line, CImg* img, int offset);
QOR_EXPORT_CXX int GetLeftStraight(tagSTRAIGHT& line, CImg* img, int offset);
QOR_EXPORT_CXX int GetRightStraight(tagSTRAIGHT& line, CImg* img, int offset);
// The four sides, each tried at offsets 0 to 9.
QOR_EXPORT_CXX int GetPaperLine(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right,
                                CImg* img);
// Where two lines cross, truncated toward zero.
QOR_EXPORT_CXX int CalcPointFrom2Straights(tagSTRAIGHT& a, tagSTRAIGHT& b, Qor::tagPOINT& pt);
QOR_EXPORT_CXX int CalcPointStraightandXParallel(tagSTRAIGHT& sloped, tagSTRAIGHT& horizontal, Qor::tagPOINT& pt);
QOR_EXPORT_CXX int CalcPointStraightandYParallel(tagSTRAIGHT& sloped, tagSTRAIGHT& vertical, Qor::tagPOINT& pt);
QOR_EXPORT_CXX int CalcPointXParallelandYParallel(tagSTRAIGHT& a, tagSTRAIGHT& b, Qor::tagPOINT& pt);
// The four corners of info from the four sides.
QOR_EXPORT_CXX int CalcSlantFrom4Straight(tagSTRAIGHT& top, tagSTRAIGHT& bottom, tagSTRAIGHT& left, tagSTRAIGHT& right,
                                          tagSLANTSIZEINFO2* info);
// Puts 255 along the line across the image.
QOR_EXPORT_CXX void DebugDrawStraight(CImg* img, tagSTRAIGHT& line);
