#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/gitignore/gitignore.hpp"

namespace zorvan::gitignore {
namespace {

// Large rule sets are matched through an index; the decisions must be the
// ones of the plain scan over every rule.
TEST(GitignoreIndex, AgreesWithThePlainScan) {
    std::mt19937 rng(7);
    const std::vector<std::string> names = {"a", "b", "c.txt", "d.log", "e", "build", "x.py"};
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int count = 32 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            std::string rule;
            if (rng() % 4 == 0) rule += "!";
            switch (rng() % 6) {
                case 0: rule += pick(names); break;
                case 1: rule += "/" + pick(names); break;
                case 2: rule += pick(names) + "/" + pick(names); break;
                case 3: rule += "*" + pick(names).substr(1); break;
                case 4: rule += "**/" + pick(names); break;
                default: rule += pick(names) + "/*"; break;
            }
            if (rng() % 5 == 0) rule += "/";
            text += rule + "\n";
        }
        const ParsedRules parsed = parse_rules(text, round % 2 ? "" : "d");
        ASSERT_TRUE(parsed.rules.index.has_value());
        RuleSet plain = parsed.rules;
        plain.index.reset();
        for (int p = 0; p < 60; ++p) {
            std::string path = round % 2 ? "" : "d/";
            const int depth = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < depth; ++k) path += (k ? "/" : "") + pick(names);
            for (bool is_dir : {false, true}) {
                EXPECT_EQ(match(parsed.rules, path, is_dir), match(plain, path, is_dir)) << text << "\n" << path;
            }
        }
    }
}

TEST(GitignoreIndex, ManyLiteralRulesStayCheap) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "generated/file" + std::to_string(i) + ".txt\n";
    for (int i = 0; i < 50000; ++i) text += "name" + std::to_string(i) + "\n";
    for (int i = 0; i < 50000; ++i) text += "*.ext" + std::to_string(i) + "\n";
    const ParsedRules parsed = parse_rules(text, "");
    int ignored = 0;
    for (int i = 0; i < 100000; i += 7) {
        ignored += match(parsed.rules, "generated/file" + std::to_string(i) + ".txt", false) == Decision::Ignore;
        ignored += match(parsed.rules, "src/name" + std::to_string(i), false) == Decision::Ignore;
    }
    for (int i = 0; i < 100000; i += 7) {
        ignored += match(parsed.rules, "lib/x.ext" + std::to_string(i), false) == Decision::Ignore;
    }
    EXPECT_EQ(ignored, 14286 + 7143 + 7143);
}

}  // namespace
}  // namespace zorvan::gitignore
