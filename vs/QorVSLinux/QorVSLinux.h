// The C exports of the device library: CreateVS and Version, and the VS C
// API, which drives one global driver core (g_driver) with raw command
// descriptors.  Results of the VS C API are the driver core's statuses; 4
// means that no driver core has been probed.
#pragma once

#include <memory>

#include "Export.h"
#include "IVS.h"
#include "QorRecords.h"

class CQorDriver;

// The driver core of the VS C API; empty until VSProbeEx succeeds.
extern __attribute__((visibility("default"))) std::unique_ptr<CQorDriver> g_driver;

// Builds a virtual scanner (or, with the simulation marker present, the
// simulation scanner).  A VS error code; *out is written only on success.
QOR_EXPORT long CreateVS(IVS** out, tagPROBE_INFORMATION* info);
QOR_EXPORT const char* Version();

QOR_EXPORT int VSInit();
QOR_EXPORT void VSUninit();
QOR_EXPORT int VSProbeEx(tagPROBE_INFORMATION* info);
QOR_EXPORT int VSTerminate();
QOR_EXPORT int VSCommand(unsigned char* cdb, int cdblen, unsigned char* data, int datalen);
QOR_EXPORT int VSExecNone(unsigned char* cdb, int cdblen);
QOR_EXPORT int VSExecRead(unsigned char* cdb, int cdblen, unsigned char* data, int datalen);
QOR_EXPORT int VSExecWrite(unsigned char* cdb, int cdblen, unsigned char* data, int datalen);
QOR_EXPORT int VSIsScanning();
QOR_EXPORT int VSUsbControlMsg(int request_type, int request, int value, int index, char* data, int size, int timeout);
QOR_EXPORT int VSUsbGetDescriptor(unsigned char type, unsigned char index, void* buffer, int size);

// Status of the VS C API without a probed driver core.
constexpr int kVSNotInitialized = 4;
// VSProbeEx with a probe record too short for its fields.
constexpr int kVSBadProbeRecord = 2;
