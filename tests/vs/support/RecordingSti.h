// A host device interface for tests: records every call with its
// descriptor and data, answers from a script and can be told to fail.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "IQorSti.h"

namespace qortest {

class RecordingSti : public IQorSti {
public:
    struct Call {
        std::string op;                 // "ExecWrite", "ExecRead", ...
        std::vector<unsigned char> cdb; // bytes given (10 at most; empty when null)
        bool null_cdb = false;
        std::vector<unsigned char> data; // written data, or data returned for a read
        unsigned long length = 0;        // the length argument
        int kind = 0;                    // SendCustom kind
    };

    // Result of the next ExecWrite/ExecRead/ExecNone/GetSenseData (0 by default).
    long result = 0;
    long sense_result = 0;
    int custom_result = 0;
    // Command-set version stored by ExecRead(NULL, ...); -1: leave the buffer untouched.
    long version = 1;
    // Bytes a read fills in (cut to the caller's length).
    std::vector<unsigned char> read_data;
    // Called inside every command while the call is in flight.
    std::function<void(const Call&)> during;
    // When set, answers every ExecWrite/ExecRead/ExecNone in place of
    // result and read_data: it may fill a read's buffer (at most length
    // bytes; null for the other two) and returns the command's result.
    std::function<long(const Call& call, unsigned char* buffer, unsigned long length)> respond;

    std::vector<Call> calls() const;
    void clear();

    long InitSTI(char* device_name) override;
    void UninitSTI() override;
    long Lock(unsigned long timeout) override;
    void Unlock() override;
    int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) override;
    long ExecWrite(void* cdb, void* data, unsigned long length) override;
    long ExecRead(void* cdb, void* buffer, unsigned long length) override;
    long ExecNone(void* cdb, unsigned int cdb_length) override;
    long GetSenseData(unsigned char* buffer, unsigned long length) override;
    long GetInformationByte() override;

    virtual ~RecordingSti() = default;

private:
    void record(Call call);
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace qortest
