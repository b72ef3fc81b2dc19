// The slant-and-size entry point and the detectors' common command flow.
#include "QorIp/detect/DetectSlantAndSizeEx.h"

#include <memory>
#include <new>

#include "QorIp/detect/DetectCodes.h"
#include "QorIp/detect/DetectSlantAndSizeFromFrame.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiate.h"
#include "QorIp/detect/DetectSlantAndSizeOneRadiateEx.h"
#include "QorIp/core/IpAlloc.h"

using namespace Qor::Ip;

// Carries out one slant-and-size command per call on a detector that stays in the caller's record
// between calls. DetectSlantAndSizeEx turns exceptions into codes around RunCommand, which checks
// the record, creates a detector when handle is null and passes the command to Proc. Proc picks
// the slot and keeps the command in m_lLastCommand, which decides whether a later page command
// processes the image or only asks for the result. The base slots end in kDetectOk without
// touching image or record.
long CDetectSlantAndSizeBase::InitProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) { return kDetectOk; }

// The three band slots share ImageProc, so a detector that treats its bands alike can override
// that one method.
long CDetectSlantAndSizeBase::FirstProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return ImageProc(image, record);
}

long CDetectSlantAndSizeBase::MidProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return ImageProc(image, record);
}

long CDetectSlantAndSizeBase::LastProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    return ImageProc(image, record);
}

long CDetectSlantAndSizeBase::ResultProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) { return kDetectOk; }

long CDetectSlantAndSizeBase::ImageProc(tagQORIMAGEINFO*, tagDETECTSLANTSIZEEXBASIC*) { return kDetectOk; }

long CDetectSlantAndSizeBase::PageProc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    long rc = FirstProc(image, record);
    // FirstProc already had the whole page, so no image is left to pass. The base LastProc
    // forwards the null, so an ImageProc override must accept it.
    if (rc == kDetectOk)
        rc = LastProc(nullptr, record);
    if (rc == kDetectOk)
        rc = ResultProc(image, record);
    return rc;
}

long CDetectSlantAndSizeBase::Proc(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    const long command = record->command;
    long rc = kDetectBadParam;
    switch (command) {
    case DETECTSLANTSIZEEX_CMD_INIT: rc = InitProc(image, record); break;
    case DETECTSLANTSIZEEX_CMD_FIRST: rc = FirstProc(image, record); break;
    case DETECTSLANTSIZEEX_CMD_MID: rc = MidProc(image, record); break;
    case DETECTSLANTSIZEEX_CMD_LAST: rc = LastProc(image, record); break;
    case DETECTSLANTSIZEEX_CMD_RESULT: rc = ResultProc(image, record); break;
    case DETECTSLANTSIZEEX_CMD_PAGE:
        // A whole page after the preparation (made here on a new detector);
        // once bands or a result were taken, only the result again.
        if (m_lLastCommand == DETECTSLANTSIZEEX_CMD_INIT || m_lLastCommand == -1) {
            if (m_lLastCommand == -1) {
                rc = InitProc(image, record);
                // The early returns in this case skip the store below: after a failure on a new
                // detector m_lLastCommand is still -1, and the next page command prepares again.
                if (rc != kDetectOk)
                    return rc;
            }
            rc = PageProc(image, record);
            if (rc != kDetectOk)
                return rc;
        } else {
            // A second page command lands here: the first one stored 5, which is neither 0 nor -1.
            rc = ResultProc(image, record);
        }
        break;
    default: break;
    }
    m_lLastCommand = command;
    return rc;
}

// The detector must come from new, and nothing may use it after this call.
void CDetectSlantAndSizeBase::Release() { delete this; }

namespace {

// A new detector of the type, or null with rc set.
CDetectSlantAndSizeBase* CreateDetector(long type, long& rc)
{
    rc = kDetectOk;
    if (type == DETECTSLANTSIZEEX_TYPE_ONERADIATE_EX) {
        CDetectSlantAndSizeBase* det = IpNewNoThrow<CDetectSlantAndSize_OneRadiateEx>();
        if (det == nullptr)
            rc = kDetectNoMemory;
        return det;
    }
    CDetectSlantAndSizeBase* det = nullptr;
    if (type == DETECTSLANTSIZEEX_TYPE_ONERADIATE)
        det = IpNewNoThrow<CDetectSlantAndSize_OneRadiate>();
    else if (type == DETECTSLANTSIZEEX_TYPE_FROMFRAME)
        det = IpNewNoThrow<CDetectSlantAndSize_FromFrame>();
    else if (type == DETECTSLANTSIZEEX_TYPE_ONERADIATE_DUPLEX)
        det = IpNewNoThrow<CDetectSlantAndSize_OneRadiate_With_Duplex>();
    else
        rc = kDetectUnsupported;
    // Null with rc still kDetectOk means a known type whose allocation failed.
    if (det == nullptr && rc == kDetectOk)
        rc = kDetectNoMemory;
    return det;
}

long RunCommand(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    // cbsize is checked before other fields are read; with a four-byte long the minimum is 5 * 4 +
    // 7 * 8 = 76.
    if (record == nullptr || record->cbsize < kDetectSlantSizeExBasicSize)
        return kDetectBadParam;
    // Handled before creation, so a release with a null handle builds no detector.
    if (record->command == DETECTSLANTSIZEEX_CMD_RELEASE)
        return ReleaseSlantSizeExHandle(record);
    // Preparing again needs a release first, which clears handle.
    if (record->command == DETECTSLANTSIZEEX_CMD_INIT && record->handle != nullptr)
        return kDetectBadParam;
    if (record->handle == nullptr) {
        long rc = kDetectOk;
        record->handle = CreateDetector(record->detectorType, rc);
        if (rc != kDetectOk)
            return rc;
    }
    // The cast is valid because CreateDetector returns the base pointer, and that same type went
    // into the void pointer.
    auto* det = static_cast<CDetectSlantAndSizeBase*>(record->handle);
    const long command = record->command;
    if ((command == DETECTSLANTSIZEEX_CMD_FIRST || command == DETECTSLANTSIZEEX_CMD_MID ||
         command == DETECTSLANTSIZEEX_CMD_LAST) &&
        !det->CanBandProcess())
        return kDetectBadParam;
    return det->Proc(image, record);
}

} // namespace

// No exception reaches the caller; a detector already stored in handle stays there.
long DetectSlantAndSizeEx(tagQORIMAGEINFO* image, tagDETECTSLANTSIZEEXBASIC* record)
{
    try {
        return RunCommand(image, record);
    } catch (const std::bad_alloc&) {
        return kDetectNoMemory;
    } catch (...) {
        return kDetectBadParam;
    }
}

long ReleaseSlantSizeExHandle(tagDETECTSLANTSIZEEXBASIC* record)
{
    if (record != nullptr && record->handle != nullptr) {
        static_cast<CDetectSlantAndSizeBase*>(record->handle)->Release();
        // Clearing handle makes a repeated release do nothing instead of deleting twice.
        record->handle = nullptr;
    }
    return kDetectOk;
}
