// The controller's set-ups: its filter records from the scan settings.
#include <cstring>

#include "Log.h"
#include "llipm/model/LLiPmCtrlTamor.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Tamor_LLiPm/Adjust.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using Qor::LLiPm::tagNORMALFILTERINFO;
using Qor::LLiPm::Tamor::tagSPECIALFILTERINFO;
using Records = CLLiPmCtrlTamor::SideRecords;
namespace LL = Qor::LLiPm;
namespace Tamor = Qor::LLiPm::Tamor;

namespace {

// These index the two-element arrays of the settings and m_records alike.
constexpr int kFront = tagLLIPMCTRL_SETTINGS::FRONT;
constexpr int kBack = tagLLIPMCTRL_SETTINGS::BACK;

// Colour-gap correction runs up to this scanner y resolution.
constexpr long kColorGapMostYResolution = 300;
constexpr uint32_t kEraseBackPageThreshold = 30;
constexpr unsigned long kPatchCodeFilter = 18;
constexpr uint32_t kTextLanguage = 3;
constexpr uint32_t kTextCodePage = 0;

// Binarisation methods.
constexpr uint32_t kMethodSimple = 0;
constexpr uint32_t kMethodDither = 1;
constexpr uint32_t kMethodVardex = 8;

// Automatic colour mode types and binary types.
constexpr long kAutoColorBinary = 5;
constexpr long kAutoColorGray = 6;
constexpr long kAutoColorGrayBinary = 7;
constexpr long kAutoBinaryDither = 2;
constexpr long kAutoBinaryVardex = 15;

// Brings a record back to its defaults and states its size. The size has to come second, since the
// assignment wipes it.
template <class T> void Sized(T& record)
{
    record = T{};
    record.ulSize = sizeof(T);
}

// Tells a black-and-white page, the form that binarisation produces and the clean-up filters need.
bool OneBit(const tagIMAGEINFO& info) { return info.lSpp == 1 && info.lBps == 1; }

// Tells a page of three 8-bit samples, 24 bits a pixel, the one form the colour steps are kept
// for.
bool Colour8(const tagIMAGEINFO& info) { return info.lSpp == 3 && info.lBps == 8; }

// Detaches a step from the three settings records, with one line when it
// had been attached.
template <class T>
void LeaveOut(tagNORMALFILTERINFO* const (&records)[3], T* tagNORMALFILTERINFO::*field, const char* name)
{
    // Gathers over all three records, so a step attached to several of them still gives a single
    // line.
    bool attached = false;
    for (tagNORMALFILTERINFO* n : records) {
        attached = attached || n->*field != nullptr;
        // Only the pointer goes; the sub-record in m_records keeps its values and can be attached
        // again.
        n->*field = nullptr;
    }
    if (attached)
        WriteLog("%s left out: the page's form cannot take it", name);
}

// The colour word of a drop-out or emphasis record: red, green or blue.
uint32_t ChannelColor(long value)
{
    // Both ends of the range belong to it. A value outside it becomes the word for no colour
    // instead of reaching the pipeline as it is.
    return value >= LL::CHANNEL_COLOR_RED && value <= LL::CHANNEL_COLOR_BLUE ? static_cast<uint32_t>(value)
                                                                             : LL::CHANNEL_COLOR_NONE;
}

} // namespace

// Gives a sub-record to the one-sided record and to both sides of the two-sided one; the one-sided
// record follows the front until simplex_from_back() changes that. Only addresses are stored, so
// what set_margin() or set_paper_length() writes later is seen by the pipeline, and what the
// pipeline finds is there for the getters.
template <class F, class T> void CLLiPmCtrlTamor::attach(F tagNORMALFILTERINFO::*field, T* front, T* back)
{
    m_simplex.normal_filter_info.*field = front;
    m_duplex.normal_filter_info_front.*field = front;
    m_duplex.normal_filter_info_back.*field = back;
}

// Does for the special records what attach() does for the normal ones, and does not touch their
// sizes.
template <class F, class T> void CLLiPmCtrlTamor::attach_special(F tagSPECIALFILTERINFO::*field, T* front, T* back)
{
    m_simplex.special_filter_info.*field = front;
    m_duplex.special_filter_info_front.*field = front;
    m_duplex.special_filter_info_back.*field = back;
}

// Serves the steps that are a plain switch with no sub-record; both sides are always switched
// together.
template <class F> void CLLiPmCtrlTamor::set_flag(F tagNORMALFILTERINFO::*field)
{
    m_simplex.normal_filter_info.*field = 1;
    m_duplex.normal_filter_info_front.*field = 1;
    m_duplex.normal_filter_info_back.*field = 1;
}

