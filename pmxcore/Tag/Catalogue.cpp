/*
 * Builds the full set of parameter objects from one constant table. Each kCatalogue row is written
 * through a small constexpr builder, which fills a flat Row and leaves the columns its kind does
 * not need at neutral values. make_parameters walks the table from top to bottom and hands each
 * row to make, where the Kind picks the concrete CTag class and the columns its constructor
 * receives. A new parameter of an existing kind therefore takes one row, while a new behaviour
 * takes a Kind and a case in make. The table itself is constant; changing values live in the tags
 * created.
 */
#include "pmxcore/Tag/Catalogue.h"

#include "IVS.h"
#include "PmxDefs.h"
#include "pmxcore/Tag/DeviceTags.h"
#include "pmxcore/Tag/DocumentPlace.h"
#include "pmxcore/Tag/PageSize.h"
#include "pmxcore/Tag/Resolution.h"
#include "pmxcore/Tag/ScanArea.h"
#include "pmxcore/Tag/ValueTags.h"
#include "pmxcore/Tag/WindowTags.h"

namespace {

// Consecutive choice entries first, first + 1, ...
template <long First, int Count> struct Sequence {
    // The second template argument is a number of entries, not the last value: Sequence<0, 6> ends
    // at 0 + 5 = 5.
    long v[Count];
    // The empty initialiser zeroes v first, because before C++20 a constexpr constructor may not
    // leave a member uninitialised.
    constexpr Sequence() : v()
    {
        // For First = -3 and Count = 7, i runs from 0 to 6 and v becomes -3, -2, -1, 0, 1, 2, 3.
        for (int i = 0; i < Count; ++i)
            v[i] = First + i;
    }
};

// These arrays must stay at namespace scope or otherwise static: the tagCHOICES constants below
// keep plain pointers into them, and a constexpr pointer may only refer to an object with static
// storage.
constexpr Sequence<-3, 7> kWindows;
constexpr Sequence<1, 255> kOneTo255;
// Shared by kContrastChoices and kLevelChoices, so a change here alters both.
constexpr Sequence<1, 7> kOneTo7;
constexpr Sequence<1, 6> kOneTo6;
constexpr Sequence<1, 5> kOneTo5;
constexpr Sequence<0, 6> kZeroTo5;
constexpr Sequence<0, 3> kZeroTo2;
constexpr long kMarginValues[] = {0, 0};
constexpr long kSpp[] = {1, 3};
constexpr long kBps[] = {1, 8};
// The list has no 0, so the PMXP_PAPER_ORIENTATION row starts at 3, its first entry, where most
// stored values start at 0.
constexpr long kOrientations[] = {3, 4, 5, 6};
// The gap at 2 is why this list is written out: a Sequence holds only consecutive values.
constexpr long kLongPaperModes[] = {0, 1, 3};
constexpr long kCompressions[] = {0, 128};
constexpr long kBinaryTypes[] = {1, 2}; // a third type, 15, is not offered

// The count is typed by hand, here 7 for the entries -3 to 3, and nothing ties it to the array.
// Change both together: a count above the array's length would lead a reader of the list past its
// end.
constexpr tagCHOICES kWindowChoices = {7, kWindows.v, -3, 3, 1};
constexpr tagCHOICES kMarginValueChoices = {2, kMarginValues, -10, 10, 1};
constexpr tagCHOICES kSppChoices = {2, kSpp, 1, 3, 1};
constexpr tagCHOICES kBpsChoices = {2, kBps, 1, 8, 1};
constexpr tagCHOICES kEdgeChoices = {5, kOneTo5.v, 1, 5, 1};
constexpr tagCHOICES kCarrierChoices = {3, kZeroTo2.v, 0, 2, 1};
// There is no list here, only the bounds 0 and 2. Several entries below do the same, so code that
// reads a tagCHOICES must be ready for a null list even though the count is 2.
constexpr tagCHOICES kMoireChoices = {2, nullptr, 0, 2, 1};
constexpr tagCHOICES kOrientationChoices = {4, kOrientations, 3, 6, 1};
constexpr tagCHOICES kLongPaperChoices = {3, kLongPaperModes, 0, 3, 1};
constexpr tagCHOICES kCompressionChoices = {2, kCompressions, 0, 128, 1};
constexpr tagCHOICES kJpegChoices = {2, nullptr, 0, 100, 1};
constexpr tagCHOICES kBrightnessChoices = {255, kOneTo255.v, 1, 255, 1};
constexpr tagCHOICES kContrastChoices = {7, kOneTo7.v, 1, 7, 1};
// Serves both PMXP_DROPCOLOR and PMXP_COLOREMPHASIS, which each start at 0, the first entry.
constexpr tagCHOICES kColourChoices = {6, kZeroTo5.v, 0, 5, 1};
// Serves the four saturation and proportion rows, which all start at 2.
constexpr tagCHOICES kLevelChoices = {7, kOneTo7.v, 1, 7, 1};
constexpr tagCHOICES kBinaryTypeChoices = {2, kBinaryTypes, 1, 2, 1};
constexpr tagCHOICES kBleedLevelChoices = {6, kOneTo6.v, 1, 7, 1};
constexpr tagCHOICES kReductionChoices = {2, nullptr, -30, 30, 1};
constexpr tagCHOICES kCounterChoices = {2, nullptr, 0, 100000, 1};
constexpr tagCHOICES kThickingChoices = {2, nullptr, 1, 7, 1};
constexpr tagCHOICES kRetryChoices = {2, nullptr, 0, 3, 3};

// Decides which class make creates and which Row columns it reads. Each enumerator needs its own
// case there, or the parameter list receives a null pointer.
enum class Kind {
    Value,    // a stored long
    TextMode, // stored; every choice but the first is 4
    Dither,   // stored; every choice but the first is 1
    JpegQuality,
    AutoRotation,
    BleedLevel,
    Window,
    XDpi,
    YDpi,
    MaxWidth,
    MaxLength,
    PageSize,
    ScanArea,
    AreaX,
    AreaY,
    AreaWidth,
    AreaLength,
    DocumentPlace,
    String,     // a kept string
    DeviceText, // a text asked of the device
    DeviceLong, // a long asked of the device
    PageLoaded,
    DeviceValue,  // a long read and written through the device
    DeviceAction, // an action sent to the device
    FlatbedName,
    PerWindow,
    FrontView,
    BackView,
};

// One flat layout serves every kind, so a column's meaning depends on kind. Use the builders below
// rather than a bare initialiser: they put each argument in the right column and fill the rest.
struct Row {
    tagTAGINFO info;
    Kind kind;
    long initial; // stored kinds; the base id of a view
    long vs_id;   // device kinds
    // Handed on only for DeviceLong, where it selects how the device's answer is converted.
    DeviceRead read;
    // Handed on for DeviceText and DeviceLong.
    bool logged;      // device queries that log their start and end
    // Handed on only for DeviceText; CDeviceLong prints its value whenever logged is set.
    bool log_value;   // ... with the value on the end line
    // Must not be null for a String row, since CTagString builds a std::string from it. For a
    // DeviceAction row the tag keeps the pointer itself, so the text must outlive the tag, as a
    // literal does.
    const char* text; // initial string; action log name
};

// A row that gives just an id and a name gets kDefaultChoices and TagDump::Value. The device,
// text, action and view builders choose their dump style themselves.
constexpr tagTAGINFO info(long id, const char* name, const tagCHOICES& choices = kDefaultChoices,
                          TagDump dump = TagDump::Value)
{
    return {id, name, dump, choices};
}

// For kinds that need no device id and no text. Leaving out initial gives 0, which matters for
// kinds such as TextMode and Dither, whose tags receive it as their starting value.
constexpr Row row(Kind kind, const tagTAGINFO& i, long initial = 0)
{
    return {i, kind, initial, 0, DeviceRead::Value, false, false, nullptr};
}

// A stored long.
constexpr Row S(long id, const char* name, long initial, const tagCHOICES& choices = kDefaultChoices,
                TagDump dump = TagDump::Value)
{
    return row(Kind::Value, info(id, name, choices, dump), initial);
}

// The dump style defaults to Bare here, unlike in S, so the PageLoaded rows ask for TagDump::Value
// explicitly. As the choices follow the read mode and both log flags, a row with its own choices
// must spell those three out first.
constexpr Row device(Kind kind, long id, const char* name, long vs_id, DeviceRead read = DeviceRead::Value,
                     bool logged = false, bool log_value = false, const tagCHOICES& choices = kDefaultChoices,
                     TagDump dump = TagDump::Bare)
{
    return {info(id, name, choices, dump), kind, 0, vs_id, read, logged, log_value, nullptr};
}

// The starting text goes into the text column, while the numeric initial stays 0 and is not read
// for this kind.
constexpr Row text(long id, const char* name, const char* initial)
{
    return {
        info(id, name, kDefaultChoices, TagDump::Bare), Kind::String, 0, 0, DeviceRead::Value, false, false, initial};
}

// log_name lands in the text column and becomes the prefix of the action's log lines, so it can
// differ from the parameter's name: PMXP_IMPRESETCOUNTER logs as "CImprintCounterReset".
constexpr Row action(long id, const char* name, long vs_id, const char* log_name, TagDump dump)
{
    return {
        info(id, name, kDefaultChoices, dump), Kind::DeviceAction, 0, vs_id, DeviceRead::Value, false, false, log_name};
}

// The base parameter's id travels in the initial column. For example, the PMXP_FRONT_BRIGHTNESS
// row carries PMXP_BRIGHTNESS there, with an empty name and TagDump::None.
constexpr Row view(Kind kind, long id, long base, const tagCHOICES& choices = kDefaultChoices)
{
    return row(kind, info(id, "", choices, TagDump::None), base);
}

// Expands to two arguments, the id and its spelling, so the name cannot drift from the id:
// P(PMXP_MARGIN) gives PMXP_MARGIN, "PMXP_MARGIN". The # operator takes the argument as written,
// before any macro expansion.
#define P(id) id, #id

// Creation order.
const Row kCatalogue[] = {
    row(Kind::DocumentPlace, info(P(PMXP_DOCUMENT_PLACE))),
    S(P(PMXP_WINDOWCOUNT_FRONT), 1),
    S(P(PMXP_WINDOWCOUNT_BACK), 1),
    row(Kind::Window, info(P(PMXP_WINDOW), kWindowChoices)),
    row(Kind::XDpi, info(P(PMXP_XRESOLUTION))),
    row(Kind::YDpi, info(P(PMXP_YRESOLUTION))),
    row(Kind::MaxWidth, info(P(PMXP_MAXWIDTH))),
    row(Kind::MaxLength, info(P(PMXP_MAXLENGTH))),
    S(P(PMXP_UPSIDEDOWN_FEEDING), 0),
    row(Kind::PageSize, info(P(PMXP_PAGESIZE))),
    row(Kind::ScanArea, info(-1, "", kDefaultChoices, TagDump::None)),
    S(P(PMXP_MARGIN), 0),
    S(P(PMXP_MARGINVAL), 0, kMarginValueChoices),
    row(Kind::AreaX, info(P(PMXP_XOFFSET))),
    row(Kind::AreaY, info(P(PMXP_YOFFSET))),
    row(Kind::AreaWidth, info(P(PMXP_IMAGEWIDTH))),
    row(Kind::AreaLength, info(P(PMXP_IMAGELENGTH))),
    S(P(PMXP_SAMPLESPERPIXEL), 1, kSppChoices),
    S(P(PMXP_BITSPERSAMPLE), 1, kBpsChoices),
    S(P(PMXP_EDGEEMPHASIS), 3, kEdgeChoices),
    S(P(PMXP_AUTOSIZE), 0),
    S(P(PMXP_FOLIO), 0),
    S(P(PMXP_THINPAPER_MODE), 0),
    S(P(PMXP_THICKPAPER_MODE), 0),
    S(P(PMXP_CARRIER_SHEET), 0, kCarrierChoices, TagDump::Bare),
    S(P(PMXP_DESKEW), 0),
    S(P(PMXP_DESKEW_BY_CONTENTS), 0),
    S(P(PMXP_MOIRE_REMOVAL), 0, kMoireChoices),
    S(P(PMXP_COLOR_SATURATION), 0),
    S(P(PMXP_NOTCHERASE), 0),
    S(P(PMXP_ERASE_DOT), 0),
    S(P(PMXP_REMOVE_SHADOW), 0),
    S(P(PMXP_FEEDER), 0),
    S(P(PMXP_READAHEAD), 0),
    row(Kind::TextMode, info(P(PMXP_TEXTMODE_METHOD))),
    S(P(PMXP_BYPASS_MODE), 0),
    row(Kind::AutoRotation, info(P(PMXP_ROTATE_BYCHARDIRECTION))),
    S(P(PMXP_RAPID_RECOVERY), 0),
    S(P(PMXP_PAPER_ORIENTATION), 3, kOrientationChoices),
    row(Kind::Dither, info(P(PMXP_DITHER))),
    S(P(PMXP_LONGPAPERMODE), 0, kLongPaperChoices),
    S(P(PMXP_COMPRESSION), 0, kCompressionChoices),
    row(Kind::JpegQuality, info(P(PMXP_JPEGQUALITY), kJpegChoices), 75),
    S(P(PMXP_SKIPBLANKPAGE), 0),
    S(P(PMXP_SKIPBLANKPAGEPARAM), 10),
    device(Kind::DeviceText, P(PMXP_FIRMVERSION), VS_FIRMVERSION),
    device(Kind::DeviceText, P(PMXP_SUBFIRMVERSION), VS_SUBFIRMVERSION),
    device(Kind::DeviceLong, P(PMXP_SCANNER_STATUS), VS_SCANNER_STATUS, DeviceRead::PmxCode),
    S(P(PMXP_OCR), 0),
    S(P(PMXP_MICR), 0),
    device(Kind::DeviceLong, P(PMXP_MICRDATALEN), VS_MICRDATA, DeviceRead::TextLength),
    device(Kind::DeviceText, P(PMXP_MICRDATA), VS_MICRDATA, DeviceRead::Value, true),
    S(P(PMXP_IMPRINTER), 0),
    text(P(PMXP_IMPSTRING), ""),
    text(P(PMXP_IMPCRVS1), "1"),
    action(P(PMXP_IMPRESETCOUNTER), VS_IMPRESETCOUNTER, "CImprintCounterReset", TagDump::Value),
    text(P(PMXP_IMPCUPAS1), "1"),
    S(P(PMXP_IMPCHARFONT), 0),
    S(P(PMXP_IMPYPOSFROM), 0),
    S(P(PMXP_IMPYPOS), 0),
    S(P(PMXP_PATCHCODE), 0),
    device(Kind::DeviceLong, P(PMXP_PATCHCODE_TYPE), VS_PATCHCODE_TYPE, DeviceRead::PatchCode, true, true),
    S(P(PMXP_PATCHORIENT), 0),
    S(P(PMXP_MAXDOCUMENT), 0),
    action(P(PMXP_CONVEY_DOCUMENT), VS_CONVEY_DOCUMENT, "CConveyDocument", TagDump::Bare),
    device(Kind::DeviceText, P(PMXP_FEEDER_SCANNER_NAME), VS_SCANNER_NAME, DeviceRead::Value, true, true),
    device(Kind::FlatbedName, P(PMXP_FLATBED_SCANNER_NAME), 0),
    row(Kind::PerWindow, info(P(PMXP_BRIGHTNESS), kBrightnessChoices, TagDump::None), 128),
    row(Kind::PerWindow, info(P(PMXP_CONTRAST), kContrastChoices, TagDump::None), 4),
    row(Kind::PerWindow, info(P(PMXP_DROPCOLOR), kColourChoices, TagDump::None), 0),
    row(Kind::PerWindow, info(P(PMXP_COLOREMPHASIS), kColourChoices, TagDump::None), 0),
    S(P(PMXP_AUTO_COLOR_DETECTION), 0),
    S(P(PMXP_AUTO_COLOR_DETECTION_MODE), 7),
    S(P(PMXP_COLOR_SATURATION_LEVEL), 2, kLevelChoices),
    S(P(PMXP_PROPORTION_OF_COLOR), 2, kLevelChoices),
    S(P(PMXP_GRAY_SATURATION_LEVEL), 2, kLevelChoices),
    S(P(PMXP_PROPORTION_OF_GRAY), 2, kLevelChoices),
    S(P(PMXP_AUTO_COLOR_BINMODE), 1, kBinaryTypeChoices),
    S(P(PMXP_AUTORESOLUTION), 0),
    S(P(PMXP_BLEED_THROUGH), 0),
    row(Kind::BleedLevel, info(P(PMXP_BLEED_THROUGH_LEVEL), kBleedLevelChoices), 4),
    device(Kind::DeviceValue, P(PMXP_REDUCTION_RATIO_ADJUSTMENTT), VS_REDUCTION_RATIO_ADJUSTMENT, DeviceRead::Value,
           false, false, kReductionChoices),
    device(Kind::DeviceText, P(PMXP_SERIAL_NUMBER), VS_SERIAL_NUMBER, DeviceRead::Value, true, true),
    device(Kind::DeviceValue, P(PMXP_ROLLER_COUNTER), VS_ROLLER_COUNTER, DeviceRead::Value, false, false,
           kCounterChoices),
    device(Kind::DeviceLong, P(PMXP_TOTAL_SCANCOUNT), VS_TOTAL_PAGECOUNTER, DeviceRead::Value, false, false,
           kCounterChoices),
    device(Kind::PageLoaded, P(PMXP_FEEDER_LOADED), VS_PAGELOADED, DeviceRead::PmxCode, false, false, kDefaultChoices,
           TagDump::Value),
    device(Kind::PageLoaded, P(PMXP_FEEDER_LOADED2), VS_PAGELOADED, DeviceRead::PmxCode, false, false, kDefaultChoices,
           TagDump::Value),
    device(Kind::DeviceLong, P(PMXP_FEEDCOUNT), VS_PAPERCOUNT, DeviceRead::Value, true, true, kCounterChoices),
    device(Kind::DeviceLong, P(PMXP_SKIPPEDPAPER_COUNT), VS_SKIPPEDPAPERCOUNT, DeviceRead::Value, true, true,
           kCounterChoices),
    S(P(PMXP_DETECT_BLANKPAGE), 0, kDefaultChoices, TagDump::Bare),
    device(Kind::DeviceLong, P(PMXP_BLANKPAGE_DETECTED), VS_BLANKPAGE_DETECTED, DeviceRead::Value, true, true),
    device(Kind::DeviceLong, P(PMXP_BLANKPAGE_DETECTED_BACK), VS_BLANKPAGE_DETECTED_BACK, DeviceRead::Value, true,
           true),
    S(P(PMXP_BACKSIDE_ROTATE180), 0),
    S(P(PMXP_LINE_THICKING), 0, kThickingChoices),
    S(P(PMXP_DBLFEEDUSS_RETRY), 0, kRetryChoices),
    S(P(PMXP_DISABLE_IMAGEPROCESS), 0),
    device(Kind::DeviceLong, P(PMXP_LASTPAGE_STATUS), VS_LASTPAGE_STATUS, DeviceRead::PmxCode, true, true),
    device(Kind::DeviceLong, P(PMXP_LASTPAGE_SIDE), VS_LASTPAGE_SIDE, DeviceRead::Value, true, true),
    device(Kind::DeviceLong, P(PMXP_ANGLE_OF_ROTATION), VS_ANGLE_OF_ROTATION, DeviceRead::Value, true, true),
    device(Kind::DeviceLong, P(PMXP_SCANNER_BUTTON), VS_SCANNER_BUTTON),
    view(Kind::FrontView, PMXP_FRONT_BRIGHTNESS, PMXP_BRIGHTNESS),
    view(Kind::FrontView, PMXP_FRONT_CONTRAST, PMXP_CONTRAST),
    view(Kind::FrontView, PMXP_FRONT_DROPCOLOR, PMXP_DROPCOLOR),
    view(Kind::FrontView, PMXP_FRONT_COLOREMPHASIS, PMXP_COLOREMPHASIS),
    view(Kind::BackView, PMXP_BACK_BRIGHTNESS, PMXP_BRIGHTNESS),
    view(Kind::BackView, PMXP_BACK_CONTRAST, PMXP_CONTRAST),
    view(Kind::BackView, PMXP_BACK_DROPCOLOR, PMXP_DROPCOLOR),
    view(Kind::BackView, PMXP_BACK_COLOREMPHASIS, PMXP_COLOREMPHASIS),
    S(P(PMXP_DBLFEEDLENGTH), 0),
    S(P(PMXP_DBLFEEDUSS), 0),
    S(P(PMXP_DISABLE_DBLFEEDUSS_CENTER_START_Y), 0),
    S(P(PMXP_DISABLE_DBLFEEDUSS_CENTER_END_Y), 0),
};

#undef P

// Reads only the columns that belong to the row's kind and returns a tag the caller owns.
std::unique_ptr<CTag> make(CQorDriver* driver, const Row& r)
{
    const tagTAGINFO& i = r.info;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a Kind added without a case.
    switch (r.kind) {
    case Kind::Value: return std::make_unique<CTagValue>(driver, i, r.initial);
    case Kind::TextMode: return std::make_unique<CNonZeroChoice>(driver, i, r.initial, 4);
    case Kind::Dither: return std::make_unique<CNonZeroChoice>(driver, i, r.initial, 1);
    case Kind::JpegQuality: return std::make_unique<CJpegQuality>(driver, i, r.initial);
    case Kind::AutoRotation: return std::make_unique<CAutoRotation>(driver, i, r.initial);
    case Kind::BleedLevel: return std::make_unique<CEraseBleedthroughLevel>(driver, i, r.initial);
    case Kind::Window: return std::make_unique<CWindow>(driver, i, r.initial);
    case Kind::XDpi: return std::make_unique<CXDpi>(driver, i);
    case Kind::YDpi: return std::make_unique<CYDpi>(driver, i);
    // Width and length share one class; the flag is all that tells the two apart here.
    case Kind::MaxWidth: return std::make_unique<CMaxSize>(driver, i, true);
    case Kind::MaxLength: return std::make_unique<CMaxSize>(driver, i, false);
    case Kind::PageSize: return std::make_unique<CPageSize>(driver, i);
    case Kind::ScanArea: return std::make_unique<CScanArea>(driver, i);
    case Kind::AreaX: return std::make_unique<CScanAreaValue>(driver, i, CScanArea::X);
    case Kind::AreaY: return std::make_unique<CScanAreaValue>(driver, i, CScanArea::Y);
    case Kind::AreaWidth: return std::make_unique<CScanAreaValue>(driver, i, CScanArea::WIDTH);
    case Kind::AreaLength: return std::make_unique<CScanAreaValue>(driver, i, CScanArea::LENGTH);
    case Kind::DocumentPlace: return std::make_unique<CDocumentPlace>(driver, i);
    case Kind::String: return std::make_unique<CTagString>(driver, i, r.text);
    case Kind::DeviceText: return std::make_unique<CDeviceText>(driver, i, r.vs_id, r.logged, r.log_value);
    case Kind::DeviceLong: return std::make_unique<CDeviceLong>(driver, i, r.vs_id, r.read, r.logged);
    case Kind::PageLoaded: return std::make_unique<CPageLoaded>(driver, i);
    // The last argument makes the tag drop negative values, and it is true only for the roller
    // counter. The other DeviceValue row, the reduction ratio, has choices from -30 to 30, so its
    // negative values must reach the device.
    case Kind::DeviceValue: return std::make_unique<CDeviceValue>(driver, i, r.vs_id, r.vs_id == VS_ROLLER_COUNTER);
    case Kind::DeviceAction: return std::make_unique<CDeviceAction>(driver, i, r.vs_id, r.text);
    case Kind::FlatbedName: return std::make_unique<CFlatbedScannerName>(driver, i);
    // The initial value comes from the row: 128 for brightness, 4 for contrast and 0 for both
    // colour rows.
    case Kind::PerWindow: return std::make_unique<CWindowTag>(driver, i, r.initial);
    // Here initial is a parameter id and not a value, hence the cast. Front and back views of one
    // base differ only in the window constant passed.
    case Kind::FrontView:
        return std::make_unique<CWindowView>(driver, i, static_cast<unsigned int>(r.initial), VS_WINDOW_FRONT);
    case Kind::BackView:
        return std::make_unique<CWindowView>(driver, i, static_cast<unsigned int>(r.initial), VS_WINDOW_BACK);
    }
    // Reached only when kind matches no case; make_parameters would append this null pointer
    // without checking it.
    return nullptr;
}

} // namespace

// Existing elements of out are kept, so a second call on the same vector would add every parameter
// again.
void make_parameters(CQorDriver* driver, std::vector<std::unique_ptr<CTag>>& out)
{
    // Table order becomes vector order, so moving a row also moves its parameter.
    for (const Row& r : kCatalogue)
        out.push_back(make(driver, r));
}
