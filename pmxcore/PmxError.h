// Names of the Pmx result codes and the mapping of device-library (VS)
// codes onto them.
#pragma once

// The code's name ("PMX_OK" for 0), or "unknown" for a code not in the table.
const char* pmx_error(long code);

// A VS error code of the device library as a Pmx result code.
int vserror2pmxerror(long code);
