// The device object of the outside USB library, as this library uses it.
// Slot 0 of the library's interface is not used here; it is kept as a
// placeholder so that every other slot stays at its place.
#pragma once

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IQorUSBLinux {
    virtual void Reserved0() = 0;
    virtual void Release() = 0;
    // 0 success, QORUSB_DEVICE_NOT_FOUND, QORUSB_CANNOT_OPEN_USB or another failure.
    virtual int init(const char* device_name) = 0;
    virtual void uninit() = 0;
    virtual int write(void* cdb, int cdb_length, void* data, unsigned long length) = 0;
    // A null cdb stores the scanner's command-set version (one long) in the buffer.
    virtual int read(void* cdb, int cdb_length, void* buffer, unsigned long length) = 0;
    virtual int none(void* cdb, int cdb_length) = 0;

protected:
    ~IQorUSBLinux() = default;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

enum {
    QORUSB_DEVICE_NOT_FOUND = 1,
    QORUSB_CANNOT_OPEN_USB = 2
};

// Functions the USB library exports.
extern "C" {
typedef int (*PFN_CreateQorUSB)(IQorUSBLinux** out);
typedef int (*PFN_QorUsbControlMsg)(IQorUSBLinux* device, int request_type, int request, int value, int index,
                                    char* data, int size, int timeout);
typedef int (*PFN_QorUsbGetDescriptor)(IQorUSBLinux* device, unsigned char type, unsigned char index, void* buffer,
                                       int size);
}
