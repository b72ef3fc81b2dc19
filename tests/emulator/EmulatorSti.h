// The in-process face: the scanner as the device library sees it through
// the host device interface.  ExecRead with a null descriptor stores the
// command-set version as one long; a failed command returns non-zero and its
// reason waits for REQUEST SENSE (sent through ExecRead like any command).
#pragma once

#include "IQorSti.h"
#include "ScannerCore.h"

#include <mutex>
#include <vector>

namespace scanemu {

// Value the face returns for a command that ended in CHECK CONDITION.
constexpr long kStiCheckCondition = 2;

class EmulatorSti final : public IQorSti {
public:
    explicit EmulatorSti(ScannerCore& core) : core_(core) {}

    long InitSTI(char* device_name) override;
    void UninitSTI() override {}
    long Lock(unsigned long) override { return 0; }
    void Unlock() override {}
    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char*, unsigned long) override { return 0; }
    // The bytes of the last ExecRead's length that were not delivered.
    long GetInformationByte() override { return missing_; }

    ScannerCore& Core() { return core_; }

private:
    ScannerCore& core_;
    long missing_ = 0;
};

} // namespace scanemu
