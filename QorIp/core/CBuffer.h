// CBuffer<T>: a growable array of plain values in a library byte buffer, so
// that a finished array can be handed to a caller and later freed with
// IpFreeBytes (the outline point lists).
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "QorIp/core/IpAlloc.h"

namespace Qor {
namespace Ip {

template <class T> class CBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "a byte buffer holds plain values");

public:
    CBuffer() = default;
    virtual ~CBuffer() { IpFreeBytes(reinterpret_cast<unsigned char*>(m_pData)); }
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    long Count() const { return m_lCount; }
    T& operator[](long i) { return m_pData[i]; }
    const T& operator[](long i) const { return m_pData[i]; }

    // Room for n elements, the first Count() kept; throws std::bad_alloc.
    void Reserve(long n)
    {
        if (n <= m_lCapacity)
            return;
        unsigned char* p = IpAllocBytes(static_cast<std::size_t>(n) * sizeof(T), false);
        if (p == nullptr)
            throw std::bad_alloc();
        if (m_lCount > 0)
            std::memcpy(p, m_pData, static_cast<std::size_t>(m_lCount) * sizeof(T));
        IpFreeBytes(reinterpret_cast<unsigned char*>(m_pData));
        m_pData = reinterpret_cast<T*>(p);
        m_lCapacity = n;
    }
    void Push(const T& v)
    {
        if (m_lCount == m_lCapacity)
            Reserve(m_lCapacity < 8 ? 8 : 2 * m_lCapacity);
        m_pData[m_lCount++] = v;
    }
    // Keeps the first n elements (n at most Count()).
    void Truncate(long n) { m_lCount = n < m_lCount ? n : m_lCount; }
    void Clear() { m_lCount = 0; }
    // Hands the array over (null when empty); free it with IpFreeBytes.
    T* Detach()
    {
        T* p = m_lCount > 0 ? m_pData : nullptr;
        if (p == nullptr)
            IpFreeBytes(reinterpret_cast<unsigned char*>(m_pData));
        m_pData = nullptr;
        m_lCount = 0;
        m_lCapacity = 0;
        return p;
    }
    void Swap(CBuffer& other) noexcept
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_lCount, other.m_lCount);
        std::swap(m_lCapacity, other.m_lCapacity);
    }

private:
    T* m_pData = nullptr;
    long m_lCount = 0;
    long m_lCapacity = 0;
};

} // namespace Ip
} // namespace Qor
