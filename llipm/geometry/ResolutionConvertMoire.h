// CResolutionConvertWithReduceMoire: resolution conversion of an 8-bit gray
// or colour (pixel order) page through the algorithm library's moire
// reduction, which low-pass filters while it converts.  Takes the same
// setting record as CResolutionConvertNormal.
//
// setInfo (re)creates the library's handle for the page; a whole page (IP)
// or the last band releases it, as do the next setInfo and the destructor.
// The library holds a few lines back while a page comes in bands; the last
// band asks for them with an end call that brings no source lines (the
// library repeats the page's last line), and they are appended to the band.
#pragma once

#include "QorIp/QorIp.h"
#include "llipm/framework/IPBase.h"
#include "llipm/geometry/ResolutionConvert.h"

namespace Qor {
namespace LLiPm {

class CResolutionConvertWithReduceMoire : public CIPBase {
public:
    // The library's moire reduction; tests pass one that records the calls.
    using ReduceMoireFunc = long (*)(::tagQORIMAGEINFO*, ::tagQORIMAGEINFO*, ::tagREDUCEMOIREFILTERINFO*);

    explicit CResolutionConvertWithReduceMoire(ReduceMoireFunc reduce = ::ReduceMoire);
    ~CResolutionConvertWithReduceMoire() override;

    const char* getName() const override;
    RTN IP(CImg& image) override;
    RTN IPFirst(CImg& image) override;
    RTN IPMiddle(CImg& image) override;
    RTN IPLast(CImg& image) override;
    // RTN_PAR unless the record is a 36-byte tagRESOLUTIONCONVERTINFO.
    RTN setInfo(CImg& image, void* record) override;
    RTN setInfoFirst(CImg& image, void* record) override;
    RTN setInfoMiddle(CImg& image, void* record) override;
    RTN setInfoLast(CImg& image, void* record) override;

    void deleteHandle();
    // Converts one band or page with the record's current command; the
    // image is replaced by the lines the library wrote (possibly none).
    RTN ResolutionConvertWithReduceMoire(CImg& image);
    // The library's result as a filter code.
    static RTN CodeOfMoire(long result);

private:
    RTN run(CImg& out, tagIMAGEINFO& source, long sourceLines);
    RTN flush(CImg& band);

    ReduceMoireFunc m_reduce;
    ::tagREDUCEMOIREFILTERINFO m_moire;
    tagRESOLUTIONCONVERTINFO m_info;
    long m_nSpp = 0;
    long m_nBps = 0;
};

} // namespace LLiPm
} // namespace Qor
