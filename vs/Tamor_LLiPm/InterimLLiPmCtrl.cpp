#include "vs/Tamor_LLiPm/InterimLLiPmCtrl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Log.h"
#include "llipm/LLiPmRtn.h"
#include "vs/Command/InquiryCmd.h"
#include "vs/Command/StreamCmd.h"
#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"
#include "vs/Image/JpegCodec.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"
#include "vs/Tamor_LLiPm/ModelFunctions.h"

using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using Qor::LLiPm::RTN_PAR;

namespace {

const auto SCANNER = CSettings::DIRECTION_SCANNER;
const auto APPLICATION = CSettings::DIRECTION_APPLICATION;
const auto FRONT = CSettings::SIDE_FRONT;
constexpr long kDefaultBlankLevel = 30;
constexpr unsigned char kWhite8 = 0xFF;
constexpr unsigned char kWhite1 = 0x00;

CImg* img(void* p) { return static_cast<CImg*>(p); }

// A page of the given form filled with white; false when it cannot be had.
bool make_page(CImg& page, long width, long height, long bps, long spp, long xdpi, long ydpi)
{
    if (!page.createImg(width, height, bps, spp, Qor::IMG_ORDER_PIXEL, xdpi, ydpi) || page.isNull())
        return false;
    tagIMAGEINFO* info = page;
    std::memset(info->lpImage, bps == 1 ? kWhite1 : kWhite8, info->tImageSize);
    return true;
}

// An 8-bit page in pixel order whose every byte the caller writes (lines
// without padding); false when it cannot be had.
bool make_bare_page(CImg& page, long width, long height, long spp, long xdpi, long ydpi)
{
    tagIMAGEINFO record = {sizeof(tagIMAGEINFO),
                           nullptr,
                           0,
                           0,
                           width,
                           height,
                           width * spp,
                           static_cast<unsigned long>(CImg::calcSize(width * spp, height, spp, Qor::IMG_ORDER_PIXEL)),
                           8,
                           spp,
                           Qor::IMG_ORDER_PIXEL,
                           xdpi,
                           ydpi};
    return page.createImgUncleared(&record) && !page.isNull();
}

// Writes count pixels of an 8-bit source line (sspp samples each) into a
// destination line of dspp samples, or of 1 bit (black below the threshold)
// when binary.  The destination starts white.
void convert_line(const unsigned char* s, long sspp, long count, unsigned char* d, long dspp, bool binary)
{
    if (!binary && sspp == dspp) {
        std::memcpy(d, s, static_cast<std::size_t>(count * sspp));
        return;
    }
    for (long x = 0; x < count; ++x, s += sspp) {
        const int v = sspp == 3 ? (s[0] + s[1] + s[2]) / 3 : s[0];
        if (binary) {
            if (v < CInterimLLiPmCtrl::kThreshold)
                d[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        } else if (dspp == 3) {
            const bool copy = sspp == 3;
            d[3 * x] = copy ? s[0] : static_cast<unsigned char>(v);
            d[3 * x + 1] = copy ? s[1] : static_cast<unsigned char>(v);
            d[3 * x + 2] = copy ? s[2] : static_cast<unsigned char>(v);
        } else {
            d[x] = static_cast<unsigned char>(v);
        }
    }
}

// out := the columns from x0 of an 8-bit pixel-order page, cropped or padded
// with white to width x height, in the given depth and samples.
bool fit(CImg& out, const CImg& src, long x0, long width, long height, long bps, long spp)
{
    const tagIMAGEINFO* s = src;
    CImg page;
    if (!make_page(page, width, height, bps, spp, s->lXResolution, s->lYResolution))
        return false;
    tagIMAGEINFO* d = page;
    const long rows = std::min(height, s->lHeight);
    const long cols = std::max(0L, std::min(width, s->lWidth - x0));
    for (long y = 0; y < rows; ++y)
        convert_line(s->lpImage + y * s->lSync + x0 * s->lSpp, s->lSpp, cols, d->lpImage + y * d->lSync, spp, bps == 1);
    out.attachImg(page);
    return true;
}

// An 8-bit page in pixel order with gray or colour samples.
bool usable_page(const CImg& page)
{
    const tagIMAGEINFO* info = page;
    return !page.isNull() && info->ulRGBOrder == Qor::IMG_ORDER_PIXEL && info->lBps == 8 &&
           (info->lSpp == 1 || info->lSpp == 3) && info->lWidth > 0 && info->lHeight > 0 &&
           info->lSync >= info->lWidth * info->lSpp &&
           static_cast<unsigned long>(info->lSync) * static_cast<unsigned long>(info->lHeight) <= info->tImageSize;
}

// A page holds gray or colour samples.
constexpr int kMostComponents = 3;

// The largest stream the scanner can send for a page of sides sides, each
// width x height pixels: sides of its largest window at this scan's
// resolution, or of the window set when that is larger (a stream beyond
// the window is cropped to it).  0 where nothing is known.
void largest_stream(CSettings* s, long width, long height, long sides, long& max_width, long& max_height)
{
    max_width = std::max(0L, width);
    max_height = std::max(0L, height);
    if (s == nullptr)
        return;
    CInquiryCmd& vpd = s->vpd_inquiry_cmd();
    if (vpd.basic_xdpi() > 0 && vpd.basic_ydpi() > 0) {
        max_width = std::max(max_width, sides * (vpd.window_width() * s->xdpi_from_scanner() / vpd.basic_xdpi()));
        max_height = std::max(max_height, vpd.window_length() * s->ydpi_from_scanner() / vpd.basic_ydpi());
    }
}

} // namespace

CInterimLLiPmCtrl::CInterimLLiPmCtrl(CQorDriver* driver)
    : m_driver(driver), m_paper_length{}, m_margins{}, m_change_points{}
{}

bool CInterimLLiPmCtrl::gather(void* in, bool first)
{
    if (first)
        m_pieces.clear();
    if (in == nullptr || img(in)->isNull())
        return true;
    std::unique_ptr<CImg> piece(new (std::nothrow) CImg);
    if (!piece)
        return false;
    piece->attachImg(*img(in));
    m_pieces.push_back(std::move(piece));
    return true;
}

bool CInterimLLiPmCtrl::decode(CImg& page, long width, long height, long sides)
{
    // The stream: the one piece's buffer as it is, or the pieces joined.
    Qor::LLiPm::ImgBuffer joined;
    const unsigned char* stream = nullptr;
    unsigned long size = 0;
    for (const auto& piece : m_pieces)
        size += static_cast<const tagIMAGEINFO*>(*piece)->tImageSize;
    if (m_pieces.size() == 1) {
        stream = static_cast<const tagIMAGEINFO*>(*m_pieces.front())->lpImage;
    } else if (size > 0) {
        joined.reset(Qor::LLiPm::AllocImgBuffer(size, false));
        if (!joined)
            return false;
        unsigned long at = 0;
        for (const auto& piece : m_pieces) {
            const tagIMAGEINFO* info = *piece;
            std::memcpy(joined.get() + at, info->lpImage, info->tImageSize);
            at += info->tImageSize;
        }
        stream = joined.get();
    }
    if (stream == nullptr || size == 0)
        return false;

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    createDecompErrorMgr(&cinfo, &err, &jb);
    CSettings* s = m_driver->settings();
    long max_width = 0;
    long max_height = 0;
    largest_stream(s, sides > 1 ? width / sides : width, height, sides, max_width, max_height);
    if (initJpegDecompressWithin(&cinfo, stream, size, height, max_width, max_height, kMostComponents) != 0) {
        WriteErrorLog("initJpegDecompress() '%s'", getDcmpLastErrorMsg());
        return false;
    }
    const long comps = cinfo.output_components;
    const long w = static_cast<long>(cinfo.output_width);
    const long h = static_cast<long>(cinfo.output_height);
    const long page_width = width > 0 ? width : w;
    const long page_height = height > 0 ? height : h;
    const long xdpi = s != nullptr ? s->xdpi_from_scanner() : 0;
    const long ydpi = s != nullptr ? s->ydpi_from_scanner() : 0;
    // A page that the decoded lines cover entirely needs no white ground.
    const bool covered = w >= page_width && h >= page_height;
    CImg out;
    if ((comps != 1 && comps != 3) || !(covered ? make_bare_page(out, page_width, page_height, comps, xdpi, ydpi)
                                                : make_page(out, page_width, page_height, 8, comps, xdpi, ydpi))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    tagIMAGEINFO* d = out;
    const long rows = std::min(d->lHeight, h);
    bool ok = true;
    if (w * comps <= d->lSync) {
        // Decoded straight into the page's lines.
        ok = decompressFromJpegFile(&cinfo, d->lSync, rows, d->lpImage) == 0;
    } else {
        // Wider than the page: each line through a line buffer, cropped.
        std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[w * comps]);
        if (!line) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        for (long y = 0; ok && y < rows; ++y) {
            ok = decompressFromJpegFile(&cinfo, w * comps, 1, line.get()) == 0;
            if (ok)
                std::memcpy(d->lpImage + y * d->lSync, line.get(), static_cast<std::size_t>(d->lWidth * comps));
        }
    }
    // Lines the stream did not give (it ended early) are white.
    const long given = std::min(rows, static_cast<long>(cinfo.output_scanline));
    if (ok && covered && given < d->lHeight)
        std::memset(d->lpImage + given * d->lSync, kWhite8, static_cast<std::size_t>((d->lHeight - given) * d->lSync));
    // A failed read has destroyed the decoder already.
    if (!ok || termJpegDecompress(&cinfo) != 0)
        return false;
    m_pieces.clear();
    page.attachImg(out);
    return true;
}

bool CInterimLLiPmCtrl::DecompSimplexFirst(void*, void* in) { return gather(in, true); }

bool CInterimLLiPmCtrl::DecompSimplexMiddle(void*, void* in) { return gather(in, false); }

bool CInterimLLiPmCtrl::DecompSimplexLast(void* out, void* in)
{
    CSettings* s = m_driver->settings();
    const long width = s != nullptr ? s->width(SCANNER, FRONT, false) : 0;
    const long height = s != nullptr ? s->length(SCANNER, FRONT, false) : 0;
    if (out == nullptr || !gather(in, false) || !decode(*img(out), width, height, 1)) {
        m_pieces.clear();
        WriteErrorLog("FilterSimplexLast() error %s", LLiPmError2Str(RTN_PAR));
        return false;
    }
    return true;
}

bool CInterimLLiPmCtrl::DecompDuplexFirst(void*, void*, void* in) { return gather(in, true); }

bool CInterimLLiPmCtrl::DecompDuplexMiddle(void*, void*, void* in) { return gather(in, false); }

bool CInterimLLiPmCtrl::DecompDuplexLast(void* front_out, void* back_out, void* in)
{
    CSettings* s = m_driver->settings();
    const long width = s != nullptr ? s->width(SCANNER, FRONT, false) : 0;
    const long height = s != nullptr ? s->length(SCANNER, FRONT, false) : 0;
    CImg both;
    bool ok = front_out != nullptr && back_out != nullptr && width > 0 && gather(in, false) &&
              decode(both, 2 * width, height, 2);
    if (ok) {
        const tagIMAGEINFO* info = both;
        ok = fit(*img(front_out), both, 0, width, info->lHeight, 8, info->lSpp) &&
             fit(*img(back_out), both, width, width, info->lHeight, 8, info->lSpp);
    }
    if (!ok) {
        m_pieces.clear();
        WriteErrorLog("FilterDuplexLast() error %s", LLiPmError2Str(RTN_PAR));
    }
    return ok;
}

bool CInterimLLiPmCtrl::to_application(CImg& out, CImg& in)
{
    if (!usable_page(in))
        return false;
    const tagIMAGEINFO* src = in;
    CSettings* s = m_driver->settings();
    long width = s != nullptr ? s->width(APPLICATION, FRONT, false) : 0;
    long height = s != nullptr ? s->length(APPLICATION, FRONT, false) : 0;
    long bps = s != nullptr && s->bps_from_application() == 1 ? 1 : 8;
    long spp = s != nullptr ? s->spp_from_application() : 0;
    if (width <= 0 || height <= 0) {
        width = src->lWidth;
        height = src->lHeight;
    }
    if (spp != 1 && spp != 3)
        spp = src->lSpp;
    if (bps == 1)
        spp = 1;
    if (bps == 8 && spp == src->lSpp && width == src->lWidth && height == src->lHeight) {
        out.attachImg(in);
        return true;
    }
    return fit(out, in, 0, width, height, bps, spp);
}

bool CInterimLLiPmCtrl::filter(const char* entry, void* out, void* in)
{
    if (out != nullptr && in != nullptr && to_application(*img(out), *img(in)))
        return true;
    WriteErrorLog("%s() error %s", entry, LLiPmError2Str(RTN_PAR));
    return false;
}

bool CInterimLLiPmCtrl::SimplexFilter(void* out, void* in) { return filter("FilterSimplex", out, in); }

bool CInterimLLiPmCtrl::DuplexFilter(void* front_out, void* back_out, void* front_in, void* back_in)
{
    return filter("FilterDuplex", front_out, front_in) && filter("FilterDuplex", back_out, back_in);
}

bool CInterimLLiPmCtrl::FolioFilter(void* out, void* in) { return filter("NormalFilterFolio", out, in); }

bool CInterimLLiPmCtrl::NormalFilter(void* out, void* in) { return filter("NormalFilterSimplex", out, in); }

void CInterimLLiPmCtrl::set_paper_length(SIDE_TYPE back, CStreamCmd* info)
{
    CSettings* s = m_driver->settings();
    if (info == nullptr || s == nullptr || s->mud() <= 0)
        return;
    const long units = info->transfer_identification() == CStreamCmd::ID_PAPER_INFORMATION ? info->paper_length()
                                                                                           : info->autosize_length();
    m_paper_length[back] = static_cast<long>(static_cast<long long>(units) * s->ydpi_from_scanner() / s->mud());
}

void CInterimLLiPmCtrl::set_margin(SIDE_TYPE back, CStreamCmd* info)
{
    CSettings* s = m_driver->settings();
    if (info == nullptr || s == nullptr || s->mud() <= 0)
        return;
    auto pixels = [s](long units, long dpi) {
        return static_cast<long>(static_cast<long long>(units) * dpi / s->mud());
    };
    m_margins[back][0] = pixels(info->margin_left(), s->xdpi_from_scanner());
    m_margins[back][1] = pixels(info->margin_top(), s->ydpi_from_scanner());
    m_margins[back][2] = pixels(info->margin_right(), s->xdpi_from_scanner());
    m_margins[back][3] = pixels(info->margin_bottom(), s->ydpi_from_scanner());
}

bool CInterimLLiPmCtrl::skip_page(SIDE_TYPE back)
{
    WriteLog("CLLiPmCtrlTamor::skip_page() start");
    CSettings* s = m_driver->settings();
    if (s == nullptr || !s->skip_blank_page_from_application()) {
        WriteLog("CLLiPmCtrlTamor::skip_page() end %s", "not skip");
        return false;
    }
    long level = s->blank_page_param_from_application();
    if (level < 0)
        level = kDefaultBlankLevel;
    const long threshold =
        GetThresh(level, s->bps_from_scanner() * s->spp_from_scanner(), s->xdpi_from_scanner(), false);
    const long* counts = m_change_points + (back == SIDE_BACK ? 2 : 0);
    const long count = counts[0] + counts[1];
    const bool skip = threshold >= count;
    WriteLog("CLLiPmCtrlTamor::skip_page() end %s (th, num)=(%d, %d)", skip ? "skip" : "not skip",
             static_cast<int>(threshold), static_cast<int>(count));
    return skip;
}

void CInterimLLiPmCtrl::set_blankpage_info(long x_front, long y_front, long x_back, long y_back)
{
    m_change_points[0] = x_front;
    m_change_points[1] = y_front;
    m_change_points[2] = x_back;
    m_change_points[3] = y_back;
}

ILLiPmCtrl* LLiPmCtrl(CQorDriver* driver) { return new (std::nothrow) CInterimLLiPmCtrl(driver); }
