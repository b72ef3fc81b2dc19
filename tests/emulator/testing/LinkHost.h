// The host side of the bridge link for tests: raw link operations and whole
// commands in protocol 0 or 1, written from the link's packet layouts.
#pragma once

#include <cstdint>
#include <vector>

namespace emutest {

class LinkHost {
public:
    LinkHost(int rfd, int wfd, int protocol, int stall_type)
        : rfd_(rfd), wfd_(wfd), protocol_(protocol), stall_(stall_type)
    {}

    // Raw operations; false when the link broke.
    bool LinkWrite(const std::vector<uint8_t>& bytes, uint32_t* status);
    bool LinkRead(uint32_t n, uint32_t* status, std::vector<uint8_t>* data);
    bool ClearStall(uint32_t op, uint32_t* reply);
    bool SendWord(uint32_t w);
    bool ReadWord(uint32_t* w);

    static std::vector<uint8_t> CommandPacket(const std::vector<uint8_t>& cdb);
    static std::vector<uint8_t> DataOutPacket(const std::vector<uint8_t>& data);

    struct Result {
        long rc = 0; // 0 good, 2 CHECK CONDITION, 1 refused, 3 link status, -1 broken
        uint32_t link_status = 0;
        uint32_t scanner_status = 0;
        uint32_t goahead = 0;
        uint32_t count = 0; // protocol 1: the count of the answer
        int resends = 0;
        std::vector<uint8_t> data;
    };
    Result Read(const std::vector<uint8_t>& cdb, uint32_t len);
    Result Write(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& data);
    Result None(const std::vector<uint8_t>& cdb);

private:
    enum class Kind {
        None,
        Read,
        Write
    };
    Result Command(Kind kind, const std::vector<uint8_t>& cdb, uint32_t len, const std::vector<uint8_t>& data);
    bool Status(Result* r);

    int rfd_, wfd_, protocol_, stall_;
};

} // namespace emutest
