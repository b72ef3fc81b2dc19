// CInfoList: the information commands of one page (READs of page
// information as the scanner or the image pipeline filled them), each owned
// by the list.  Entries may be null (an information message without a
// command); lookups pass over them.
#pragma once

#include <list>
#include <memory>

class CCommand;
class CQorMsgQueue;
class CStreamCmd;

class CInfoList {
public:
    CInfoList() = default;
    ~CInfoList();
    CInfoList(const CInfoList&) = delete;
    CInfoList& operator=(const CInfoList&) = delete;

    // Takes ownership of cmd (null allowed).
    void add(CCommand* cmd);
    // A new READ of the kind appended; false when it cannot be made.
    bool add_read(long type, long qualifier);
    // The first READ of the data type and qualifier, or null.
    CStreamCmd* find(long type, long qualifier) const;
    // Pushes every entry, in order, as a MSG_INFO and empties the list.
    void push_all(CQorMsgQueue& out);
    void clear();
    long size() const { return static_cast<long>(m_cmds.size()); }
    const std::list<CCommand*>& entries() const { return m_cmds; }

private:
    std::list<CCommand*> m_cmds;
};

// Whether cmd is a READ (0x28) of the data type and qualifier.
bool is_read_of(const CCommand& cmd, long type, long qualifier);
