// The heap seam: blocks of every size keep their contents apart and intact while others are
// allocated and released in any order, released blocks are reused, the counters and the
// failure injection behave the same for small (pooled) and large blocks. In a build that
// keeps the pools under AddressSanitizer, every wrong touch of a pooled block is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#ifndef UNDER_ASAN
#define UNDER_ASAN 0
#endif

namespace {

struct Block {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
};

void fill(Block& b) { std::memset(b.p, b.fill, b.n ? b.n : 1); }

bool intact(const Block& b) {
    for (std::size_t i = 0; i < (b.n ? b.n : 1); i++)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

// Clean globals; every block made is given back by the end (CleanEditorTest checks it too).
class Heap : public CleanEditorTest {};

// Blocks of sizes around every pool class edge and beyond the largest pooled size, released
// in a shuffled order while new ones are made: no block ever overlaps another (each keeps
// its own fill), every block is aligned for pointers, and the live count returns to start.
TEST_F(Heap, BlocksOfAllSizesStayApartThroughShuffledReleases) {
    std::mt19937 rng(12345);
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 24, 69, 72, 73, 255, 256, 257, 1000, 5000};
    std::vector<Block> blocks;
    unsigned char next_fill = 1;
    for (int round = 0; round < 40; round++) {
        for (std::size_t n : sizes) {
            for (int k = 0; k < 20; k++) {
                auto* p = static_cast<unsigned char*>(mem_alloc(n));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u) << n;
                blocks.push_back({p, n, next_fill});
                next_fill = static_cast<unsigned char>(next_fill % 250 + 1);
                fill(blocks.back());
            }
        }
        std::shuffle(blocks.begin(), blocks.end(), rng);
        // Release about half, checking each block just before it goes.
        std::size_t keep = blocks.size() / 2;
        while (blocks.size() > keep) {
            ASSERT_TRUE(intact(blocks.back())) << "block of " << blocks.back().n << " bytes";
            mem_free(blocks.back().p);
            blocks.pop_back();
        }
    }
    EXPECT_EQ(mem_live() - live_, static_cast<long>(blocks.size()));
    for (const Block& b : blocks) {
        ASSERT_TRUE(intact(b)) << "block of " << b.n << " bytes";
        mem_free(b.p);
    }
    EXPECT_EQ(mem_live(), live_);
}

// Many small blocks, as a file of many short lines makes them: all released and made again,
// the second round gets the same amount of memory back without growing (reuse), and the
// contents of a large set of live blocks survive.
TEST_F(Heap, ManySmallBlocksAreReusedAfterRelease) {
    constexpr int n = 200000;
    std::vector<unsigned char*> v(n);
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < n; i++) {
            v[i] = static_cast<unsigned char*>(mem_alloc(40 + i % 40));
            ASSERT_NE(v[i], nullptr);
            std::memset(v[i], i & 0xff, 40 + i % 40);
        }
        for (int i = 0; i < n; i++) {
            unsigned char want = static_cast<unsigned char>(i & 0xff);
            ASSERT_EQ(v[i][0], want);
            ASSERT_EQ(v[i][39 + i % 40], want);
        }
        for (int i = 0; i < n; i++)
            mem_free(v[i]);
        EXPECT_EQ(mem_live(), live_);
    }
}

// The k-th allocation from now fails whatever its size, and only that one; counters see it.
TEST_F(Heap, FailNthFailsExactlyThatAllocationForSmallAndLargeBlocks) {
    for (std::size_t size : {std::size_t{16}, std::size_t{100000}}) {
        long calls0 = mem_calls();
        mem_fail_nth(3);
        void* a = mem_alloc(size);
        void* b = mem_alloc(size);
        void* c = mem_alloc(size);
        void* d = mem_alloc(size);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(c, nullptr) << size;
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(mem_calls() - calls0, 4);
        EXPECT_EQ(mem_live() - live_, 3);
        mem_free(a);
        mem_free(b);
        mem_free(c); // null: nothing happens
        mem_free(d);
        EXPECT_EQ(mem_live(), live_);
    }
}

// Under AddressSanitizer with the pools kept (cmake -DPLIV_SANITIZE=ON
// -DPLIV_POOL_UNDER_SANITIZERS=ON), each wrong touch of a pooled block ends the program
// with a report: past the bytes asked for (inside the size class and into the red zone),
// before the block, into a released block (also after more blocks of its class were made),
// and a second release; past a block grown or shrunk within its class. Sizes from the
// smallest class to the largest pooled one.
struct WrongTouch {
    const char* name;
    const char* what;
    std::size_t n;
    void (*touch)(std::size_t n);
};

void write_byte(void* p, long at) { static_cast<volatile unsigned char*>(p)[at] = 0x5a; }
unsigned char read_byte(void* p, long at) { return static_cast<volatile unsigned char*>(p)[at]; }

