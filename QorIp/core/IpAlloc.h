// Every buffer and object of the algorithm library comes from here, so that
// one seam can make any allocation fail: the n-th allocation from the moment
// it is armed is refused the way its caller's allocator reports failure
// (IpAllocBytes and IpNewNoThrow return null, IpMakeUnique and IpAllocator
// throw std::bad_alloc, which the entry points' guards turn into
// IP_ERROR_NOMEMORY).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Qor {
namespace Ip {

// True when the seam refuses this allocation of bytes.  Counts every call
// and keeps the largest size asked for.
bool IpAllocationRefused(std::size_t bytes) noexcept;

// n bytes, zero-filled unless zeroed is false; null when memory is exhausted
// or the size does not fit a long.  Freed with IpFreeBytes (null allowed).
unsigned char* IpAllocBytes(std::size_t n, bool zeroed = true) noexcept;
void IpFreeBytes(unsigned char* p) noexcept;

struct IpBytesDeleter {
    void operator()(unsigned char* p) const noexcept { IpFreeBytes(p); }
};
// An owned byte buffer of the library.
using IpBytes = std::unique_ptr<unsigned char[], IpBytesDeleter>;

// A new T; throws std::bad_alloc when memory is exhausted or refused.
template <class T, class... A> std::unique_ptr<T> IpMakeUnique(A&&... args)
{
    if (IpAllocationRefused(sizeof(T)))
        throw std::bad_alloc();
    return std::unique_ptr<T>(new T(std::forward<A>(args)...));
}

// A new T, or null when memory is exhausted or refused.
template <class T, class... A> T* IpNewNoThrow(A&&... args) noexcept
{
    if (IpAllocationRefused(sizeof(T)))
        return nullptr;
    try {
        return new (std::nothrow) T(std::forward<A>(args)...);
    } catch (...) {
        return nullptr;
    }
}

// Allocator of the library's containers.
template <class T> struct IpAllocator {
    using value_type = T;
    IpAllocator() noexcept = default;
    template <class U> IpAllocator(const IpAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        const std::size_t most = static_cast<std::size_t>(-1) / sizeof(T);
        if (IpAllocationRefused(n > most ? static_cast<std::size_t>(-1) : n * sizeof(T)))
            throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U> bool operator==(const IpAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const IpAllocator<U>&) const noexcept { return false; }
};

template <class T> using IpVector = std::vector<T, IpAllocator<T>>;

// Makes the n-th allocation from now fail (1: the next one); 0 disarms.
void IpFailAllocationForTest(long n) noexcept;
// Allocations asked for since the process started (refused ones included):
// a test counts a call's allocations and then fails each of them in turn.
unsigned long IpAllocationsForTest() noexcept;
// The largest single allocation asked for since the last reset, in bytes:
// a test bounds what a call holds by what it was given.
std::size_t IpLargestAllocationForTest() noexcept;
void IpResetLargestAllocationForTest() noexcept;

} // namespace Ip
} // namespace Qor
