// CQorRaster: an owned byte buffer with its size (tables of the resolution
// converter, light-curve records).  Allocation never throws.
#pragma once

#include <cstdint>
#include <memory>

class CQorRaster {
public:
    CQorRaster();
    virtual ~CQorRaster();
    CQorRaster(const CQorRaster&) = delete;
    CQorRaster& operator=(const CQorRaster&) = delete;

    // A new buffer of n bytes, not initialised, in place of the old one.
    // n = 0: false, the old buffer stays.  Without memory (or for a size
    // beyond 32 bits): false, the raster is empty.
    bool SetSize(unsigned long n);
    unsigned char* GetPtr() const { return m_pBuffer.get(); }
    unsigned long GetSize() const { return m_nSize; }
    // Releases the buffer: null pointer, size 0.
    void Clear();

private:
    std::unique_ptr<unsigned char[]> m_pBuffer;
    uint32_t m_nSize;
};
