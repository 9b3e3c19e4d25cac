/*
 * Checks text::Words, which splits a list at spaces and yields only its non-empty words, and
 * text::has_word, which matches whole words exactly and can be evaluated at compile time.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/text/text.hpp"

using namespace zorvan;

namespace {

// Collects every word Words yields into a vector, so a whole split can be compared with one
// EXPECT_EQ.
std::vector<std::string_view> words(std::string_view list) {
    std::vector<std::string_view> out;
    for (const std::string_view w : text::Words(list)) out.push_back(w);
    return out;
}

TEST(Words, SplitsAtSpacesSkippingEmptyWords) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(words(""), V{});
    EXPECT_EQ(words("   "), V{});
    EXPECT_EQ(words("a"), V{"a"});
    EXPECT_EQ(words("  dependencies  devDependencies "), (V{"dependencies", "devDependencies"}));
    EXPECT_EQ(words("a\tb c"), (V{"a\tb", "c"}));  // only spaces separate
    static_assert(text::has_word("dependencies devDependencies", "devDependencies"));
    static_assert(!text::has_word("dependencies devDependencies", "Dependencies"));
    // "dev" is only the start of a word in the list, not a whole word, so has_word is false.
    static_assert(!text::has_word("devDependencies", "dev"));
}

}  // namespace