// Starts a set-up from nothing: sub-records, pointers, flags and image descriptions all go back to
// their defaults. It must run before the steps, which only add to the records and would otherwise
// leave a step of the previous page attached. Lengths, margins and detection results of the
// previous page are lost too, so those must be read before and set after.
void CLLiPmCtrlTamor::init_infos()
{
    for (SideRecords& r : m_records) {
        Sized(r.gap);
        Sized(r.points);
        Sized(r.skew);
        Sized(r.feeding);
        r.shading.ulSize = sizeof r.shading; // its images are kept
        Sized(r.mode);
        Sized(r.grc);
        Sized(r.binary);
        Sized(r.direction);
        Sized(r.color_or_gray);
        Sized(r.rotation);
        Sized(r.edge);
        Sized(r.erase);
        Sized(r.dropout);
        Sized(r.emphasis);
        Sized(r.blank);
        Sized(r.bin_cleanup);
        Sized(r.shadow);
        Sized(r.epub);
        Sized(r.patch);
    }
    // Clearing the whole structure is what detaches every step, as a null pointer means that the
    // step is absent.
    m_simplex = Tamor::tagFILTERSIMPLEXINFO{};
    m_simplex.ulSize = sizeof m_simplex;
    m_simplex.normal_filter_info.ulSize = LL::kNormalFilterInfoV5;
    m_simplex.special_filter_info.ulSize = sizeof(tagSPECIALFILTERINFO);
    m_duplex = Tamor::tagFILTERDUPLEXINFO{};
    m_duplex.ulSize = sizeof m_duplex;
    m_duplex.normal_filter_info_front.ulSize = LL::kNormalFilterInfoV5;
    m_duplex.normal_filter_info_back.ulSize = LL::kNormalFilterInfoV5;
    // The limit itself is included: a 300 dpi scan gets the correction, a 400 dpi scan leaves the
    // pointers null.
    if (m_settings.ydpi_scanner <= kColorGapMostYResolution) {
        attach_special(&tagSPECIALFILTERINFO::pColorGapCorrectInfo, &m_records[kFront].gap, &m_records[kBack].gap);
        m_duplex.special_filter_info_front.ulSize = sizeof(tagSPECIALFILTERINFO);
        m_duplex.special_filter_info_back.ulSize = sizeof(tagSPECIALFILTERINFO);
    }
}

// Describes the scanner's window as the settings give it, for set-ups that run before there is a
// page to ask.
tagIMAGEINFO CLLiPmCtrlTamor::init_input_image() const
{
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    tagIMAGEINFO info{};
    info.ulSize = sizeof info;
    info.lWidth = s.width_scanner;
    info.lHeight = s.length_scanner;
    info.lBps = s.bps_scanner;
    info.lSpp = s.spp_scanner;
    info.ulRGBOrder = Qor::IMG_ORDER_JPEG;
    info.lXResolution = s.xdpi_scanner;
    info.lYResolution = s.ydpi_scanner;
    // The line size depends on width, depth, samples and order, and the image size on the line
    // size, so these two come after the fields above.
    info.lSync = CImg::calcMinSync(info.lWidth, info.lBps, info.lSpp, info.ulRGBOrder);
    info.tImageSize = static_cast<unsigned long>(CImg::calcSize(info.lSync, info.lHeight, info.lSpp, info.ulRGBOrder));
    // Done after the size was worked out, which therefore still reflects the window's full length
    // and not -1.
    if (s.autosize || s.skew_correction || s.feeding_direction)
        info.lHeight = -1; // the length is not known in advance
    return info;
}

// Describes the page the application asked for, built like the input description but with the
// application's numbers and the pixel order.
tagIMAGEINFO CLLiPmCtrlTamor::init_output_image() const
{
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    tagIMAGEINFO info{};
    info.ulSize = sizeof info;
    info.lWidth = s.width_application;
    info.lHeight = s.length_application;
    info.lBps = s.bps_application;
    info.lSpp = s.spp_application;
    info.ulRGBOrder = Qor::IMG_ORDER_PIXEL;
    info.lXResolution = s.xdpi_application;
    info.lYResolution = s.ydpi_application;
    info.lSync = CImg::calcMinSync(info.lWidth, info.lBps, info.lSpp, info.ulRGBOrder);
    info.tImageSize = static_cast<unsigned long>(CImg::calcSize(info.lSync, info.lHeight, info.lSpp, info.ulRGBOrder));
    // Again after the size, which keeps the window's length. The zero also tells
    // page_output_image() to leave the height alone.
    if (s.autosize)
        info.lHeight = 0;
    return info;
}

// Takes the application's description but the page's own height. This is done only when both
// heights are known and the y resolutions agree, since lines of different resolutions cannot be
// exchanged. A 3300-line window with a 2000-line page gives 2000 lines and a size recalculated for
// them; with autosize the height stays 0.
tagIMAGEINFO CLLiPmCtrlTamor::page_output_image(const tagIMAGEINFO& page) const
{
    tagIMAGEINFO info = init_output_image();
    // The page has the lines the scanner sent: a side shorter than its
    // window is not made up to the window's length.
    if (info.lHeight > 0 && page.lHeight > 0 && info.lYResolution == page.lYResolution) {
        info.lHeight = page.lHeight;
        info.tImageSize =
            static_cast<unsigned long>(CImg::calcSize(info.lSync, info.lHeight, info.lSpp, info.ulRGBOrder));
    }
    return info;
}

