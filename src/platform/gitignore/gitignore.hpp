// Ignore rules with git's reading and matching: comments, "\" escapes,
// trailing spaces, "!" negation, anchoring by a "/", directory-only rules,
// "**" components, byte sets. A rule set is the content of one ignore file
// anchored at the directory holding it; it decides a path three ways
// (ignore, whitelist, nothing), the last matching rule winning.
//
// Paths are repository-relative ("/"-separated, no leading "/"); the
// repository root is the empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gitignore/wildmatch.hpp"

namespace zorvan::gitignore {

enum class Decision : unsigned char { None, Ignore, Whitelist };

struct Rule {
    std::string text;            // the pattern as read (after trimming)
    bool negated = false;        // "!pattern"
    bool dir_only = false;       // "pattern/"
    bool basename_only = false;  // no "/": matched against the last component
    // Rules with a "/" are anchored at the rule set's directory: the path
    // below it must begin with `prefix` (the pattern's text up to its first
    // wildcard character), and the rest must match `glob` (or be empty when
    // the pattern has no wildcard at all).
    std::string prefix;
    bool has_glob = true;
    Wildmatch glob;
};

// Rules grouped for large sets: the rules that are a plain name (matched
// against the last component), a name ending ("*.log") or a plain path are
// found by lookup, so a file of many such lines costs a few lookups per path
// instead of a scan.
struct RuleIndex {
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> by_basename;
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> by_path;
    // Name rules "*" + text, by that text, and the lengths such texts have.
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> by_suffix;
    std::vector<std::size_t> suffix_lengths;  // ascending, unique
    std::vector<std::uint32_t> others;  // every other rule, ascending
};

struct RuleSet {
    std::string dir;  // directory the rules are anchored at ("" = root)
    std::vector<Rule> rules;
    std::optional<RuleIndex> index;  // built by parse_rules for large sets
};

// Sets of at least this many rules get an index.
inline constexpr std::size_t kIndexedRuleCount = 32;

struct RuleError {
    std::size_t line = 0;  // 1-based
    std::string message;   // "error parsing glob '{}': {}"
};

struct ParsedRules {
    RuleSet rules;
    std::vector<RuleError> errors;  // rejected lines; they match nothing, as in git
};

// Reads ignore-file text: lines split at "\n" (a "\r" before it dropped), a
// leading UTF-8 byte-order mark skipped, blank lines and "#" comments
// skipped, unescaped trailing spaces removed.
ParsedRules parse_rules(std::string_view text, std::string_view dir);

// Decision of one rule set for `path` (which must lie below the set's
// directory; otherwise None). The last matching rule decides.
Decision match(const RuleSet& set, std::string_view path, bool is_dir);

// Matching of a rule against a path relative to the rule set's directory.
bool rule_matches(const Rule& rule, std::string_view relative, std::string_view basename, bool is_dir);

// True when `path` lies strictly below directory `dir` ("" = root).
bool lies_below(std::string_view path, std::string_view dir);

// Git's decision for a path from several rule sets, given in ascending
// precedence (outer directories first; in one directory info/exclude, then
// .gitignore, then extra ignore files in order). Only sets whose directory
// holds the path take part; among them the highest-precedence set with a
// matching rule decides. A path inside an ignored directory is ignored
// whatever rules speak about the path itself, since git never looks inside
// an ignored directory.
Decision decide(std::span<const RuleSet* const> sets, std::string_view path, bool is_dir);

}  // namespace zorvan::gitignore
