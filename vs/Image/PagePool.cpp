#include "vs/Image/PagePool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace Qor {
namespace LLiPm {

namespace {

constexpr std::uint64_t kHeapMark = 0x68656170626c6b31ULL;  // a heap buffer
constexpr std::uint64_t kBlockMark = 0x706f6f6c626c6b31ULL; // a pooled block
// Mapping lengths are rounded to this, so that pages of nearly the same size
// share blocks.
constexpr std::size_t kGranule = 64 * 1024;

// In front of every buffer; its size keeps the buffer aligned as array new
// aligns its blocks.
struct Header {
    std::uint64_t mark;
    std::size_t length; // of the whole mapping (pooled blocks)
};
constexpr std::size_t kHeader = sizeof(Header);
static_assert(kHeader % alignof(std::max_align_t) == 0, "buffers lose their alignment");

// Blocks from this size up start on a large-page boundary and end on one,
// so that every part of them can be a large page.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

std::size_t MappedLength(std::size_t bytes)
{
    return bytes < kLargePage ? bytes : (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

class CMappedPages : public IPageSource {
public:
    void* map(std::size_t bytes) override
    {
        const std::size_t length = MappedLength(bytes);
        // A large block is cut out of a mapping one large page longer, at
        // its first large-page boundary.
        const std::size_t span = length == bytes ? length : length + kLargePage;
        void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        auto* first = static_cast<unsigned char*>(p);
        if (span != length) {
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(first);
            const std::size_t head = (kLargePage - at % kLargePage) % kLargePage;
            if (head != 0)
                munmap(first, head);
            if (span - head - length != 0)
                munmap(first + head + length, span - head - length);
            first += head;
        }
        // A block is written whole and then handed round for the rest of
        // the batch: large pages fault it in some 500 times less often than
        // 4 KiB ones, and a fresh block's first write costs about what its
        // decoding does instead of many times more.  Only advice: a system
        // without them maps small pages as before.
        madvise(first, length, MADV_HUGEPAGE);
        return first;
    }
    void unmap(void* block, std::size_t bytes) override { munmap(block, MappedLength(bytes)); }
};

// The system's pages, in static storage that is never destroyed: a pool may
// still unmap a block while the library is being unloaded.
IPageSource& SystemPages()
{
    alignas(CMappedPages) static unsigned char storage[sizeof(CMappedPages)];
    static IPageSource* pages = new (storage) CMappedPages;
    return *pages;
}

Header* header_of(unsigned char* buffer) { return reinterpret_cast<Header*>(buffer - kHeader); }

} // namespace

CPagePool::CPagePool(std::size_t kept_pages, std::unique_ptr<IPageSource> source)
    : m_owned_source(std::move(source)), m_source(m_owned_source ? m_owned_source.get() : &SystemPages()),
      m_kept_pages(kept_pages)
{}

CPagePool::~CPagePool() { drain(); }

std::size_t CPagePool::kept_bytes_limit() const { return m_kept_pages * m_largest; }

unsigned char* CPagePool::take(std::size_t size, bool zeroed)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<long>::max()) - 2 * kGranule)
        return nullptr;
    if (size < kPooledMin) {
        unsigned char* base = zeroed ? new (std::nothrow) unsigned char[size + kHeader]()
                                     : new (std::nothrow) unsigned char[size + kHeader];
        if (base == nullptr)
            return nullptr;
        *reinterpret_cast<Header*>(base) = Header{kHeapMark, 0};
        return base + kHeader;
    }

    unsigned char* buffer = reuse(size);
    if (buffer != nullptr) {
        if (zeroed)
            std::memset(buffer, 0, size);
        return buffer;
    }
    const std::size_t length = (size + kHeader + kGranule - 1) / kGranule * kGranule;
    // A fresh mapping is zero-filled by the kernel.
    auto* base = static_cast<unsigned char*>(m_source->map(length));
    if (base == nullptr)
        return nullptr;
    *reinterpret_cast<Header*>(base) = Header{kBlockMark, length};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_mapped_bytes += length;
        ++m_maps;
        if (length > m_largest)
            m_largest = length;
    }
    buffer = base + kHeader;
    ASAN_POISON_MEMORY_REGION(buffer + size, length - kHeader - size);
    return buffer;
}