// Both records always get the same pair of descriptions. The steps rely on this when they look
// only at m_simplex to learn the form of a page that may be filtered as duplex.
void CLLiPmCtrlTamor::set_images(const tagIMAGEINFO& input, const tagIMAGEINFO& output)
{
    m_simplex.input_image = input;
    m_simplex.output_image = output;
    m_duplex.input_image = input;
    m_duplex.output_image = output;
}

// Writes the mode for both sides and attaches it. It has to follow init_infos(), which would clear
// the mode and detach it.
void CLLiPmCtrlTamor::set_process_mode(unsigned long mode)
{
    m_records[kFront].mode.ulMode = mode;
    m_records[kBack].mode.ulMode = mode;
    attach_special(&tagSPECIALFILTERINFO::pProcessModeInfo, &m_records[kFront].mode, &m_records[kBack].mode);
}

// Logs the one-sided record only, as set_images() gave the other the same values. The image
// pointer is printed as 0 because the set-ups never keep one in these descriptions.
void CLLiPmCtrlTamor::log_images() const
{
    const struct {
        const char* name;
        const tagIMAGEINFO& info;
    } images[] = {{"input_image", m_simplex.input_image}, {"output_image", m_simplex.output_image}};
    for (const auto& i : images) {
        WriteLog(" %s.ulSize is %d", i.name, static_cast<int>(i.info.ulSize));
        WriteLog(" %s.lpImage is %d", i.name, 0);
        WriteLog(" %s.lXpos is %d", i.name, static_cast<int>(i.info.lXpos));
        WriteLog(" %s.lYpos is %d", i.name, static_cast<int>(i.info.lYpos));
        WriteLog(" %s.lWidth is %d", i.name, static_cast<int>(i.info.lWidth));
        WriteLog(" %s.lHeight is %d", i.name, static_cast<int>(i.info.lHeight));
        WriteLog(" %s.lSync is %d", i.name, static_cast<int>(i.info.lSync));
        WriteLog(" %s.lBps is %d", i.name, static_cast<int>(i.info.lBps));
        WriteLog(" %s.lSpp is %d", i.name, static_cast<int>(i.info.lSpp));
        WriteLog(" %s.ulRGBOrder is %d", i.name, static_cast<int>(i.info.ulRGBOrder));
        WriteLog(" %s.lXResolution is %d", i.name, static_cast<int>(i.info.lXResolution));
        WriteLog(" %s.lYResolution is %d", i.name, static_cast<int>(i.info.lYResolution));
    }
}

// ------------------------------------------------------------- set-ups

void CLLiPmCtrlTamor::init_decmp()
{
    WriteLog("CLLiPmCtrlTamor::init_decmp() start");
    // Comes first, so that no option step of an earlier set-up takes part in a plain
    // decompression.
    init_infos();
    const tagIMAGEINFO input = init_input_image();
    // Only the sample order differs between input and output; size, depth and resolution carry
    // over, and so does a height of -1 for a length not yet known.
    tagIMAGEINFO output = input;
    output.ulRGBOrder = Qor::IMG_ORDER_PIXEL;
    set_images(input, output);
    log_images();
    set_process_mode(Tamor::PROCESS_MODE_DECOMPRESS);
    WriteLog("CLLiPmCtrlTamor::init_decmp() end");
}

// Acts on two of the four cases: a page without prescan gets the normal set-up, and no page with
// prescan gets the prescan set-up. In the other two the records stay as they are, without a reset.
void CLLiPmCtrlTamor::init1(void* image)
{
    if (image != nullptr) {
        if (!m_settings.prescan)
            init_normal(image);
    } else if (m_settings.prescan) {
        init_prescan();
    }
}

// Sets up the one-pass case from the description of a real page. The order matters: reset, images,
// curve and binarisation, options, removal of what does not fit, mode, and last the change to the
// back. The caller must pass an image, since it is read without a test; init1() sees to that.
void CLLiPmCtrlTamor::init_normal(void* image)
{
    WriteLog("CLLiPmCtrlTamor::init_normal() start");
    init_infos();
    tagIMAGEINFO input = *static_cast<const tagIMAGEINFO*>(*static_cast<CImg*>(image));
    // The description is a copy that outlives this call, so it must not hold on to the page's
    // pixels.
    input.lpImage = nullptr;
    const bool one_bit = m_settings.spp_application == 1 && m_settings.bps_application == 1;
    // Only a 1-bit request changes the form of the page. For any other, the output equals the
    // input and the page keeps its depth, size and resolution.
    set_images(input, one_bit ? page_output_image(input) : input);
    log_images();
    // The user's image options, as a prescan replay sets them up; the
    // scanner applies its own tone curve except on a 1-bit window, and
    // nothing reads a blank-page result in a batch.
    if (OneBit(m_simplex.output_image)) {
        // The curve is attached first and then withdrawn where it has no values. init_grc() looks
        // at the output image, so set_images() must have run by now.
        init_grc();
        leave_out_unset_curves();
        init_binalize();
    }
    init_image_options();
    // Must follow the options, because it can only detach what they have attached.
    leave_out_unfit_options();
    set_process_mode(Tamor::PROCESS_MODE_COLLECTED);
    // Stays last, as it copies the back's finished settings; a step attached to the back
    // afterwards would be absent from the one-sided record.
    if (m_side == SIDE_BACK)
        simplex_from_back();
    WriteLog("CLLiPmCtrlTamor::init() end");
}

