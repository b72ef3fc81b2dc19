// VS error codes at the IVS boundary: the code of a sense block, the names
// of the codes, and the names of the VS parameter ids for log lines.
#pragma once

class CSenseCmd;

// The VS error code of a sense block (4 for anything without a more
// specific code); logs "VS ERROR:<name>".
long sense2vserror(CSenseCmd& sense);
// Name of a VS error code, "unknown" for a code without one (12 included).
const char* ErrorCodetoString(long code);
// Name of a VS parameter id for log lines, or null when the id has none.
const char* VSIdName(long id);
