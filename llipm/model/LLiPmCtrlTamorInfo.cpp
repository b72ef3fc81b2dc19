// The controller's page information: what the scanner reported about a
// page, into the sub-records, and what the pipeline found, back into the
// scanner's blocks.
#include "Log.h"
#include "llipm/model/LLiPmCtrlTamor.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

namespace {

// skip_page() puts this in place of a negative blank_page_param; zero is passed on as a setting of
// its own.
constexpr long kDefaultBlankPageParam = 30;
// Codes occupy the lowest six bits of the detector's word, so the values accepted run from 1 to
// 32.
constexpr long kPatchCodeTypes = 6;

// value x num / den in 64 bits, truncated toward zero; den is not 0.
long Scale(long value, long num, long den) { return static_cast<long>(static_cast<long long>(value) * num / den); }

// Whatever is not SIDE_BACK counts as the front, so the result is 0 or 1 and can index m_records
// directly.
int SideIndex(ILLiPmCtrl::SIDE_TYPE side) { return side == ILLiPmCtrl::SIDE_BACK ? 1 : 0; }

// Whether the pipeline was given the side's four-point record: without it
// nothing found corners or a document rectangle, and what the scanner
// measured stays in its blocks.
bool PointsAttached(const Qor::LLiPm::Tamor::tagFILTERSIMPLEXINFO& simplex,
                    const Qor::LLiPm::Tamor::tagFILTERDUPLEXINFO& duplex, int side,
                    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* points)
{
    // The one-sided record is compared as well as the side's own, because it may point at either
    // side's record: simplex_from_back() moves it to the back's. The test is by address, so it
    // tells which side's record was attached, not only that one was.
    const Qor::LLiPm::Tamor::tagSPECIALFILTERINFO& own =
        side == 0 ? duplex.special_filter_info_front : duplex.special_filter_info_back;
    return simplex.special_filter_info.pDetect4PointsInfo == points || own.pDetect4PointsInfo == points;
}

} // namespace

bool CLLiPmCtrlTamor::to_pixels(long units, long dpi, long& pixels) const
{
    // The unit is the divisor below, so a zero must stop here; callers then leave their records as
    // they were.
    if (m_settings.mud == 0)
        return false;
    // With 1200 units to the inch and 300 dpi, 13200 units become 13200 x 300 / 1200 = 3300
    // pixels.
    pixels = Scale(units, dpi, m_settings.mud);
    return true;
}

// Spreads one reported length, in scanner lines, over the records that need it. It must follow the
// set-up of the page, since init_infos() clears these records.
void CLLiPmCtrlTamor::set_paper_length(SIDE_TYPE back, CStreamCmd* info)
{
    if (info == nullptr) {
        WriteErrorLog("CLLiPmCtrlTamor::set_paper_length() no block");
        return;
    }
    long length = 0;
    if (!to_pixels(info->paper_length(), m_settings.ydpi_scanner, length))
        return;
    SideRecords& r = m_records[SideIndex(back)];
    r.points.Size.cy = static_cast<int32_t>(length);
    r.feeding.lLength = length;
    r.shadow.lLength = length;
    // The front's colour record takes the length of whichever side was reported last, because a
    // one-sided run normally points at the front's record.
    m_records[0].color_or_gray.lLength = static_cast<int32_t>(length);
    // A back page filtered with the back settings reads its own record.
    r.color_or_gray.lLength = static_cast<int32_t>(length);
}

void CLLiPmCtrlTamor::set_margin(SIDE_TYPE back, CStreamCmd* info)
{
    if (info == nullptr) {
        WriteErrorLog("CLLiPmCtrlTamor::set_margin() no block");
        return;
    }
    // All four margins are converted before one is stored, so a missing unit never leaves a record
    // with a mixture of old and new margins. Top and bottom use the y resolution, left and right
    // the x resolution.
    long top = 0, bottom = 0, left = 0, right = 0;
    if (!to_pixels(info->margin_top(), m_settings.ydpi_scanner, top) ||
        !to_pixels(info->margin_bottom(), m_settings.ydpi_scanner, bottom) ||
        !to_pixels(info->margin_left(), m_settings.xdpi_scanner, left) ||
        !to_pixels(info->margin_right(), m_settings.xdpi_scanner, right))
        return;
    SideRecords& r = m_records[SideIndex(back)];
    r.points.lTopMargin = top;
    r.points.lBottomMargin = bottom;
    r.points.lLeftMargin = left;
    r.points.lRightMargin = right;
    r.feeding.lTopMargin = top;
    r.feeding.lBottomMargin = bottom;
    r.shadow.lScannerTopMargin = top;
    r.shadow.lScannerBottomMargin = bottom;
    // For the front both pointers name the same record, which is then simply written twice with
    // equal values.
    for (Qor::LLiPm::tagDETECTCOLORORGRAYINFO* c : {&m_records[0].color_or_gray, &r.color_or_gray}) {
        c->lTopMargin = static_cast<int32_t>(top);
        c->lBottomMargin = static_cast<int32_t>(bottom);
    }
    // The output position lives in the image descriptions, which the two sides share, so the last
    // side reported decides it. set_images() overwrites it, hence a margin has to come after the
    // set-up.
    if (m_settings.feeding_direction) {
        m_simplex.output_image.lYpos = top;
        m_duplex.output_image.lYpos = top;
    }
}

// The pointer returned leads into m_records and its contents change with the next page or set-up.
// Both resolutions are checked here because the getters divide by them.
const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* CLLiPmCtrlTamor::found_points(SIDE_TYPE back) const
{
    const int side = SideIndex(back);
    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* p = &m_records[side].points;
    if (!PointsAttached(m_simplex, m_duplex, side, p))
        return nullptr;
    if (m_settings.mud == 0 || m_settings.xdpi_application == 0 || m_settings.ydpi_application == 0)
        return nullptr;
    return p;
}