void CLLiPmCtrlTamor::leave_out_unset_curves()
{
    // The internal curve is built from the window's brightness and
    // contrast; without either the pipeline keeps the record's own tables,
    // which are empty and would turn every sample black.  A caller of the
    // device library may leave both unset: its page then goes through with
    // the samples the scanner sent (a 1-bit page binarised with the
    // window's values).
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    // A custom table does not depend on brightness or contrast, and a null pointer means that
    // init_grc() attached no curve at all.
    if (s.custom_grc || m_simplex.normal_filter_info.pGRCInfo == nullptr)
        return;
    // Either value being zero counts as unset: a brightness of 128 with a contrast of 0 drops the
    // curve. The one-sided record uses the front's curve and so loses it together with the front.
    if (s.brightness[kFront] == 0 || s.contrast[kFront] == 0) {
        WriteLog("internal GRC(front) left out: no brightness or contrast");
        m_simplex.normal_filter_info.pGRCInfo = nullptr;
        m_duplex.normal_filter_info_front.pGRCInfo = nullptr;
    }
    if (s.brightness[kBack] == 0 || s.contrast[kBack] == 0) {
        WriteLog("internal GRC(back) left out: no brightness or contrast");
        m_duplex.normal_filter_info_back.pGRCInfo = nullptr;
    }
}

// One order here is binding for the records themselves: init_auto_colormode() writes the same
// binary sub-record as init_binalize(), so it has to run after it for its method to win.
void CLLiPmCtrlTamor::init_image_options()
{
    init_edgeemphasis();
    init_erase_bleedthrough();
    init_dropout();
    init_coloremphasis();
    init_dot_erasure();
    init_notch_erasure();
    init_moire_reduction();
    init_background_color_equalization();
    init_shadow_erasure();
    init_ftf();
    init_patch();
    init_auto_rotation();
    init_auto_colormode();
    init_auto_resolution();
}

void CLLiPmCtrlTamor::leave_out_unfit_options()
{
    // The scanner sends a gray page for a gray or black-and-white request,
    // and the colour steps refuse it; the clean-up filters refuse a page
    // that is not 1-bit.  A refused step would fail the whole page.
    tagNORMALFILTERINFO* const records[3] = {&m_simplex.normal_filter_info, &m_duplex.normal_filter_info_front,
                                             &m_duplex.normal_filter_info_back};
    // The one-sided descriptions speak for both records, since set_images() filled them alike.
    const bool one_bit = OneBit(m_simplex.output_image);
    if (!Colour8(m_simplex.input_image)) {
        LeaveOut(records, &tagNORMALFILTERINFO::pEraseBackPageInfo, "erase bleedthrough");
        LeaveOut(records, &tagNORMALFILTERINFO::pDropOutColorInfo, "dropout");
        LeaveOut(records, &tagNORMALFILTERINFO::pEmphasisColorInfo, "color emphasis");
        // Automatic colour mode attaches a binarisation of its own, which must go along with it.
        // When the output is 1-bit the binarisation is still needed to make the page, so it stays.
        // The test has to come before the colour mode pointer is cleared below, as that pointer is
        // what it looks at.
        if (m_simplex.normal_filter_info.pDetectColorOrGrayInfo != nullptr && !one_bit)
            LeaveOut(records, &tagNORMALFILTERINFO::pGrayToBinaryInfo, "auto colormode binalize");
        LeaveOut(records, &tagNORMALFILTERINFO::pDetectColorOrGrayInfo, "auto colormode");
    }
    // Dot and notch erasure share one sub-record, so they leave together.
    if (!one_bit) {
        LeaveOut(records, &tagNORMALFILTERINFO::pBinIPFilterInfo, "dot/notch erasure");
        LeaveOut(records, &tagNORMALFILTERINFO::pEPubFilterInfo, "ftf");
    }
}

// Makes the one-sided record show the back. The pointers copied lead to the back's sub-records, so
// results of the page land where the getters look when asked for SIDE_BACK.
void CLLiPmCtrlTamor::simplex_from_back()
{
    m_simplex.normal_filter_info = m_duplex.normal_filter_info_back;
    // The special record's own size is put back after the copy, because the back's size is filled
    // in only by the colour-gap branch of init_infos().
    const unsigned long size = m_simplex.special_filter_info.ulSize;
    m_simplex.special_filter_info = m_duplex.special_filter_info_back;
    m_simplex.special_filter_info.ulSize = size;
}

