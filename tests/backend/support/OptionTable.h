// The plain-mode option list as the option set's table gives it, in index
// order: the golden descriptors of the option and protocol tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backendtest {

// Rows are filled by position, so the field order here must match the table: three texts, then
// five numbers. The "mode" row ends in 3, 0, 256, 5, 3, which reads as type 3, unit 0, size 256,
// cap 5, constraint 3.
struct OptionRow {
    std::string name, title, desc;
    std::int32_t type, unit, size, cap, constraint;
};

// A row's position is its option index: the unnamed first row is 0, "mode" is 2 and "br-y" is 16.
// Inserting or moving a row renumbers those after it.
inline const std::vector<OptionRow>& PlainOptions()
{
    // Declared before the rows that append it. No space is added, so the text runs on as "scan
    // area.You should".
    static const std::string note = "You should use it in \"User defined\" mode only!";
    static const std::vector<OptionRow> rows = {
        {"", "Number of options", "Read-only option that specifies how many options a specific devices supports.", 1, 0,
         4, 4, 0},
        {"preview", "Preview", "Request a preview-quality scan.", 0, 0, 4, 5, 0},
        {"mode", "Scan mode", "Selects the scan mode (e.g., lineart, monochrome, or color).", 3, 0, 256, 5, 3},
        {"resolution", "Scan resolution", "Scan resolution", 1, 4, 4, 5, 2},
        {"ScanMode", "ScanMode", "scanmode,choose simplex or duplex scan", 3, 0, 256, 5, 3},
        {"auto scan", "AutoScan", "capture images without waiting for the application to request the image transfer", 0,
         0, 4, 5, 0},
        {"Deskew", "Deskew", "Image skew collection", 0, 0, 4, 5, 0},
        {"ultrasonic detection", "Double Feed Detect by Ultrasonic", "double-fed detect by ultrasonic", 0, 0, 4, 5, 0},
        {"length detection", "Double Feed Detect by length", "double-fed detect by length", 0, 0, 4, 5, 0},
        {"DocumentType", "DocumentType", "feed document type", 3, 0, 256, 5, 3},
        {"NonSeparationFeedingMode", "Non-Separation feeding Mode", "feed under non-separation mode", 0, 0, 4, 5, 0},
        {"Scan Area", "Scan Area", "Select scan document area", 5, 0, 0, 0, 0},
        {"Size", "Size", "value add to define the size of scanner paper, A4 usually", 3, 0, 256, 5, 3},
        {"tl-x", "tl-x", "Top-left x position of scan area." + note, 2, 3, 4, 5, 1},
        {"tl-y", "tl-y", "Top-left y position of scan area." + note, 2, 3, 4, 5, 1},
        {"br-x", "br-x", "Bottom-right x position of scan area." + note, 2, 3, 4, 5, 1},
        {"br-y", "br-y", "Bottom-right y position of scan area." + note, 2, 3, 4, 5, 1},
    };
    // The table is built on the first call and lasts until the program ends, so callers may keep
    // the reference.
    return rows;
}

} // namespace backendtest
