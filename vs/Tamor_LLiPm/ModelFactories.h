// Factories with fixed names through which the driver core and the scan
// engine obtain the objects of the scanner model this library is built for.
// Each returns a new object owned by the caller, or null when it cannot be
// made.
#pragma once

class CQorDriver;
class CInquiry;
class CSend;
class CDefineScanMode;
class CSetWindow;
class CSetScanParameter;
class CScanStart;
class IAdjust;
class IScan;
class IScanSequenceHook;
class ILLiPmCtrl;
class CQorMsgQueue;
class CSequenceCtrl;
class CPage;
struct IVS;

// Command procedures the model changes or keeps generic.
CInquiry* CreateInquiry(CQorDriver* driver);
CSend* CreateSend(CQorDriver* driver);
CDefineScanMode* CreateDefineScanMode(CQorDriver* driver);
CSetWindow* CreateSetWindow(CQorDriver* driver);
CSetScanParameter* CreateSetScanParameter(CQorDriver* driver);
CScanStart* CreateScanStart(CQorDriver* driver);

// Scan-engine objects of the model.
IAdjust* Adjust(CQorDriver* driver);
IScan* WhiteScan(CQorDriver* driver);
IScanSequenceHook* CreateScanSequenceHook(CQorMsgQueue& out, CQorDriver* driver, CSequenceCtrl* ctrl);
ILLiPmCtrl* LLiPmCtrl(CQorDriver* driver);
CPage* CreatePageForSimulation(IVS* vs);