// Sets up from the settings alone, as no page exists yet, and attaches none of the user's options;
// those wait for init2(), which gets the page.
void CLLiPmCtrlTamor::init_prescan()
{
    WriteLog("CLLiPmCtrlTamor::init_prescan() start");
    init_infos();
    set_images(init_input_image(), init_output_image());
    log_images();
    WriteLog("CLLiPmCtrlTamor::init_prescan() end");
}

void CLLiPmCtrlTamor::init2(void* image)
{
    WriteLog("CLLiPmCtrlTamor::init(void *pimg) start");
    // Runs before the test for null, so a call without an image leaves clean records and not those
    // of the previous page.
    init_infos();
    if (image == nullptr) {
        WriteErrorLog("CLLiPmCtrlTamor::init2() no image");
        return;
    }
    tagIMAGEINFO input = *static_cast<const tagIMAGEINFO*>(*static_cast<CImg*>(image));
    input.lpImage = nullptr;
    // The output takes the full window length here, where init_normal() takes the number of lines
    // the page really has.
    set_images(input, init_output_image());
    log_images();
    // Unlike init_normal(), this set-up attaches the curve for every depth, not only for 1-bit
    // output.
    init_grc();
    leave_out_unset_curves();
    if (OneBit(m_simplex.output_image))
        init_binalize();
    init_image_options();
    leave_out_unfit_options();
    // Only this set-up asks for blank-page detection.
    init_detect_blankpage();
    WriteLog("CIPSequence2Tamor::init(void *pimg) end");
}

// ------------------------------------------------------------- steps

void CLLiPmCtrlTamor::init_grc()
{
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    // Binarisation method 8 takes no brightness-and-contrast curve (the
    // chain would refuse every page): a 1-bit page to be binarised with it
    // goes without the pipeline's curve, as with through gamma, which the
    // driver API sets for this mode.
    const bool vardex = s.textmode_2 && !s.custom_grc && OneBit(m_simplex.output_image);
    // Returning here leaves the pointer null as init_infos() set it, and leave_out_unset_curves()
    // then has nothing to do. A custom table with method 8 does not come this way.
    if (s.through_grc || vardex) {
        WriteLog("through GRC");
        return;
    }
    // A custom table is copied whole for each side and needs no brightness or contrast; without
    // one, only those two values are given and the pipeline builds the curve.
    if (s.custom_grc) {
        WriteLog("custom GRC");
        for (int side : {kFront, kBack})
            std::memcpy(m_records[side].grc.table, s.custom_gamma[side], sizeof m_records[side].grc.table);
    } else {
        WriteLog("internal GRC");
        for (int side : {kFront, kBack}) {
            // The record holds one byte for each value, so the settings are meant to lie in 0 to
            // 255.
            m_records[side].grc.ucBrightness = static_cast<unsigned char>(s.brightness[side]);
            m_records[side].grc.ucContrast = static_cast<unsigned char>(s.contrast[side]);
        }
    }
    attach(&tagNORMALFILTERINFO::pGRCInfo, &m_records[kFront].grc, &m_records[kBack].grc);
}

void CLLiPmCtrlTamor::init_binalize()
{
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    uint32_t method = kMethodSimple;
    // Text mode 2 goes before dither: with both set, the method is 8. With neither, it stays at
    // the simple one.
    if (s.textmode_2) {
        WriteLog("binalize(vardex)");
        method = kMethodVardex;
    } else if (s.dither) {
        WriteLog("binalize(dither)");
        method = kMethodDither;
    } else {
        WriteLog("binalize(simple)");
    }
    // The method is the same for both sides, while brightness and contrast are each side's own.
    for (int side : {kFront, kBack}) {
        m_records[side].binary.Method = method;
        m_records[side].binary.ulBrightness = static_cast<uint32_t>(s.brightness[side]);
        m_records[side].binary.ulContrast = static_cast<uint32_t>(s.contrast[side]);
    }
    attach(&tagNORMALFILTERINFO::pGrayToBinaryInfo, &m_records[kFront].binary, &m_records[kBack].binary);
}

void CLLiPmCtrlTamor::init_edgeemphasis()
{
    const long level = m_settings.edge_emphasis;
    // Level 0 means off, and the pointer then stays null instead of leading to a record with level
    // 0.
    if (level == 0)
        return;
    WriteLog("edge emphasis(%d)", static_cast<int>(level));
    for (SideRecords& r : m_records)
        r.edge.ulEmphasisLevel = static_cast<uint32_t>(level);
    attach(&tagNORMALFILTERINFO::pEmphasisEdgeInfo, &m_records[kFront].edge, &m_records[kBack].edge);
}

void CLLiPmCtrlTamor::init_erase_bleedthrough()
{
    // The front's switch and level decide for both sides; the back's entries are not looked at.
    if (!m_settings.erase_bleedthrough[kFront])
        return;
    WriteLog("erase bleedthrough");
    for (SideRecords& r : m_records) {
        r.erase.ulCoefficient = static_cast<uint32_t>(m_settings.erase_bleedthrough_level[kFront]);
        r.erase.ulThreshold = kEraseBackPageThreshold;
    }
    attach(&tagNORMALFILTERINFO::pEraseBackPageInfo, &m_records[kFront].erase, &m_records[kBack].erase);
}

