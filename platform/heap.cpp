// The heap seam: every block the editor keeps is allocated and released here, so tests can
// make any single allocation fail and can see that every block was given back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <sys/mman.h>
#include <time.h>

#include "platform/platform.h"

// Small blocks (a Line of an ordinary text line is one) come from pools: 2 MiB chunks, each
// cut into blocks of one size class (multiples of 8 bytes up to 256), with a free list per
// class. A pooled block carries no header, so a file of millions of short lines costs little
// more than its text and its links, and allocating is a pointer bump or a list pop. Larger
// blocks go to malloc.
// Built with PLIV_POOL=0 every block goes to malloc (to measure what the pools save). Under
// AddressSanitizer every block goes to malloc too, unless PLIV_POOL_UNDER_SANITIZERS is set:
// then the pools stay and are checked. Each block is followed by a red zone, and the red
// zones, the bytes of a class beyond the size asked for, released blocks, the chunk headers
// and the unused rest of every chunk are poisoned, so an overrun, an underrun, a use after
// release or a second release of a pooled block is reported where it happens. Released
// blocks wait in a queue before they are handed out again, so a stale pointer still meets
// poison for a while. A pooled block that is never released shows in mem_live, which the
// tests compare (LeakSanitizer sees only the chunks, which stay reachable).
#if defined(__SANITIZE_ADDRESS__)
#define PLIV_HEAP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIV_HEAP_UNDER_ASAN 1
#endif
#endif
#ifndef PLIV_HEAP_UNDER_ASAN
#define PLIV_HEAP_UNDER_ASAN 0
#endif
#ifndef PLIV_POOL
#define PLIV_POOL 1
#endif
#ifndef PLIV_POOL_UNDER_SANITIZERS
#define PLIV_POOL_UNDER_SANITIZERS 0
#endif
#if PLIV_POOL && (!PLIV_HEAP_UNDER_ASAN || PLIV_POOL_UNDER_SANITIZERS)
#define PLIV_POOLED_HEAP 1
#else
#define PLIV_POOLED_HEAP 0
#endif
#if PLIV_POOLED_HEAP && PLIV_HEAP_UNDER_ASAN
#define PLIV_POISONED_POOL 1
#include <sanitizer/asan_interface.h>
#else
#define PLIV_POISONED_POOL 0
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

#if PLIV_POISONED_POOL
// Poisoned bytes after every block, and the number of released blocks of a class that wait
// before the oldest of them is handed out again.
constexpr std::size_t red_zone = 16;
constexpr long quarantine = 64;
void poison(const void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr std::size_t red_zone = 0;
void poison(const void*, std::size_t) {}
void unpoison(const void*, std::size_t) {}
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    FreeBlock* free = nullptr; // released blocks of this class
    char* bump = nullptr;      // the unused rest of the newest chunk
    char* bump_end = nullptr;
#if PLIV_POISONED_POOL
    FreeBlock* free_last = nullptr; // the newest released block: the queue's tail
    long nfree = 0;
#endif
};

Pool pools[nclasses];
// The chunks' start addresses (each aligned to chunk_size): a block is pooled exactly when
// its address rounded down to a chunk lies in this set. The first bytes of a chunk hold its
// size class.
std::unordered_set<std::uintptr_t>* chunks = nullptr;

constexpr std::size_t chunk_header = 16;

// The next released block of the class to hand out, or null when there is none (or, in a
// checked build, too few have waited).
FreeBlock* pool_take(Pool& pool) {
#if PLIV_POISONED_POOL
    if (pool.nfree <= quarantine)
        return nullptr;
    FreeBlock* b = pool.free;
    unpoison(b, sizeof *b);
    pool.free = b->next;
    if (!pool.free)
        pool.free_last = nullptr;
    pool.nfree--;
    return b;
#else
    FreeBlock* b = pool.free;
    if (b)
        pool.free = b->next;
    return b;
#endif
}

// Put a released block of `size` bytes on its class's list (a checked build clears it, so a
// stale pointer in it keeps nothing alive, and queues it behind the others).
void pool_give(Pool& pool, FreeBlock* b, std::size_t size) {
#if PLIV_POISONED_POOL
    unpoison(b, size);
    std::memset(static_cast<void*>(b), 0, size);
    b->next = nullptr;
    poison(b, size + red_zone);
    if (pool.free_last) {
        unpoison(pool.free_last, sizeof *b);
        pool.free_last->next = b;
        poison(pool.free_last, sizeof *b);
    } else {
        pool.free = b;
    }
    pool.free_last = b;
    pool.nfree++;
#else
    (void)size;
    b->next = pool.free;
    pool.free = b;
#endif
}

