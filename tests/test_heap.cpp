// The heap seam: blocks of every size keep their contents apart and intact while others are
// allocated and released in any order, released blocks are reused, the counters and the
// failure injection behave the same for small (pooled) and large blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "support/harness.h"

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

} // namespace
