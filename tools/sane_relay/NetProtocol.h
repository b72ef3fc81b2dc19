// Numbers of the SANE network protocol as the relay uses them, and the
// limits it puts on every length that arrives from either side.
#pragma once

#include <cstdint>

namespace relay {

enum Procedure : int32_t {
    kNetInit = 0,
    kNetGetDevices = 1,
    kNetOpen = 2,
    kNetClose = 3,
    kNetGetOptionDescriptors = 4,
    kNetControlOption = 5,
    kNetGetParameters = 6,
    kNetStart = 7,
    kNetCancel = 8,
    kNetAuthorize = 9,
    kNetExit = 10,
};

enum Status : int32_t {
    kStatusGood = 0,
    kStatusUnsupported = 1,
    kStatusCancelled = 2,
    kStatusDeviceBusy = 3,
    kStatusInval = 4,
    kStatusEof = 5,
    kStatusJammed = 6,
    kStatusNoDocs = 7,
    kStatusCoverOpen = 8,
    kStatusIoError = 9,
    kStatusNoMem = 10,
    kStatusAccessDenied = 11,
};

// START's byte-order word for data in little-endian order.
constexpr int32_t kByteOrderLittle = 0x1234;

enum ValueType : int32_t {
    kTypeBool = 0,
    kTypeInt = 1,
    kTypeFixed = 2,
    kTypeString = 3,
    kTypeButton = 4,
    kTypeGroup = 5,
};

enum Action : int32_t {
    kActionGetValue = 0,
    kActionSetValue = 1,
    kActionSetAuto = 2,
};

enum ConstraintType : int32_t {
    kConstraintNone = 0,
    kConstraintRange = 1,
    kConstraintWordList = 2,
    kConstraintStringList = 3,
};

// The network protocol build that the standard net client accepts (it
// takes 2 and 3; 3 sends no value with SET_AUTO).
constexpr int32_t kProtocolBuild = 3;

inline int32_t VersionMajor(int32_t code) { return (code >> 24) & 0xff; }
inline int32_t VersionMinor(int32_t code) { return (code >> 16) & 0xff; }
inline int32_t VersionBuild(int32_t code) { return code & 0xffff; }
inline int32_t WithBuild(int32_t code, int32_t build)
{
    return static_cast<int32_t>((static_cast<uint32_t>(code) & 0xffff0000u) | (static_cast<uint32_t>(build) & 0xffffu));
}

// Limits on what either side may send.  The backend accepts strings and
// option values of at most 4096 bytes and would end on anything longer,
// so the relay refuses such requests itself.
constexpr int32_t kMaxString = 4096;      // bytes including the NUL
constexpr int32_t kMaxValueSize = 4096;   // bytes of one option value
constexpr int32_t kMaxOptions = 1024;     // descriptors in one reply
constexpr int32_t kMaxListEntries = 4096; // entries of a word or string list

// The data stream: records of a big-endian length and that many bytes,
// ended by this length word and one status byte.
constexpr uint32_t kStreamEndMarker = 0xffffffffu;
// Records longer than this are taken as a broken stream (the backend
// sends at most 1 MiB per record).
constexpr uint32_t kMaxRecord = 16u << 20;

} // namespace relay
