#include "vs/Sequence/StageSettings.h"

#include "vs/Driver/QorDriver.h"
#include "vs/Driver/Settings.h"

tagSTAGE_SETTINGS tagSTAGE_SETTINGS::from(CQorDriver* driver)
{
    tagSTAGE_SETTINGS t;
    CSettings* s = driver != nullptr ? driver->settings() : nullptr;
    if (s == nullptr)
        return t;
    t.duplex_scanner = s->duplex_from_scanner();
    t.compress_scanner = s->compression_type_from_scanner() != 0;
    t.micr_scanner = s->micr_from_scanner();
    t.duplex_application = s->duplex_from_application();
    t.folio_application = s->folio_from_application();
    t.rapid_recovery = s->rapid_recovery_from_application() != 0;
    t.skip_blank = s->skip_blank_page_from_application();
    t.detect_blank = s->detect_blank_page_from_application();
    t.autosize = s->autosize_from_application();
    t.auto_rotation = s->auto_rotation_from_application();
    t.micr_application = s->micr_from_application();
    t.patch_code = s->patch_from_application();
    t.scanahead_off_application = s->scanahead_off_from_application();
    t.compression_application = s->compression_type_from_application();
    t.jpeg_quality = s->jpeg_quality_from_application();
    t.prescan = driver->prescan();
    return t;
}