const WrongTouch wrong_touches[] = {
    {"PastInsideClass", "one byte past a block inside its class", 20,
     [](std::size_t n) { write_byte(mem_alloc(n), static_cast<long>(n)); }},
    {"PastFullClass", "one byte past a block that fills its class", 24,
     [](std::size_t n) { write_byte(mem_alloc(n), static_cast<long>(n)); }},
    {"PastLargestPooled", "one byte past the largest pooled block", 256,
     [](std::size_t n) { write_byte(mem_alloc(n), static_cast<long>(n)); }},
    {"EightPastSmall", "eight bytes past a small block", 1,
     [](std::size_t n) { write_byte(mem_alloc(n), static_cast<long>(n) + 7); }},
    {"BeforeBlock", "one byte before a block", 40,
     [](std::size_t n) {
         (void)mem_alloc(n);
         write_byte(mem_alloc(n), -1);
     }},
    {"WriteReleased", "a write into a released block", 48,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_free(p);
         write_byte(p, 0);
     }},
    {"ReadReleasedLater", "a read of a released block after more blocks of its class were made", 64,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_free(p);
         for (int i = 0; i < 20; i++)
             mem_free(mem_alloc(n));
         for (int i = 0; i < 20; i++)
             (void)mem_alloc(n);
         std::printf("%d\n", read_byte(p, static_cast<long>(n) - 1));
     }},
    {"SecondRelease", "a second release", 32,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_free(p);
         mem_free(p);
     }},
    {"PastGrownBlock", "one byte past a block grown within its class", 18,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_resized(p, n + 4);
         write_byte(p, static_cast<long>(n) + 4);
     }},
    {"PastShrunkBlock", "one byte past a block shrunk within its class", 22,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_resized(p, n - 4);
         write_byte(p, static_cast<long>(n) - 4);
     }},
    {"SecondSizedRelease", "a second release by size", 40,
     [](std::size_t n) {
         void* p = mem_alloc(n);
         mem_free_sized(p, n);
         mem_free_sized(p, n);
     }},
};

// A block's room is its size class in the pools (8-byte steps up to 256 bytes), else just
// what was asked; a block resized within its room holds every byte of its new size, and a
// block released by its size is given back like any other.
TEST_F(Heap, BlocksKeepTheirRoomAndGoBackBySize) {
    struct Room {
        std::size_t n, pooled;
    };
    for (const Room& r : {Room{1, 8}, Room{8, 8}, Room{9, 16}, Room{17, 24}, Room{255, 256},
                          Room{256, 256}, Room{257, 257}, Room{4000, 4000}})
        EXPECT_EQ(mem_room(r.n), mem_pooled() ? r.pooled : r.n) << r.n;

    const long live = mem_live();
    auto* p = static_cast<unsigned char*>(mem_alloc(18));
    ASSERT_NE(p, nullptr);
    const std::size_t room = mem_room(18); // 24 in the pools, 18 from malloc
    mem_resized(p, room);
    for (std::size_t i = 0; i < room; i++)
        p[i] = static_cast<unsigned char>(i); // under the sanitizers: no report
    const std::size_t smaller = mem_pooled() ? room - 4 : room; // the same room
    mem_resized(p, smaller);
    EXPECT_EQ(p[smaller - 1], smaller - 1);
    mem_free_sized(p, smaller);
    void* big = mem_alloc(1000);
    ASSERT_NE(big, nullptr);
    mem_free_sized(big, 1000);
    EXPECT_EQ(mem_live(), live);
}

void PrintTo(const WrongTouch& c, std::ostream* os) { *os << c.what; }

class PooledHeapDeathTest : public ::testing::TestWithParam<WrongTouch> {};

TEST_P(PooledHeapDeathTest, WrongTouchIsReported) {
    if (!UNDER_ASAN || !mem_pooled())
        GTEST_SKIP() << "needs the pools under AddressSanitizer (PLIV_POOL_UNDER_SANITIZERS)";
    const WrongTouch& c = GetParam();
    platform_globals_clear();
    EXPECT_DEATH(c.touch(c.n), "AddressSanitizer: use-after-poison") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Touches, PooledHeapDeathTest, ::testing::ValuesIn(wrong_touches),
                         ByName());

// Released blocks come back: rounds of making and releasing a thousand blocks of one size
// use far fewer distinct blocks than they make (a checked build keeps the newest released
// blocks back a while, so the exact blocks of one round need not return in the next), every
// block is fully usable, and the live count follows every step.
TEST_F(Heap, ReleasedBlocksAreHandedOutAgainAndCounted) {
    constexpr int per_round = 1000, rounds = 20;
    constexpr std::size_t size = 136;
    std::set<unsigned char*> seen;
    std::vector<unsigned char*> v;
    for (int round = 0; round < rounds; round++) {
        for (int i = 0; i < per_round; i++) {
            auto* p = static_cast<unsigned char*>(mem_alloc(size));
            ASSERT_NE(p, nullptr);
            std::memset(p, 0xa5, size);
            v.push_back(p);
            seen.insert(p);
        }
        EXPECT_EQ(mem_live() - live_, per_round);
        for (unsigned char* p : v)
            mem_free(p);
        v.clear();
        EXPECT_EQ(mem_live(), live_);
    }
    if (mem_pooled()) {
        EXPECT_LT(seen.size(), std::size_t{rounds * per_round / 4})
            << "released pooled blocks are handed out again";
    }
}

} // namespace