// Handles the sides separately, unlike attach(), so a front with a colour and a back without one
// leaves the back's pointer null. The one-sided record follows the front. Drop-out and emphasis
// have the same record type and differ only in the two members passed in.
void CLLiPmCtrlTamor::attach_channel(const char* name, const long (&colour)[2],
                                     LL::tagDROPOUTCOLORINFO* tagNORMALFILTERINFO::*field,
                                     LL::tagDROPOUTCOLORINFO Records::*record)
{
    LL::tagDROPOUTCOLORINFO& front = m_records[kFront].*record;
    LL::tagDROPOUTCOLORINFO& back = m_records[kBack].*record;
    if (colour[kFront] != 0) {
        WriteLog("%s(front) %d", name, static_cast<int>(colour[kFront]));
        // A setting that is not zero but names no channel still attaches the step, with the word
        // for no colour.
        front.ulColor = ChannelColor(colour[kFront]);
        m_simplex.normal_filter_info.*field = &front;
        m_duplex.normal_filter_info_front.*field = &front;
    }
    if (colour[kBack] != 0) {
        WriteLog("%s(back) %d", name, static_cast<int>(colour[kBack]));
        back.ulColor = ChannelColor(colour[kBack]);
        m_duplex.normal_filter_info_back.*field = &back;
    }
}

void CLLiPmCtrlTamor::init_dropout()
{
    attach_channel("dropout", m_settings.dropout, &tagNORMALFILTERINFO::pDropOutColorInfo, &Records::dropout);
}

void CLLiPmCtrlTamor::init_coloremphasis()
{
    attach_channel("color emphasis", m_settings.coloremphasis, &tagNORMALFILTERINFO::pEmphasisColorInfo,
                   &Records::emphasis);
}

void CLLiPmCtrlTamor::init_dot_erasure()
{
    if (!m_settings.dot_erasure)
        return;
    WriteLog("dot erasure");
    // The bit is added and not assigned, because notch erasure uses the same record: with both
    // options on, type holds both bits. init_infos() clears it for each set-up, so bits do not
    // pile up from page to page.
    for (SideRecords& r : m_records)
        r.bin_cleanup.type |= LL::BINIPFILTER_ERASE_DOT;
    attach(&tagNORMALFILTERINFO::pBinIPFilterInfo, &m_records[kFront].bin_cleanup, &m_records[kBack].bin_cleanup);
}

void CLLiPmCtrlTamor::init_notch_erasure()
{
    if (!m_settings.notch_erasure)
        return;
    WriteLog("notch erasure");
    // Adds its bit to whatever dot erasure left there. Attaching the same record a second time
    // changes nothing.
    for (SideRecords& r : m_records)
        r.bin_cleanup.type |= LL::BINIPFILTER_PATTERN;
    attach(&tagNORMALFILTERINFO::pBinIPFilterInfo, &m_records[kFront].bin_cleanup, &m_records[kBack].bin_cleanup);
}

void CLLiPmCtrlTamor::init_moire_reduction()
{
    // One switch serves both sides, and it is the front's.
    if (!m_settings.moire_reduction[kFront])
        return;
    WriteLog("moire reduction");
    set_flag(&tagNORMALFILTERINFO::bReduceMoire);
}

void CLLiPmCtrlTamor::init_background_color_equalization()
{
    if (!m_settings.background_color_equalization)
        return;
    WriteLog("background color equalization");
    set_flag(&tagNORMALFILTERINFO::bColorSaturation);
}

void CLLiPmCtrlTamor::init_shadow_erasure()
{
    if (!m_settings.shadow_erasure)
        return;
    WriteLog("shadow erasure");
    // The record is attached without page data; set_paper_length() and set_margin() fill in its
    // length and margins afterwards through m_records.
    attach_special(&tagSPECIALFILTERINFO::pRemoveShadowInfo, &m_records[kFront].shadow, &m_records[kBack].shadow);
}

void CLLiPmCtrlTamor::init_ftf()
{
    const long f = m_settings.ftf;
    // Settings 0 and 1 both mean off, and the level counts from there: a setting of 2 gives level
    // 1, and 4 gives level 3.
    if (f <= 1)
        return;
    WriteLog("ftf:level %d", static_cast<int>(f - 1));
    for (SideRecords& r : m_records)
        r.epub.ulLevel = static_cast<uint32_t>(f - 1);
    attach(&tagNORMALFILTERINFO::pEPubFilterInfo, &m_records[kFront].epub, &m_records[kBack].epub);
}

void CLLiPmCtrlTamor::init_patch()
{
    if (!m_settings.patch)
        return;
    unsigned long angle = 0;
    // The orientation counts quarter turns, so 3 becomes 270; a value outside 1 to 3 means an
    // upright code.
    switch (m_settings.patch_orientation) {
    case 1: angle = 90; break;
    case 2: angle = 180; break;
    case 3: angle = 270; break;
    default: break;
    }
    WriteLog("patch code(%d)", static_cast<int>(angle));
    for (SideRecords& r : m_records) {
        r.patch.uiAngle = angle;
        r.patch.uiFilter = kPatchCodeFilter;
    }
    // get_patchcode_type() later reads what was detected from these same records.
    attach_special(&tagSPECIALFILTERINFO::pPatchCodeInfo, &m_records[kFront].patch, &m_records[kBack].patch);
}

