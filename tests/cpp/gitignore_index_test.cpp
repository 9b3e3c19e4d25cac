#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/gitignore/gitignore.hpp"
#include "platform/gitignore/ignore_stack.hpp"

namespace zorvan::gitignore {
namespace {

// Rule sets are matched through their compiled matcher; the decisions must
// be the ones of the plain scan over every rule, whatever the set's size.
// Random rule files over `names` against random paths over the same names:
// the compiled matcher must decide as the rule-by-rule reference does.
void expect_agreement_with_plain_scan(const std::vector<std::string>& names, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(rng() % 70);
        for (int i = 0; i < count; ++i) {
            std::string rule;
            if (rng() % 4 == 0) rule += "!";
            switch (rng() % 7) {
                case 6:
                    rule += "**/" + pick(names) + "/**/" + pick(names);
                    break;
                case 0:
                    rule += pick(names);
                    break;
                case 1:
                    rule += "/" + pick(names);
                    break;
                case 2:
                    rule += pick(names) + "/" + pick(names);
                    break;
                case 3:
                    rule += "*" + pick(names).substr(1);
                    break;
                case 4:
                    rule += "**/" + pick(names);
                    break;
                default:
                    rule += pick(names) + "/*";
                    break;
            }
            if (rng() % 5 == 0) rule += "/";
            text += rule + "\n";
        }
        const ParsedRules parsed = parse_rules(text, round % 2 ? "" : "d");
        for (int p = 0; p < 60; ++p) {
            std::string path = round % 2 ? "" : "d/";
            const int depth = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < depth; ++k) path += (k ? "/" : "") + pick(names);
            for (bool is_dir : {false, true}) {
                EXPECT_EQ(match(parsed.rules, path, is_dir), match_each_rule(parsed.rules, path, is_dir))
                    << text << "\n"
                    << path;
            }
        }
    }
}

TEST(GitignoreIndex, AgreesWithThePlainScan) {
    expect_agreement_with_plain_scan({"a", "b", "c.txt", "d.log", "e", "build", "x.py", "c.t?t", "[bx]*", "*.log"}, 7);
}

// Literal starts around the 8 and 16 bytes the matcher compares first,
// names that share a long start, and paths shorter than a rule's start.
TEST(GitignoreIndex, AgreesWithThePlainScanOnLongNames) {
    expect_agreement_with_plain_scan({"p", "package", "packages", "packages-", "packages-babel-", "packages-babel-c",
                                      "packages-babel-co", "packages-babel-r*", "p?ckages", "packages-babel-core.js"},
                                     11);
}

// A long file of names (its table filled region by region) where names
// come back negated, as directories only, escaped and under wildcards: the
// last rule naming a path still decides.
TEST(GitignoreIndex, AgreesWithThePlainScanOnLongNameFiles) {
    std::mt19937 rng(3);
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "n" + std::to_string(rng() % 5000);
        switch (rng() % 8) {
            case 0:
                text += "!" + name + "\n";
                break;
            case 1:
                text += name + "/\n";
                break;
            case 2:
                text += "\\" + name + "\n";
                break;
            case 3:
                text += name.substr(0, 2) + "*\n";
                break;
            default:
                text += name + "\n";
                break;
        }
    }
    const ParsedRules parsed = parse_rules(text, "");
    for (int i = 0; i < 5000; ++i) {
        const std::string path = "dir/n" + std::to_string(i);
        for (bool is_dir : {false, true}) {
            ASSERT_EQ(match(parsed.rules, path, is_dir), match_each_rule(parsed.rules, path, is_dir)) << path;
        }
    }
}

// Read against the names asked about, a long file keeps the answers for
// those names and drops the plain names no path has.
TEST(GitignoreIndex, ReadAgainstTheNamesAskedKeepsTheirAnswers) {
    std::mt19937 rng(5);
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "n" + std::to_string(rng() % 5000);
        const char* const shapes[] = {"!", "", "", "\\"};
        text += shapes[rng() % 4] + name + (rng() % 4 == 0 ? "/\n" : "\n");
    }
    text += "n*7\ndir/n13\n";
    NameFilter names(600);
    names.add("dir");
    for (int i = 0; i < 5000; i += 10) names.add("n" + std::to_string(i));
    const ParsedRules all = parse_rules(text, "");
    const ParsedRules asked = parse_rules(text, "", &names);
    EXPECT_LT(asked.rules.rules.size(), all.rules.rules.size() / 2);  // escaped names stay
    for (int i = 0; i < 5000; i += 10) {
        for (const std::string& path : {"dir/n" + std::to_string(i), "n" + std::to_string(i)}) {
            for (bool is_dir : {false, true}) {
                ASSERT_EQ(match(asked.rules, path, is_dir), match(all.rules, path, is_dir)) << path;
                ASSERT_EQ(match(asked.rules, path, is_dir), match_each_rule(asked.rules, path, is_dir)) << path;
            }
        }
    }
}

