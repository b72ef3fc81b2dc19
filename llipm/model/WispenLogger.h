// The model pipeline's record dumps: each setInfo of the pipeline writes the
// record it was given, and the image's description, and each light
// adjustment its record, into the image-side log
// (/tmp/LLiPm.log, open only when the file existed when the first generic
// chain was built) as tagged blocks, one field per line.  Every writer does
// nothing while that log is off.  No state, no lock: lines of two threads
// may interleave.
#pragma once

#include "QorIp/core/QorLogger.h"
#include "llipm/model/SpecialFilterInfo.h"
#include "vs/Image/Img.h"

namespace Qor {
namespace LLiPm {
namespace Tamor {

struct tagADJUSTINFO;

class WispenLogger {
public:
    virtual ~WispenLogger();

    // The logger of that name under /tmp/ (the global one).
    static QorLogger* createLogger(const char* name);

    static void writeFILTERSIMPLEXINFO(const tagFILTERSIMPLEXINFO& info);
    static void writeFILTERDUPLEXINFO(const tagFILTERDUPLEXINFO& info);
    static void writeIMAGEINFO(const Qor::tagIMAGEINFO* info);
    static void writeNORMALFILTERINFO(const tagNORMALFILTERINFO& info);
    static void writeSPECIALFILTERINFO(const tagSPECIALFILTERINFO& info);
    // A light-adjustment record (its size word is not written).
    static void writeADJUSTINFO(const tagADJUSTINFO& info);
    // The first line of an image, one value per line, into logger (nothing
    // for a null logger, depths other than 8 and 16 bits, or a record
    // whose first line is not in its buffer).
    static void dumpFirstLine(QorLogger* logger, const Qor::tagIMAGEINFO* info);
    // The image as a raw dump under the first free "<prefix>NNN.qor" (000 to
    // 999); nothing when all are taken, the name does not fit, or the log is
    // off.
    static void writeQor(const CImg& image, const char* prefix);

    // Size of the dump's name, terminating zero included.
    static constexpr unsigned kNameSize = 2048;
    static constexpr unsigned kMostDumps = 1000;
};

} // namespace Tamor
} // namespace LLiPm
} // namespace Qor