void CLLiPmCtrlTamor::init_auto_rotation()
{
    // Automatic rotation excludes the fixed one: the return below keeps the fixed degrees from
    // being attached as well, so a page is not given both. The angle found is what
    // get_angle_of_rotation() reports.
    if (m_settings.auto_rotation) {
        WriteLog("auto rotation");
        for (SideRecords& r : m_records) {
            r.direction.tidlang = kTextLanguage;
            r.direction.tidcodepage = kTextCodePage;
        }
        attach(&tagNORMALFILTERINFO::pTextImageDirectionInfo, &m_records[kFront].direction,
               &m_records[kBack].direction);
        return;
    }
    const long front = m_settings.rotation[kFront];
    const long back = m_settings.rotation[kBack];
    if (front != 0)
        WriteLog("rotation(front) %d", static_cast<int>(front));
    if (back != 0)
        WriteLog("rotation(back) %d", static_cast<int>(back));
    m_records[kFront].rotation.lDegree = static_cast<int32_t>(front);
    m_records[kBack].rotation.lDegree = static_cast<int32_t>(back);
    // The one-sided record gets its rotation even at 0 degrees, while each side of the two-sided
    // record gets one only when its angle is not zero.
    m_simplex.normal_filter_info.pRotate90xInfo = &m_records[kFront].rotation;
    if (front != 0)
        m_duplex.normal_filter_info_front.pRotate90xInfo = &m_records[kFront].rotation;
    if (back != 0)
        m_duplex.normal_filter_info_back.pRotate90xInfo = &m_records[kBack].rotation;
}

void CLLiPmCtrlTamor::init_auto_colormode()
{
    const tagLLIPMCTRL_SETTINGS& s = m_settings;
    if (!s.auto_colormode)
        return;
    WriteLog("auto colormode");
    const int color_sat = static_cast<int>(s.auto_colormode_saturation_of_color);
    const int color_prop = static_cast<int>(s.auto_colormode_proportion_of_color);
    const int gray_sat = static_cast<int>(s.auto_colormode_saturation_of_gray);
    const int gray_prop = static_cast<int>(s.auto_colormode_proportion_of_gray);
    uint32_t mode;
    bool binary_type;
    // Types 6 and 7 are told apart here, and every other value is treated as colour or binary. The
    // binary type is looked at only for types 5 and 7; otherwise the method stays simple. Type 7
    // with binary type 2, for example, gives the mode for any result and method 1.
    if (s.auto_colormode_type == kAutoColorGray) {
        WriteLog("\tcolor-gray %d/%d", color_sat, color_prop);
        mode = LL::COLOR_OR_GRAY_GRAY;
        binary_type = false;
    } else if (s.auto_colormode_type == kAutoColorGrayBinary) {
        WriteLog("\tcolor-gray-binary %d/%d/%d/%d", color_sat, color_prop, gray_sat, gray_prop);
        mode = LL::COLOR_OR_GRAY_ANY;
        binary_type = true;
    } else {
        WriteLog("\tcolor-binary %d/%d", color_sat, color_prop);
        mode = LL::COLOR_OR_GRAY_BINARY;
        binary_type = s.auto_colormode_type == kAutoColorBinary;
    }
    uint32_t method = kMethodSimple;
    if (binary_type) {
        // A binary type other than 2 or 15 falls back to simple binarisation.
        if (s.auto_colormode_binary_type == kAutoBinaryDither) {
            WriteLog("\t\tdither");
            method = kMethodDither;
        } else if (s.auto_colormode_binary_type == kAutoBinaryVardex) {
            WriteLog("\t\tVardex");
            method = kMethodVardex;
        } else {
            WriteLog("\t\tsimple binalize");
        }
    }
    // Detection values are common to both sides, brightness and contrast are not. Writing the
    // method here replaces the one init_binalize() may have chosen for a 1-bit page.
    for (int side : {kFront, kBack}) {
        LL::tagDETECTCOLORORGRAYINFO& c = m_records[side].color_or_gray;
        c.lSensitivityOfAutoColor = color_sat;
        c.ulIntensityOfAutoColor = static_cast<uint32_t>(color_prop);
        c.lSensitivityOfAutoGray = gray_sat;
        c.ulIntensityOfAutoGray = static_cast<uint32_t>(gray_prop);
        c.Mode = mode;
        LL::tagGRAYTOBINARYINFO& b = m_records[side].binary;
        b.Method = method;
        b.ulBrightness = static_cast<uint32_t>(s.brightness[side]);
        b.ulContrast = static_cast<uint32_t>(s.contrast[side]);
    }
    attach(&tagNORMALFILTERINFO::pDetectColorOrGrayInfo, &m_records[kFront].color_or_gray,
           &m_records[kBack].color_or_gray);
    // The binarisation goes with the detection even for type 6. leave_out_unfit_options() takes
    // both away again when the input is not colour, except that a 1-bit output keeps the
    // binarisation.
    attach(&tagNORMALFILTERINFO::pGrayToBinaryInfo, &m_records[kFront].binary, &m_records[kBack].binary);
}