// A set of many wildcard rules finds them by their anchors (the start of
// the path or the name, the end, four bytes within); it decides every
// path as trying each rule does, rules sharing an anchor included.
TEST(GitignoreIndex, AnchoredWildcardRulesAgreeWithThePlainScan) {
    std::mt19937 rng(17);
    const std::vector<std::string> words = {"src", "lib", "test", "gen", "abcd", "x1", "foo_bar", "build", "t"};
    const std::vector<std::string> globs = {"*", "?", "[a-c]", "[!x]", "**", "*.py", "\\*", "[0-9]*"};
    const auto word = [&] { return words[rng() % words.size()] + (rng() % 3 == 0 ? std::to_string(rng() % 4) : ""); };
    const auto piece = [&] { return rng() % 2 == 0 ? word() : globs[rng() % globs.size()]; };
    std::string text;
    for (int i = 0; i < 600; ++i) {
        std::string rule = rng() % 5 == 0 ? "!" : "";
        switch (rng() % 5) {
            case 0:  // a literal start
                rule += word() + piece() + piece();
                break;
            case 1:  // a literal end
                rule += piece() + piece() + word();
                break;
            case 2:  // a literal within
                rule += "*" + word() + word() + "*";
                break;
            case 3:  // anchored
                rule += (rng() % 2 == 0 ? "/" : "") + word() + "/" + piece() + "/" + piece();
                break;
            default:
                rule += piece() + "/**/" + piece() + word();
                break;
        }
        text += rule + (rng() % 4 == 0 ? "/\n" : "\n");
    }
    const ParsedRules parsed = parse_rules(text, "");
    ASSERT_FALSE(parsed.rules.matcher.anchors_of(Rule::Lookup::Start).lookup.empty());
    ASSERT_FALSE(parsed.rules.matcher.anchors_of(Rule::Lookup::Head).lookup.empty());
    ASSERT_FALSE(parsed.rules.matcher.anchors_of(Rule::Lookup::End).lookup.empty());
    ASSERT_FALSE(parsed.rules.matcher.anchors_of(Rule::Lookup::Gram).lookup.empty());
    // Components of one or two words, so that literals within rules occur.
    const auto component = [&] { return word() + (rng() % 2 == 0 ? word() : "") + (rng() % 3 == 0 ? ".py" : ""); };
    for (int i = 0; i < 20000; ++i) {
        std::string path = component();
        for (int depth = rng() % 4; depth > 0; --depth) path += "/" + component();
        for (bool is_dir : {false, true}) {
            ASSERT_EQ(match(parsed.rules, path, is_dir), match_each_rule(parsed.rules, path, is_dir)) << path;
        }
    }
}

TEST(NameFilter, HoldsEveryNameAdded) {
    std::mt19937 rng(9);
    std::vector<std::string> added;
    NameFilter names(20000);
    for (int i = 0; i < 20000; ++i) {
        std::string name(rng() % 40, '\0');
        for (char& c : name) c = static_cast<char>(rng());
        names.add(name);
        added.push_back(std::move(name));
    }
    for (const std::string& name : added) ASSERT_TRUE(names.may_hold(name));
    int held = 0;  // of names never added: few
    for (int i = 0; i < 20000; ++i) held += names.may_hold("other-" + std::to_string(i)) ? 1 : 0;
    EXPECT_LT(held, 2000);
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

namespace zorvan::gitignore {
namespace {

// The stack entered directory by directory decides every path the way the
// precedence over all rule sets does, for paths whose directories are kept.
TEST(IgnoreStack, AgreesWithDecideOverAllSets) {
    std::mt19937 rng(11);
    const std::vector<std::string> names = {"a", "b", "x.log", "k"};
    // Anchored wildcard rules of every depth and prefix among them.
    const std::vector<std::string> rules = {"a",         "!a",      "b/",      "/k",    "*.log",  "!x.log",
                                            "a/b",       "**/k",    "!/b",     "k/*",   "/a/*",   "a/*/x.log",
                                            "/a/b/*.l*", "!*/k",    "a/**/k",  "/b/?",  "[ab]/k", "!a/b/a/*",
                                            "b/a/*/",    "/a*/b/k", "**/b/x*", "a/b/**"};
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    for (int round = 0; round < 400; ++round) {
        // Rule sets for the root, "a", "a/b" and "b", each one or two deep.
        std::vector<RuleSet> all;
        for (const std::string dir : {"", "a", "a/b", "b"}) {
            const int count = static_cast<int>(rng() % 3);
            for (int n = 0; n < count; ++n) {
                std::string text;
                for (int i = 0; i < 1 + static_cast<int>(rng() % 5); ++i) text += pick(rules) + "\n";
                all.push_back(parse_rules(text, dir).rules);
            }
        }
        std::vector<const RuleSet*> pointers;
        for (const RuleSet& set : all) pointers.push_back(&set);
        const auto sets_of = [&](std::string_view dir) {
            std::vector<RuleSet> out;
            for (const RuleSet& set : all) {
                if (set.dir == dir) out.push_back(set);
            }
            return out;
        };
        for (const std::string dir : {"", "a", "a/b", "b", "a/b/a", "b/a/k", "a/k/b"}) {
            // Enter the chain of directories down to dir.
            IgnoreStack stack;
            stack.enter(sets_of(""));
            bool kept = true;
            std::string at;
            for (std::size_t start = 0; !dir.empty() && start <= dir.size();) {
                const std::size_t slash = std::min(dir.find('/', start), dir.size());
                at = std::string(dir.substr(0, slash));
                kept = kept && stack.decide(at, slash - start, true) != Decision::Ignore;
                stack.enter(sets_of(at));
                start = slash + 1;
            }
            if (!kept) continue;
            for (const std::string& name : names) {
                const std::string path = dir.empty() ? name : dir + "/" + name;
                for (bool is_dir : {false, true}) {
                    EXPECT_EQ(stack.decide(path, name.size(), is_dir), decide(pointers, path, is_dir)) << path;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zorvan::gitignore
