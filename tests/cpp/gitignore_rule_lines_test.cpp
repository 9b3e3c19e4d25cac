#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/gitignore/gitignore.hpp"
#include "platform/gitignore/rule_lines.hpp"

namespace zorvan::gitignore {
namespace {

struct Expected {
    std::string rule;
    std::size_t number;
    bool plain_name;
};

// The reading of ignore-file lines, one line at a time and byte by byte.
std::vector<Expected> read_one_by_one(std::string_view text) {
    std::vector<Expected> out;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string line(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        line = line.substr(0, line.find('\0'));
        // Trailing spaces go unless an odd run of "\" comes before them.
        while (!line.empty() && line.back() == ' ') {
            std::size_t escapes = 0;
            while (escapes + 1 < line.size() && line[line.size() - 2 - escapes] == '\\') ++escapes;
            if (escapes % 2 == 1) break;
            line.pop_back();
        }
        if (line.empty()) continue;
        const std::size_t slash = line.find('/');
        const bool plain = line.find_first_of("*?[\\") == std::string::npos &&
                           (slash == std::string::npos || slash == line.size() - 1);
        out.push_back({line, number, plain});
    }
    return out;
}

// The reader's rules are those of the one-by-one reading.
void expect_read_as_line_by_line(std::string_view text) {
    std::vector<Expected> got;
    RuleLines reader(text);
    for (RuleLine line; reader.next(line);) got.push_back({std::string(line.rule), line.number, line.plain_name});
    const std::vector<Expected> expected = read_one_by_one(text);
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(std::string(text));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].rule, expected[i].rule) << ::testing::PrintToString(std::string(text));
        EXPECT_EQ(got[i].number, expected[i].number) << ::testing::PrintToString(std::string(text));
        EXPECT_EQ(got[i].plain_name, expected[i].plain_name) << ::testing::PrintToString(expected[i].rule);
    }
}

// Lines of every length around the 64-byte blocks, from bytes that
// all mean something to the reading.
TEST(RuleLines, ReadAsLineByLine) {
    std::mt19937 rng(5);
    const std::string alphabet = std::string("aaaabbbcc..-_/ \\*?[#!\r\t\xC3", 25) + std::string(1, '\0');
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int lines = 1 + static_cast<int>(rng() % 12);
        for (int l = 0; l < lines; ++l) {
            const std::size_t length = rng() % 50 == 0 ? 300 + rng() % 700 : rng() % 40;
            // Mostly name bytes, so that plain names of every length occur.
            const bool plain_bytes = rng() % 2 == 0;
            for (std::size_t k = 0; k < length; ++k) {
                text += alphabet[rng() % (plain_bytes && rng() % 8 != 0 ? 11 : alphabet.size())];
            }
            if (l + 1 < lines || rng() % 2 == 0) text += '\n';
        }
        expect_read_as_line_by_line(text);
        const std::vector<Expected> expected = read_one_by_one(text);
        EXPECT_GE(line_count(text), expected.empty() ? 0 : expected.back().number);
    }
}

// Texts ending at, just before and just after the 64-byte blocks the lines
// are found in, with and without a last line end, and lines crossing them.
TEST(RuleLines, ReadAcrossBlockEnds) {
    for (const std::size_t size : {63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u}) {
        for (const std::size_t line : {1u, 7u, 17u, 63u, 64u, 70u}) {
            std::string text;
            while (text.size() < size) {
                text += std::string(std::min(line, size - text.size()), 'n');
                if (text.size() < size) text += '\n';
            }
            for (const std::string& t : {text, text.substr(0, text.size() - 1) + "\n", text + "/"}) {
                expect_read_as_line_by_line(t);
            }
        }
    }
}

TEST(RuleLines, CountsLines) {
    EXPECT_EQ(line_count(""), 1u);
    EXPECT_EQ(line_count("a"), 1u);
    EXPECT_EQ(line_count("a\n"), 2u);
    EXPECT_EQ(line_count(std::string(37, '\n')), 38u);
    EXPECT_EQ(line_count(std::string(40, '\n') + std::string(40, 'x') + "\n"), 42u);
    // Long texts, counted in blocks: nothing but line ends (every counter at
    // its most) and random bytes, of lengths around the blocks.
    std::mt19937 rng(11);
    for (const std::size_t length : {4079u, 4080u, 4081u, 8177u, 20000u}) {
        EXPECT_EQ(line_count(std::string(length, '\n')), length + 1);
        std::string text;
        for (std::size_t k = 0; k < length; ++k) text += "\nab\r "[rng() % 5];
        EXPECT_EQ(line_count(text), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    }
}

// A rule set's texts and keys live as long as any copy of it: the copy
// decides alone once the parsed original is gone, for rules found by name,
// by ending, by path (escaped ones included) and one by one.
// The parse tells a text of ASCII bytes alone (no UTF-8 check needed) from
// any other, wherever its first high byte is.
TEST(ParseRules, TellsAsciiTexts) {
    std::mt19937 rng(4);
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 300, 'a');
        for (char& c : text) c = "ab/*!\\ \n#\r"[rng() % 10];
        if (round % 2 == 1 && !text.empty()) text[rng() % text.size()] = static_cast<char>(0x80 | rng());
        if (round % 7 == 0) text = "\xEF\xBB\xBF" + text;
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        ASSERT_EQ(parse_rules(text, "").ascii, ascii) << round;
    }
}

TEST(ParseRules, CopiesOutliveTheOriginal) {
    RuleSet copy;
    {
        const ParsedRules parsed =
            parse_rules("name\n\\#escaped\n*.log\n*\\#end\ndir/\\#x\n/path/to\n!keep.log\nsr?/*.c\n", "");
        copy = parsed.rules;
    }
    ASSERT_EQ(copy.rules.size(), 8u);
    EXPECT_EQ(match(copy, "a/name", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "a/#escaped", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "x.log", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "keep.log", false), Decision::Whitelist);
    EXPECT_EQ(match(copy, "a#end", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "dir/#x", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "path/to", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "src/a.c", false), Decision::Ignore);
    EXPECT_EQ(match(copy, "other", false), Decision::None);
    const ParsedRules short_text = parse_rules("ok", "");
    const RuleSet kept = short_text.rules;
    EXPECT_EQ(match(kept, "ok", false), Decision::Ignore);
}

}  // namespace
}  // namespace zorvan::gitignore
