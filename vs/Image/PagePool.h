// The image path's buffers: decoded pages, JPEG read buffers and the
// pipeline's working pages.  Large buffers are blocks of their own mapping;
// a released block goes back to the pool and is handed out again without
// touching the kernel (no new mapping, no page faults), so a batch of any
// length runs on the same few blocks.  The pool keeps at most the idle bytes
// the scanner's read-ahead can need (kept pages x the largest block seen) and
// returns the rest to the system, so the process stays flat because the pool
// is bounded, not because every page is unmapped.  Small buffers come from
// the heap.
//
// Every buffer carries a small header in front of it that says where it came
// from, so give() needs only the pointer.
//
// Threads: take() and give() may be called on any thread; a block released
// on one thread is handed out on another.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Qor {
namespace LLiPm {

// Where the blocks come from: anonymous mappings by default.
class IPageSource {
public:
    virtual ~IPageSource() = default;
    // A zero-filled block of bytes (a multiple of the system page size);
    // null when none can be had.
    virtual void* map(std::size_t bytes) = 0;
    virtual void unmap(void* block, std::size_t bytes) = 0;
};

class CPagePool {
public:
    // Buffers from this size up are pooled blocks; smaller ones heap memory.
    static constexpr std::size_t kPooledMin = 256 * 1024;
    // Idle pages kept: three sheets ahead, both sides, plus two working
    // pages of the stages.
    static constexpr std::size_t kKeptPages = 3 * 2 + 2;

    // source null: anonymous mappings.
    explicit CPagePool(std::size_t kept_pages = kKeptPages, std::unique_ptr<IPageSource> source = nullptr);
    // Returns the idle blocks; every buffer must have been given back.
    ~CPagePool();
    CPagePool(const CPagePool&) = delete;
    CPagePool& operator=(const CPagePool&) = delete;

    // A buffer of size bytes, zero-filled when asked; null when it cannot be
    // had.
    unsigned char* take(std::size_t size, bool zeroed);
    // Gives a buffer of take() back (null allowed).
    void give(unsigned char* buffer);

    // Returns every idle block to the system; from now on no block is kept
    // (the library is being unloaded).
    void drain();

    std::size_t idleBytes() const;
    // Bytes of all blocks mapped now, handed out or idle.
    std::size_t mappedBytes() const;
    // Blocks mapped since the pool was made (each one new to the kernel).
    std::size_t mapCount() const;

private:
    struct Block {
        unsigned char* data;
        std::size_t capacity;
    };

    unsigned char* reuse(std::size_t size);
    void unmap_block(unsigned char* data, std::size_t capacity);
    std::size_t kept_bytes_limit() const;

    std::unique_ptr<IPageSource> m_owned_source; // a test's source, or none
    IPageSource* m_source;                       // the one in use
    mutable std::mutex m_lock;
    std::vector<Block> m_idle; // oldest first
    std::size_t m_kept_pages;
    std::size_t m_largest = 0;
    std::size_t m_idle_bytes = 0;
    std::size_t m_mapped_bytes = 0;
    std::size_t m_maps = 0;
};

// The process's pool, shared by CImg and the image pipeline.  Its idle
// blocks are returned when the library is unloaded.
CPagePool& ProcessPagePool();

} // namespace LLiPm
} // namespace Qor
