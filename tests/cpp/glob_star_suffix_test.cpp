// Patterns made of "*" and literal characters ("*.py") take a shorter road
// through the matcher. A pattern with the star doubled as two single-star
// tokens means the same and takes the general simulation, so both must give
// the same answer for every path over a small alphabet, under every
// combination of options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/glob/glob.hpp"

namespace zorvan::glob {
namespace {

void all_strings(const std::string& alphabet, std::size_t max_len, std::vector<std::string>& out) {
    out.assign(1, "");
    for (std::size_t begin = 0, len = 1; len <= max_len; ++len) {
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (char c : alphabet) out.push_back(out[i] + c);
        }
        begin = end;
    }
}

TEST(GlobStarSuffix, AgreesWithTheGeneralSimulation) {
    // "\xC3\xA9" is one code point (e with acute accent); "\xFF" a raw byte.
    const std::vector<std::string> units = {"a", "A", ".", "/", "\\", "\xC3\xA9", "\xFF"};
    std::vector<std::string> suffixes, paths;
    all_strings("aA./\\", 2, suffixes);
    suffixes.push_back(".\xC3\xA9");
    std::vector<std::string> unit_paths;
    all_strings("0123456", 4, unit_paths);
    for (const std::string& digits : unit_paths) {
        std::string p;
        for (char d : digits) p += units[d - '0'];
        paths.push_back(p);
    }
    std::size_t checked = 0;
    for (int bits = 0; bits < 16; ++bits) {
        const MatchOptions options{.case_sensitive = (bits & 1) != 0,
                                   .require_literal_separator = (bits & 2) != 0,
                                   .require_literal_leading_dot = (bits & 4) != 0,
                                   .backslash_is_separator = (bits & 8) != 0};
        for (const std::string& suffix : suffixes) {
            const CompileResult compiled = compile("*" + suffix);
            ASSERT_TRUE(compiled.pattern) << suffix;
            const Pattern& single = *compiled.pattern;
            Pattern doubled = single;
            doubled.tokens.insert(doubled.tokens.begin(), Token{.kind = Token::Kind::AnySequence});
            for (const std::string& path : paths) {
                ASSERT_EQ(matches(single, path, options), matches(doubled, path, options))
                    << "pattern *" << suffix << " path " << path << " options " << bits;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100000u);
}

}  // namespace
}  // namespace zorvan::glob