// Whether new chunks still ask for huge pages. While the kernel has them ready they save
// most of the cost of faulting a chunk in; when it has to compact memory to make them (other
// programs have used it, the usual case on a machine in use) a chunk takes milliseconds of
// processor time, and from the first such chunk on the chunks stay in ordinary pages.
bool huge_pages = true;
constexpr long slow_chunk_ns = 1000000;

// The processor time this thread has used: compacting memory is done in the thread that
// faults, while waiting for a busy machine's processor is not counted.
long now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long>(t.tv_sec) * 1000000000L + t.tv_nsec;
}

void fault_in([[maybe_unused]] void* c) {
#ifdef MADV_POPULATE_WRITE
    const long start = huge_pages ? now_ns() : 0;
    if (huge_pages)
        (void)::madvise(c, chunk_size, MADV_HUGEPAGE);
    (void)::madvise(c, chunk_size, MADV_POPULATE_WRITE);
    if (huge_pages && now_ns() - start > slow_chunk_ns)
        huge_pages = false;
#endif
}

void* pool_alloc(std::size_t n) {
    std::size_t cls = (n + grain - 1) / grain - 1;
    Pool& pool = pools[cls];
    std::size_t size = (cls + 1) * grain;
    if (FreeBlock* b = pool_take(pool)) {
        unpoison(b, n);
        poison(reinterpret_cast<char*>(b) + n, size - n + red_zone);
        return b;
    }
    if (static_cast<std::size_t>(pool.bump_end - pool.bump) < size + red_zone) {
        void* c = std::aligned_alloc(chunk_size, chunk_size);
        if (!c)
            return nullptr;
        // A class that has filled a chunk is holding a large text: its further chunks are
        // faulted in whole, in one call, instead of a page fault for each 4 KiB page. The
        // first chunk of each class is left to fault page by page, so a small text stays
        // small.
        if (pool.bump)
            fault_in(c);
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
        poison(c, chunk_size);
        pool.bump = static_cast<char*>(c) + chunk_header;
        pool.bump_end = static_cast<char*>(c) + chunk_size;
    }
    void* p = pool.bump;
    pool.bump += size + red_zone;
    unpoison(p, n);
    return p;
}

// Put the pooled block p, of the chunk at `base`, back on its free list.
void pool_release(void* p, std::uintptr_t base) {
#if PLIV_POISONED_POOL
    // A block released before is poisoned: this read reports the second release.
    [[maybe_unused]] volatile char first = *static_cast<char*>(p);
#endif
    unpoison(reinterpret_cast<void*>(base), sizeof(std::size_t));
    std::size_t cls = *reinterpret_cast<std::size_t*>(base);
    poison(reinterpret_cast<void*>(base), sizeof(std::size_t));
    pool_give(pools[cls], static_cast<FreeBlock*>(p), (cls + 1) * grain);
}

std::uintptr_t chunk_of(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~(chunk_size - 1);
}

// True when p was a pooled block, which is then back on its free list.
bool pool_free(void* p) {
    if (!chunks)
        return false;
    // Blocks are mostly released in the order they were made (a whole text at once), so the
    // chunk of the last pooled block released is asked first.
    static std::uintptr_t last = 0;
    std::uintptr_t base = chunk_of(p);
    if (base != last) {
        if (chunks->find(base) == chunks->end())
            return false;
        last = base;
    }
    pool_release(p, base);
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

void mem_free_sized(void* p, std::size_t n) {
#if PLIV_POOLED_HEAP
    // Every block of up to largest_pooled bytes comes from a chunk, and a block kept where
    // it is never leaves its size class.
    if (p && n <= largest_pooled) {
        live--;
        pool_release(p, chunk_of(p));
        return;
    }
#else
    (void)n;
#endif
    mem_free(p);
}

std::size_t mem_room(std::size_t n) {
#if PLIV_POOLED_HEAP
    if (n <= largest_pooled)
        return n == 0 ? grain : (n + grain - 1) / grain * grain;
#endif
    return n;
}

void mem_resized([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if PLIV_POISONED_POOL
    if (n <= largest_pooled) {
        const std::size_t room = mem_room(n);
        unpoison(p, n);
        poison(static_cast<char*>(p) + n, room - n + red_zone);
    }
#endif
}

void mem_fail_nth(long k) { fail_at = k > 0 ? calls + k : 0; }
long mem_calls() { return calls; }
long mem_live() { return live; }
bool mem_pooled() { return PLIV_POOLED_HEAP != 0; }

void platform_heap_clear() {
    calls = 0;
    fail_at = 0;
#if PLIV_POOLED_HEAP
    huge_pages = true;
#endif
    // `live` is kept: blocks still held by a finished test are that test's leak to report.
}
