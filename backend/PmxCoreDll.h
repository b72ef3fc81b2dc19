// CPmxCoreDll: the driver API library PmxCore, loaded at open and bound by
// name.  The library stays mapped when the loader is deleted; a later load
// of the same file reuses it.
#pragma once

#include "Dll.h"
#include "PmxDefs.h"

// The model directory's name is built in a buffer of this size.
constexpr std::size_t kPmxModelDirSize = 24;

class CPmxCoreDll : public CDll {
public:
    explicit CPmxCoreDll(const char* model);

    PFN_PmxInit PmxInit = nullptr;
    PFN_PmxUninit PmxUninit = nullptr;
    PFN_PmxProbeEx PmxProbeEx = nullptr;
    PFN_PmxTerminate PmxTerminate = nullptr;
    PFN_PmxParGetA PmxParGetA = nullptr;
    PFN_PmxParSetA PmxParSetA = nullptr;
    PFN_PmxStartScanA PmxStartScanA = nullptr;
    PFN_PmxReadPage PmxReadPage = nullptr;
    PFN_PmxReleaseImage PmxReleaseImage = nullptr;
    PFN_PmxFlashScannedImage PmxFlashScannedImage = nullptr;
    PFN_PmxStopScan PmxStopScan = nullptr;
    PFN_PmxAbortScan PmxAbortScan = nullptr;
    PFN_PmxParGetChoiceCount PmxParGetChoiceCount = nullptr;
    PFN_PmxParGetChoiceA PmxParGetChoiceA = nullptr;

protected:
    // "./PmxCore.so" when present and ours (LocalLibrary.h), else the
    // model's directory under /opt/Orvane/lib/veltis with the model's first
    // '-' removed.  Null when the model name does not fit its buffer.
    char* path(char* buf) override;
    int proc() override;

private:
    const char* m_model;
};