void CLLiPmCtrlTamor::init_auto_resolution()
{
    if (!m_settings.auto_resolution)
        return;
    WriteLog("auto resolution");
    set_flag(&tagNORMALFILTERINFO::bDetectResolution);
}

void CLLiPmCtrlTamor::init_detect_blankpage()
{
    // Skipping and detecting attach the same record and differ only in the log line; with both
    // set, the line is the one for skipping. skip_page() decides from the counts of
    // set_blankpage_info(), not from this record.
    if (m_settings.skip_blank_page)
        WriteLog("skip blank page");
    else if (m_settings.detect_blank_page)
        WriteLog("detect blank page");
    else
        return;
    for (SideRecords& r : m_records)
        r.blank.lBlankSkipSlice = static_cast<int32_t>(m_settings.blank_page_param);
    attach(&tagNORMALFILTERINFO::pBlankPageInfo, &m_records[kFront].blank, &m_records[kBack].blank);
}

// ------------------------------------------------- steps no set-up calls

void CLLiPmCtrlTamor::init_feeding_direction()
{
    if (!m_settings.feeding_direction)
        return;
    WriteLog("feeding direction");
    // Only the direction is set here; length and margins come from set_paper_length() and
    // set_margin(), which fill the same record.
    for (SideRecords& r : m_records)
        r.feeding.ulDirection = Tamor::kFeedingTurned;
    attach_special(&tagSPECIALFILTERINFO::pFeedingDirectionInfo, &m_records[kFront].feeding, &m_records[kBack].feeding);
}

void CLLiPmCtrlTamor::init_autosize()
{
    // Needs both settings: with do_process at 0 the flag stays off even when autosize is wanted.
    if (m_settings.do_process == 0 || !m_settings.autosize)
        return;
    WriteLog("autosize");
    set_flag(&tagNORMALFILTERINFO::bAutoSize);
}

void CLLiPmCtrlTamor::init_folio()
{
    if (!m_settings.folio)
        return;
    WriteLog("folio");
    // Folio joins two sides, so only the two-sided record has the flag.
    m_duplex.bFolio = 1;
}

void CLLiPmCtrlTamor::init_skew_correction()
{
    if (!m_settings.skew_correction)
        return;
    const bool contents = m_settings.skew_correction_option != 0;
    WriteLog(contents ? "skew correction(contents)" : "skew correction(paper)");
    for (SideRecords& r : m_records)
        r.skew.type = contents ? kSkewByContents : kSkewByPaper;
    // The correction itself is switched on only with do_process, but the record with its type is
    // attached in either case.
    if (m_settings.do_process != 0) {
        set_flag(&tagNORMALFILTERINFO::bSkewCorrection);
    }
    attach(&tagNORMALFILTERINFO::pSkewCorrectionInfo, &m_records[kFront].skew, &m_records[kBack].skew);
}

void CLLiPmCtrlTamor::init_detect4points()
{
    // Both autosize and skew correction work from the paper's corners, so either one is enough.
    if (!m_settings.autosize && !m_settings.skew_correction)
        return;
    WriteLog("4 points detection");
    if (m_settings.A4_carriersheet) {
        WriteLog("\tA4 carriersheet");
        for (SideRecords& r : m_records)
            r.points.bCarrierSheetMode = 1;
    }
    // From here on found_points() answers for both sides; while these pointers are null,
    // get_4points() and get_papersize() leave the scanner's blocks alone.
    attach_special(&tagSPECIALFILTERINFO::pDetect4PointsInfo, &m_records[kFront].points, &m_records[kBack].points);
}

void CLLiPmCtrlTamor::init_shading()
{
    WriteLog("shading");
    // The cast gives null when the driver's adjustment object is of another type. The record is
    // then attached with the white image it already had, since init_infos() does not reset the
    // shading records.
    CAdjust* adjust = m_driver != nullptr ? dynamic_cast<CAdjust*>(m_driver->adjust()) : nullptr;
    if (adjust != nullptr)
        m_records[kFront].shading.imgWhite = adjust->front();
    // Set directly and not through attach_special(), because the two-sided record gets shading
    // only on a duplex scanner, while the one-sided record always gets the front's.
    m_simplex.special_filter_info.pShadingInfo = &m_records[kFront].shading;
    if (m_settings.duplex_scanner) {
        if (adjust != nullptr)
            m_records[kBack].shading.imgWhite = adjust->back();
        m_duplex.special_filter_info_front.pShadingInfo = &m_records[kFront].shading;
        m_duplex.special_filter_info_back.pShadingInfo = &m_records[kBack].shading;
    }
}
