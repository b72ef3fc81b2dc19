// The scan settings the model pipeline controller builds its filter records
// from, read once from the settings copy on the thread that creates the
// controller.  The controller runs on a stage thread and never reads the
// settings copy itself, which the caller's thread may be changing.
#pragma once

#include "llipm/filters/GRCInfo.h"

class CQorDriver;

struct tagLLIPMCTRL_SETTINGS {
    enum {
        FRONT = 0,
        BACK = 1,
        SIDES = 2
    };

    // Window and image form; widths and lengths in pixels.
    long width_application = 0;
    long length_application = 0;
    long width_scanner = 0;
    long length_scanner = 0;
    long xdpi_application = 0;
    long ydpi_application = 0;
    long xdpi_scanner = 0;
    long ydpi_scanner = 0;
    long bps_application = 0;
    long spp_application = 0;
    long bps_scanner = 0;
    long spp_scanner = 0;
    long mud = 0; // the scanner's measurement unit, units per inch
    bool duplex_scanner = false;
    bool prescan = false; // the driver held a prescan job

    // Geometry.
    bool autosize = false;
    bool skew_correction = false;
    long skew_correction_option = 0; // non-zero: by the contents
    long do_process = 0;             // non-zero: geometry processing asked for
    bool A4_carriersheet = false;
    bool feeding_direction = false;
    bool folio = false;
    bool auto_rotation = false;
    bool auto_resolution = false;
    long rotation[SIDES] = {0, 0}; // degrees

    // Tone.
    bool through_grc = false;
    bool custom_grc = false;
    // The application's curves: gray, red, green, blue (tagGRCINFO order).
    unsigned char custom_gamma[SIDES][Qor::LLiPm::kGRCTables][Qor::LLiPm::kGRCTableSize] = {};
    long brightness[SIDES] = {0, 0};
    long contrast[SIDES] = {0, 0};
    bool textmode_2 = false;
    bool dither = false;

    // Blank pages.
    bool skip_blank_page = false;
    bool detect_blank_page = false;
    long blank_page_param = 0; // may be negative

    // Image options.
    bool erase_bleedthrough[SIDES] = {false, false};
    long erase_bleedthrough_level[SIDES] = {0, 0};
    long edge_emphasis = 0;
    long dropout[SIDES] = {0, 0};
    long coloremphasis[SIDES] = {0, 0};
    bool moire_reduction[SIDES] = {false, false};
    bool shadow_erasure = false;
    bool background_color_equalization = false;
    bool dot_erasure = false;
    bool notch_erasure = false;
    long ftf = 0; // level + 1; 0 or 1: off

    // Automatic colour mode.
    bool auto_colormode = false;
    long auto_colormode_type = 0;
    long auto_colormode_binary_type = 0;
    long auto_colormode_saturation_of_color = 0;
    long auto_colormode_proportion_of_color = 0;
    long auto_colormode_saturation_of_gray = 0;
    long auto_colormode_proportion_of_gray = 0;

    // Patch codes.
    bool patch = false;
    long patch_orientation = 0; // 1, 2, 3: 90, 180, 270 degrees

    // All off (and 0) when the driver has no settings copy.
    static tagLLIPMCTRL_SETTINGS from(CQorDriver* driver);
};
