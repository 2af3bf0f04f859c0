// The heap seam: every block the editor keeps is allocated and released here, so tests can
// make any single allocation fail and can see that every block was given back.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_set>
#include <sys/mman.h>

#include "platform/platform.h"

// Small blocks (a Line of an ordinary text line is one) come from pools: 2 MiB chunks, each
// cut into blocks of one size class (multiples of 8 bytes up to 256), with a free list per
// class. A pooled block carries no header, so a file of millions of short lines costs little
// more than its text and its links, and allocating is a pointer bump or a list pop. Larger
// blocks go to malloc. Under AddressSanitizer every block goes to malloc, so overruns and
// uses after release are still caught.
#if defined(__SANITIZE_ADDRESS__)
#define PLIV_POOLED_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIV_POOLED_HEAP 0
#endif
#endif
#ifndef PLIV_POOLED_HEAP
#define PLIV_POOLED_HEAP 1
#endif

namespace {
long calls = 0;
long live = 0;
long fail_at = 0; // absolute call number that fails, 0 = none

#if PLIV_POOLED_HEAP
constexpr std::size_t grain = 8;
constexpr std::size_t largest_pooled = 256;
constexpr std::size_t nclasses = largest_pooled / grain;
constexpr std::size_t chunk_size = std::size_t{1} << 21;

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    FreeBlock* free = nullptr; // released blocks of this class
    char* bump = nullptr;      // the unused rest of the newest chunk
    char* bump_end = nullptr;
};

Pool pools[nclasses];
// The chunks' start addresses (each aligned to chunk_size): a block is pooled exactly when
// its address rounded down to a chunk lies in this set. The first bytes of a chunk hold its
// size class.
std::unordered_set<std::uintptr_t>* chunks = nullptr;

constexpr std::size_t chunk_header = 16;

void* pool_alloc(std::size_t n) {
    std::size_t cls = (n + grain - 1) / grain - 1;
    Pool& pool = pools[cls];
    if (pool.free) {
        FreeBlock* b = pool.free;
        pool.free = b->next;
        return b;
    }
    std::size_t size = (cls + 1) * grain;
    if (static_cast<std::size_t>(pool.bump_end - pool.bump) < size) {
        void* c = std::aligned_alloc(chunk_size, chunk_size);
        if (!c)
            return nullptr;
        // A class that has filled a chunk is holding a large text: its further chunks ask
        // for huge pages, so a file of millions of lines costs few page faults. The first
        // chunk of each class stays in small pages, so a small text stays small.
        if (pool.bump)
            ::madvise(c, chunk_size, MADV_HUGEPAGE);
        // The registry itself allocates; when it cannot, the allocation fails like any other.
        try {
            if (!chunks)
                chunks = new std::unordered_set<std::uintptr_t>;
            chunks->insert(reinterpret_cast<std::uintptr_t>(c));
        } catch (const std::bad_alloc&) {
            std::free(c);
            return nullptr;
        }
        *static_cast<std::size_t*>(c) = cls;
        pool.bump = static_cast<char*>(c) + chunk_header;
        pool.bump_end = static_cast<char*>(c) + chunk_size;
    }
    void* p = pool.bump;
    pool.bump += size;
    return p;
}

// True when p was a pooled block, which is then back on its free list.
bool pool_free(void* p) {
    if (!chunks)
        return false;
    // Blocks are mostly released in the order they were made (a whole text at once), so the
    // chunk of the last pooled block released is asked first.
    static std::uintptr_t last = 0;
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(p) & ~(chunk_size - 1);
    if (base != last) {
        if (chunks->find(base) == chunks->end())
            return false;
        last = base;
    }
    std::size_t cls = *reinterpret_cast<std::size_t*>(base);
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = pools[cls].free;
    pools[cls].free = b;
    return true;
}
#endif
} // namespace

void* mem_alloc(std::size_t n) {
    calls++;
    if (fail_at != 0 && calls == fail_at) {
        fail_at = 0;
        return nullptr;
    }
#if PLIV_POOLED_HEAP
    void* p = n <= largest_pooled ? pool_alloc(n ? n : 1) : std::malloc(n);
#else
    void* p = std::malloc(n ? n : 1);
#endif
    if (p)
        live++;
    return p;
}

void mem_free(void* p) {
    if (!p)
        return;
    live--;
#if PLIV_POOLED_HEAP
    if (pool_free(p))
        return;
#endif
    std::free(p);
}

void mem_fail_nth(long k) { fail_at = k > 0 ? calls + k : 0; }
long mem_calls() { return calls; }
long mem_live() { return live; }

void platform_heap_clear() {
    calls = 0;
    fail_at = 0;
    // `live` is kept: blocks still held by a finished test are that test's leak to report.
}