// The smallest idle block that holds size bytes without wasting more than a
// quarter of itself, the one released last among equals (its pages are the
// likeliest still in the cache); null when there is none.
unsigned char* CPagePool::reuse(std::size_t size)
{
    const std::size_t need = size + kHeader;
    const std::size_t most = need + need / 4 + kGranule;
    std::lock_guard<std::mutex> lock(m_lock);
    std::size_t best = m_idle.size();
    for (std::size_t i = 0; i < m_idle.size(); ++i) {
        const std::size_t length = m_idle[i].capacity;
        if (length >= need && length <= most && (best == m_idle.size() || length <= m_idle[best].capacity))
            best = i;
    }
    if (best == m_idle.size())
        return nullptr;
    const Block block = m_idle[best];
    m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(best));
    m_idle_bytes -= block.capacity;
    unsigned char* buffer = block.data + kHeader;
    ASAN_UNPOISON_MEMORY_REGION(buffer, size);
    return buffer;
}

void CPagePool::give(unsigned char* buffer)
{
    if (buffer == nullptr)
        return;
    Header* header = header_of(buffer);
    if (header->mark == kHeapMark) {
        delete[] reinterpret_cast<unsigned char*>(header);
        return;
    }
    unsigned char* base = reinterpret_cast<unsigned char*>(header);
    const std::size_t length = header->length;
    ASAN_POISON_MEMORY_REGION(buffer, length - kHeader);

    std::vector<Block> evicted;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_idle.push_back(Block{base, length});
        m_idle_bytes += length;
        // The oldest idle blocks go back to the system first.
        std::size_t drop = 0;
        const std::size_t limit = kept_bytes_limit();
        while (m_idle_bytes > limit && drop < m_idle.size()) {
            m_idle_bytes -= m_idle[drop].capacity;
            m_mapped_bytes -= m_idle[drop].capacity;
            ++drop;
        }
        evicted.assign(m_idle.begin(), m_idle.begin() + static_cast<std::ptrdiff_t>(drop));
        m_idle.erase(m_idle.begin(), m_idle.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    for (const Block& block : evicted)
        unmap_block(block.data, block.capacity);
}

void CPagePool::unmap_block(unsigned char* data, std::size_t capacity)
{
    ASAN_UNPOISON_MEMORY_REGION(data, capacity);
    m_source->unmap(data, capacity);
}

void CPagePool::drain()
{
    std::vector<Block> idle;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_kept_pages = 0;
        idle.swap(m_idle);
        m_mapped_bytes -= m_idle_bytes;
        m_idle_bytes = 0;
    }
    for (const Block& block : idle)
        unmap_block(block.data, block.capacity);
}

std::size_t CPagePool::idleBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_idle_bytes;
}

std::size_t CPagePool::mappedBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mapped_bytes;
}

std::size_t CPagePool::mapCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_maps;
}

CPagePool& ProcessPagePool()
{
    // Never destroyed, so that a page freed during the library's own
    // teardown still finds it; at unload its idle blocks go back and any
    // block freed later is unmapped at once.  It lives in static storage,
    // not on the heap, so that unloading the library leaves nothing behind.
    alignas(CPagePool) static unsigned char storage[sizeof(CPagePool)];
    static CPagePool* pool = new (storage) CPagePool;
    return *pool;
}

namespace {

struct DrainAtUnload {
    ~DrainAtUnload() { ProcessPagePool().drain(); }
} g_drain_at_unload;

} // namespace

} // namespace LLiPm
} // namespace Qor
