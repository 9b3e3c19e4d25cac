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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A rule set compiled into one matcher. The rules that are a plain name
// (matched against the last component), a name ending ("*.log") or a plain
// path are found by hash lookup; every other rule sits behind literal
// pre-checks (least length, last byte, a literal it must start with, end
// with or contain), so a path costs a few lookups plus a cheap test per
// wildcard rule instead of a match against every rule.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using RuleLookup = std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>>;

struct GuardedRule {
    std::uint32_t rule = 0;
    std::string required;  // a literal every matching text holds ("" = none)
    std::string ending;    // a literal every matching text ends with ("" = none)
};

struct RuleMatcher {
    RuleLookup by_basename;
    RuleLookup by_path;
    // Name rules "*" + text, by that text, and the lengths such texts have.
    RuleLookup by_suffix;
    std::vector<std::size_t> suffix_lengths;  // ascending, unique
    std::vector<GuardedRule> others;          // every other rule, ascending
};

struct RuleSet {
    std::string dir;  // directory the rules are anchored at ("" = root)
    std::vector<Rule> rules;
    RuleMatcher matcher;  // built by parse_rules
};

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
// The same decision through the compiled matcher, for a path given relative
// to the set's directory together with its last component.
Decision match_relative(const RuleSet& set, std::string_view relative, std::string_view basename, bool is_dir);
// The same decision by trying every rule from the last: the reference the
// compiled matcher is checked against.
Decision match_each_rule(const RuleSet& set, std::string_view path, bool is_dir);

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
