#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gitignore/block_pool.hpp"

namespace zorvan::gitignore {
namespace {

// A block given back serves the next request of about its size, and a
// much smaller request does not tie it up.
TEST(BlockPool, ReusesBlocksOfAFittingSize) {
    void* block = take_block(kPooledBytes * 4);
    std::memset(block, 1, kPooledBytes * 4);
    give_block(block);
    EXPECT_EQ(take_block(kPooledBytes * 3), block);
    void* small = take_block(kPooledBytes);
    EXPECT_NE(small, block);
    give_block(small);
    give_block(block);
}

// Whatever is given back, the pool holds at most its bounds, and blocks
// above them are freed at once.
TEST(BlockPool, KeepsWithinItsBounds) {
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(take_block(kPooledBytes * (1 + i % 5) * 8));
    for (void* block : blocks) give_block(block);
    EXPECT_LE(pooled_bytes(), kPoolBytes);
    give_block(take_block(kPoolBytes + 1));
    EXPECT_LE(pooled_bytes(), kPoolBytes);
}

// A block waiting in the pool is off limits: under AddressSanitizer a use
// of it is reported as a use of freed memory would be.
TEST(BlockPool, KeptBlocksArePoisonedUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(take_block(kPooledBytes));
            give_block(const_cast<char*>(block));
            block[100] = 1;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "without AddressSanitizer";
#endif
}

TEST(BlockPool, VectorsGrowAndShrinkThroughIt) {
    PooledVector<int> numbers;
    for (int i = 0; i < 100000; ++i) numbers.push_back(i);
    EXPECT_EQ(numbers[99999], 99999);
    PooledText text(200000, 'x');
    text += "end";
    EXPECT_TRUE(text.ends_with("xend"));
}

}  // namespace
}  // namespace zorvan::gitignore
