// Fixed-name functions of the scanner model this library is built for.  The
// driver core and the scan engine call these names directly; another model
// supplies the same names.
#pragma once

#include "Export.h"
#include "llipm/framework/LLiPmRtn.h"

QOR_EXPORT const char* LLiPm_Version();

// Name of the USB library file to use instead of the default, or null.
const char* GetUsbModuleName();
// Scanner name used for device naming and log file names, or null.
char* ScannerName();
int margin_mud();
// Command-set version: 1 the new set, 0 the old one, negative: ask the device.
int cmd_version();
// End-of-image height adjustment for automatic size; this model keeps the height.
void shorten(long ydpi, long& height);
const char* LLiPmError2Str(Qor::LLiPm::tagRTN rtn);

// Blank-page threshold for an edge-count level.  bpp is bits per sample times
// samples per pixel (1, 8 or 24); any other value gives 0.
long GetThresh(long level, long bpp, long dpi, bool flag);
long GetThreshFrom2Point(long x1, long y1, long x2, long y2, long level);
