/*
 * Copies the scan settings out of a driver's settings object into one plain record, returned by
 * value. The record starts with everything off or zero and is then filled group by group in a
 * single pass of getter calls. Options that differ by side go into arrays indexed by FRONT and
 * BACK. The result keeps no pointer to the driver, so reading it later does not touch the settings
 * object.
 */
#include "llipm/model/LLiPmCtrlSettings.h"

#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"

// Returns the untouched defaults when the driver or its settings object is null, so a caller
// cannot tell that case from a scan with every option off and every number 0.
tagLLIPMCTRL_SETTINGS tagLLIPMCTRL_SETTINGS::from(CQorDriver* driver)
{
    tagLLIPMCTRL_SETTINGS t;
    CSettings* s = driver != nullptr ? driver->settings() : nullptr;
    if (s == nullptr)
        return t;
    // The order must follow FRONT = 0 and BACK = 1, because the loop below uses one index for this
    // list and for the record's arrays.
    const CSettings::tagSIDE_TYPE sides[SIDES] = {CSettings::SIDE_FRONT, CSettings::SIDE_BACK};

    t.width_application = s->width_from_application(false);
    t.length_application = s->length_from_application(false);
    t.width_scanner = s->width_from_scanner(false);
    t.length_scanner = s->length_from_scanner(false);
    t.xdpi_application = s->xdpi_from_application();
    t.ydpi_application = s->ydpi_from_application();
    t.xdpi_scanner = s->xdpi_from_scanner();
    t.ydpi_scanner = s->ydpi_from_scanner();
    t.bps_application = s->bps_from_application();
    t.spp_application = s->spp_from_application();
    t.bps_scanner = s->bps_from_scanner();
    t.spp_scanner = s->spp_from_scanner();
    t.mud = s->mud();
    t.duplex_scanner = s->duplex_from_scanner();
    // This flag comes from the driver itself, not from its settings object.
    t.prescan = driver->prescan();

    t.autosize = s->autosize_from_application();
    t.skew_correction = s->skew_correction_from_application();
    t.skew_correction_option = s->skew_correction_option_from_application();
    t.do_process = s->do_process_from_application();
    t.A4_carriersheet = s->A4_carriersheet_from_application();
    t.feeding_direction = s->feeding_direction_from_application();
    t.folio = s->folio_from_application();
    t.auto_rotation = s->auto_rotation_from_application();
    t.auto_resolution = s->auto_resolution_from_application();

    t.through_grc = s->through_grc_from_application();
    t.custom_grc = s->custom_grc_from_application();
    // The tables are fetched only for custom curves and otherwise stay all zero, so a reader must
    // test custom_grc before applying them.
    if (t.custom_grc) {
        // These indexes must match the table order the record declares. The calls below run gray,
        // red, blue, green, so the names, not the call order, put each curve in its row.
        enum {
            GRAY = 0,
            RED = 1,
            GREEN = 2,
            BLUE = 3
        };
        s->custom_gamma_gray_front_from_application(t.custom_gamma[FRONT][GRAY]);
        s->custom_gamma_red_front_from_application(t.custom_gamma[FRONT][RED]);
        s->custom_gamma_blue_front_from_application(t.custom_gamma[FRONT][BLUE]);
        s->custom_gamma_green_front_from_application(t.custom_gamma[FRONT][GREEN]);
        s->custom_gamma_gray_back_from_application(t.custom_gamma[BACK][GRAY]);
        s->custom_gamma_red_back_from_application(t.custom_gamma[BACK][RED]);
        s->custom_gamma_blue_back_from_application(t.custom_gamma[BACK][BLUE]);
        s->custom_gamma_green_back_from_application(t.custom_gamma[BACK][GREEN]);
    }
    t.textmode_2 = s->textmode_2_from_application();
    t.dither = s->dither_from_application();

    t.skip_blank_page = s->skip_blank_page_from_application();
    t.detect_blank_page = s->detect_blank_page_from_application();
    t.blank_page_param = s->blank_page_param_from_application();

    for (int i = 0; i < SIDES; ++i) {
        t.rotation[i] = s->rotation_from_application(sides[i]);
        t.brightness[i] = s->brightness_from_application(sides[i]);
        t.contrast[i] = s->contrast_from_application(sides[i]);
        t.erase_bleedthrough[i] = s->erase_bleedthrough_from_application(sides[i]);
        t.erase_bleedthrough_level[i] = s->erase_bleedthrough_level_from_application(sides[i]);
        t.dropout[i] = s->dropout_from_application(sides[i]);
        t.coloremphasis[i] = s->coloremphasis_from_application(sides[i]);
        t.moire_reduction[i] = s->moire_reduction_from_application(sides[i]);
    }
    // These hold one value for both sides, unlike the arrays filled above.
    t.edge_emphasis = s->edge_emphasis_from_application();
    t.shadow_erasure = s->shadow_erasure_from_application();
    t.background_color_equalization = s->background_color_equalization_from_application();
    t.dot_erasure = s->dot_erasure_from_application();
    t.notch_erasure = s->notch_erasure_from_application();
    t.ftf = s->ftf_from_application();

    // The type, saturation and proportion values are copied even when auto_colormode is false, so
    // a non-zero value there does not mean the mode is on.
    t.auto_colormode = s->auto_colormode_from_application();
    t.auto_colormode_type = s->auto_colormode_type_from_application();
    t.auto_colormode_binary_type = s->auto_colormode_binary_type_from_application();
    t.auto_colormode_saturation_of_color = s->auto_colormode_saturation_of_color_from_application();
    t.auto_colormode_proportion_of_color = s->auto_colormode_proportion_of_color_from_application();
    t.auto_colormode_saturation_of_gray = s->auto_colormode_saturation_of_gray_from_application();
    t.auto_colormode_proportion_of_gray = s->auto_colormode_proportion_of_gray_from_application();

    t.patch = s->patch_from_application();
    t.patch_orientation = s->patch_orientation_from_application();
    return t;
}
