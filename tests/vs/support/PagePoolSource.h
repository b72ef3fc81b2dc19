// A page source for pool tests: real anonymous mappings, counted, and a
// switch that makes the next mappings fail.
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>

#include "vs/Image/PagePool.h"

namespace qortest {

struct PageSourceCounts {
    std::atomic<std::size_t> live_bytes{0};
    std::atomic<std::size_t> maps{0};
    std::atomic<std::size_t> unmaps{0};
    std::atomic<bool> fail{false};
};

class CountingPageSource : public Qor::LLiPm::IPageSource {
public:
    explicit CountingPageSource(PageSourceCounts& counts) : m_counts(counts) {}
    void* map(std::size_t bytes) override
    {
        if (m_counts.fail)
            return nullptr;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        m_counts.live_bytes += bytes;
        ++m_counts.maps;
        return p;
    }
    void unmap(void* block, std::size_t bytes) override
    {
        munmap(block, bytes);
        m_counts.live_bytes -= bytes;
        ++m_counts.unmaps;
    }

private:
    PageSourceCounts& m_counts;
};

} // namespace qortest
