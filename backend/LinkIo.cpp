#include "LinkIo.h"

#include <unistd.h>

#include "FdIo.h"
#include "Log.h"

void link_broken(const char* what, int fd)
{
    WriteErrorLog("%s(fd:%d) failed, the link is broken L:%d F:%s", what, fd, __LINE__, __FILE__);
    _exit(2);
}

void link_send(int fd, const void* bytes, std::size_t length)
{
    if (!write_full(fd, bytes, length))
        link_broken("write", fd);
}

void link_recv(int fd, void* bytes, std::size_t length)
{
    if (!read_full(fd, bytes, length))
        link_broken("read", fd);
}

void link_drain(int fd, std::size_t length)
{
    unsigned char sink[4096];
    while (length > 0) {
        std::size_t n = length < sizeof sink ? length : sizeof sink;
        link_recv(fd, sink, n);
        length -= n;
    }
}
