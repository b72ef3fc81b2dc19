// Binding of the outside USB library, found by this search order: the
// directory given by SetLocation, the current directory (only a file of
// ours, LocalLibrary.h), the system's library search, and finally
// /etc/qor/qordriver/.
#pragma once

#include "Dll.h"
#include "vs/Driver/IQorUSBLinux.h"

// Whether the library at path can be opened (it is closed again at once).
bool TryLoad(const char* path);

class CQorUSBLinuxDll : public CDll {
public:
    CQorUSBLinuxDll();

    // Replaces the library file name (kept when the name does not fit).
    void set_file_name(const char* name);
    const char* file_name() const { return m_file; }

    // Each answers -1 when the library's function is not bound.
    int CreateQorUSB(IQorUSBLinux** out);
    int QorUsbControlMsg(IQorUSBLinux* device, int request_type, int request, int value, int index, char* data,
                         int size, int timeout);
    int QorUsbGetDescriptor(IQorUSBLinux* device, unsigned char type, unsigned char index, void* buffer, int size);

protected:
    char* path(char* buf) override;
    int proc() override;

private:
    char m_file[kDllPathSize];
    PFN_CreateQorUSB m_create;
    PFN_QorUsbControlMsg m_control;
    PFN_QorUsbGetDescriptor m_descriptor;
};
