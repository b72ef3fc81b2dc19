// The host device interface: the device library reaches the scanner through
// one object of this interface.  The slot order is part of the contract with
// the host; there is deliberately no virtual destructor (a destructor slot
// would shift every other slot), so the object is never deleted through it.
#pragma once

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IQorSti {
    virtual long InitSTI(char* device_name) = 0;
    virtual void UninitSTI() = 0;
    virtual long Lock(unsigned long timeout) = 0;
    virtual void Unlock() = 0;
    virtual int SendCustom(void* record, int kind, int arg1, void* arg2, int arg3) = 0;
    virtual long ExecWrite(void* cdb, void* data, unsigned long length) = 0;
    // A null cdb is no command: the scanner's command-set version is stored
    // as one long in the buffer and nothing is sent.
    virtual long ExecRead(void* cdb, void* buffer, unsigned long length) = 0;
    virtual long ExecNone(void* cdb, unsigned int cdb_length) = 0;
    virtual long GetSenseData(unsigned char* buffer, unsigned long length) = 0;
    // The bytes of the last ExecRead's length that did not arrive (the
    // transfer's residue on the host's side); 0 when all came or the host
    // cannot tell.  Read right after the ExecRead, under the same lock.
    virtual long GetInformationByte() = 0;

protected:
    ~IQorSti() = default;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// SendCustom kinds and their records.
enum {
    QOR_CUSTOM_CONTROL_MSG = -1,
    QOR_CUSTOM_GET_DESCRIPTOR = -2
};

struct tagQOR_CONTROL_MSG {
    int request_type;
    int request;
    int value;
    int index;
    char* data;
    int size;
    int timeout;
};

struct tagQOR_GET_DESCRIPTOR {
    unsigned char type;
    unsigned char index;
    void* buffer;
    int size;
};
