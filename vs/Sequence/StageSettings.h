// The settings that the decompression, image-processing, compression and
// end stages decide by, read once from the settings copy when a stage is
// made.  The stages of a batch run on their own threads, which then never
// read the settings copy that the caller's thread may be changing.
#pragma once

class CQorDriver;

struct tagSTAGE_SETTINGS {
    bool duplex_scanner = false;   // the scanner sends both sides
    bool compress_scanner = false; // the scanner sends JPEG pieces
    bool micr_scanner = false;
    bool duplex_application = false;
    bool folio_application = false;
    bool rapid_recovery = false; // a double feed does not end the page
    bool skip_blank = false;     // drop blank pages
    bool detect_blank = false;   // report blank pages instead of dropping them
    bool autosize = false;
    bool auto_rotation = false;
    bool micr_application = false;
    bool patch_code = false;
    bool scanahead_off_application = false;
    long compression_application = 0; // non-zero: JPEG pages
    long jpeg_quality = 0;
    bool prescan = false; // the driver held a prescan job

    // All false (and 0) when the driver has no settings copy yet.
    static tagSTAGE_SETTINGS from(CQorDriver* driver);
};