// Reverses to_pixels() for the corners found, but with the application's resolution. If nothing
// can be converted, the block keeps the values it came with.
void CLLiPmCtrlTamor::get_4points(SIDE_TYPE back, CStreamCmd* points, CStreamCmd* /*margins*/)
{
    if (points == nullptr) {
        WriteErrorLog("CLLiPmCtrlTamor::get_4points() no block");
        return;
    }
    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* found = found_points(back);
    if (found == nullptr)
        return;
    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO& p = *found;
    const long mud = m_settings.mud;
    const long xdpi = m_settings.xdpi_application;
    const long ydpi = m_settings.ydpi_application;
    // A corner at x = 150 with 300 dpi and 1200 units to the inch is reported as 1200 x 150 / 300
    // = 600.
    points->p4_upperleftx(Scale(mud, p.LeftTop.x, xdpi));
    points->p4_upperlefty(Scale(mud, p.LeftTop.y, ydpi));
    points->p4_upperrightx(Scale(mud, p.RightTop.x, xdpi));
    points->p4_upperrighty(Scale(mud, p.RightTop.y, ydpi));
    points->p4_lowerleftx(Scale(mud, p.LeftBottom.x, xdpi));
    points->p4_lowerlefty(Scale(mud, p.LeftBottom.y, ydpi));
    points->p4_lowerrightx(Scale(mud, p.RightBottom.x, xdpi));
    points->p4_lowerrighty(Scale(mud, p.RightBottom.y, ydpi));
}

void CLLiPmCtrlTamor::get_papersize(SIDE_TYPE back, CStreamCmd* area, CStreamCmd* margins)
{
    if (area == nullptr || margins == nullptr) {
        WriteErrorLog("CLLiPmCtrlTamor::get_papersize() no block");
        return;
    }
    const Qor::LLiPm::Tamor::tagDETECT4POINTSINFO* p = found_points(back);
    if (p == nullptr)
        return;
    const long mud = m_settings.mud;
    const long xdpi = m_settings.xdpi_application;
    const long ydpi = m_settings.ydpi_application;
    const Qor::tagRECT& r = p->rectDoc;
    area->autosize_upperleftx(Scale(r.left, mud, xdpi));
    area->autosize_upperlefty(Scale(r.top, mud, ydpi) - margins->margin_top());
    // Width and length are differences of two edges, so the margin has no part in them.
    area->autosize_width(Scale(mud, static_cast<long>(r.right) - r.left, xdpi));
    area->autosize_length(Scale(mud, static_cast<long>(r.bottom) - r.top, ydpi));
}

long CLLiPmCtrlTamor::get_patchcode_type(SIDE_TYPE back)
{
    // The detector reports a code as one bit; its type is the bit's place
    // from 1.  Anything else is no code.
    const unsigned long detected = m_records[SideIndex(back)].patch.uiDetected;
    // The whole word must equal one bit: 4 gives type 3, while 0 or a word with two bits set, such
    // as 6, gives 0.
    for (long type = 1; type <= kPatchCodeTypes; ++type)
        if (detected == 1ul << (type - 1))
            return type;
    return 0;
}

long CLLiPmCtrlTamor::get_angle_of_rotation(SIDE_TYPE back)
{
    WriteLog("CLLiPmCtrlTamor::get_angle_of_rotation(%d) start", static_cast<int>(back));
    const int angle = m_records[SideIndex(back)].direction.nDeg;
    WriteLog("angle is %d", angle);
    long code = 0;
    // The codes count quarter turns. 270 and -90 are the same turn and share code 3; an angle of 0
    // or one that is no quarter turn gives 0.
    switch (angle) {
    case 90: code = 1; break;
    case 180: code = 2; break;
    case 270:
    case -90: code = 3; break;
    default: break;
    }
    WriteLog("CLLiPmCtrlTamor::get_angle_of_rotation() end %d", static_cast<int>(code));
    return code;
}

bool CLLiPmCtrlTamor::skip_page(SIDE_TYPE back)
{
    WriteLog("CLLiPmCtrlTamor::skip_page() start");
    if (!m_settings.skip_blank_page) {
        WriteLog("CLLiPmCtrlTamor::skip_page() end %s", "not skip");
        return false;
    }
    // The counts lie in pairs, x then y: the front's at 0 and 1, the back's at 2 and 3.
    const long* counts = m_change_points + 2 * SideIndex(back);
    const long count = counts[0] + counts[1];
    const long param = m_settings.blank_page_param < 0 ? kDefaultBlankPageParam : m_settings.blank_page_param;
    // The second argument is the bits of a whole pixel, for example 8 x 3 = 24 for a colour page.
    const long threshold =
        GetThresh(param, m_settings.bps_scanner * m_settings.spp_scanner, m_settings.xdpi_scanner, false);
    // A count equal to the threshold still makes the page blank.
    const bool skip = count <= threshold;
    WriteLog("CLLiPmCtrlTamor::skip_page() end %s (th, num)=(%d, %d)", skip ? "skip" : "not skip",
             static_cast<int>(threshold), static_cast<int>(count));
    return skip;
}

// Has to be called for a page before skip_page() is asked about it; init_infos() does not clear
// these counts, so older ones would be used otherwise.
void CLLiPmCtrlTamor::set_blankpage_info(long x_front, long y_front, long x_back, long y_back)
{
    m_change_points[0] = x_front;
    m_change_points[1] = y_front;
    m_change_points[2] = x_back;
    m_change_points[3] = y_back;
}
