// Ignore rules with git's reading and matching: comments, "\" escapes,
// trailing spaces, "!" negation, anchoring by a "/", directory-only rules,
// "**" components, byte sets. A rule set is the content of one ignore file
// anchored at the directory holding it; it decides a path three ways
// (ignore, whitelist, nothing), the last matching rule winning.
//
// Paths are repository-relative ("/"-separated, no leading "/"); the
// repository root is the empty string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gitignore/block_pool.hpp"
#include "platform/gitignore/wildmatch.hpp"

namespace zorvan::gitignore {

enum class Decision : unsigned char { None, Ignore, Whitelist };

// A stretch of a rule set's text (`RuleSet::text`): where it starts and
// how long it is. Rules hold spans, not views, so that a rule costs 32
// bytes and the text can take the keys that are not in the file as read.
struct TextSpan {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
};

// The bytes of `span` in `text`.
inline std::string_view text_of(std::string_view text, TextSpan span) { return {text.data() + span.at, span.size}; }

struct Rule {
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // The text its lookup finds the rule by (the name, the ending, the path).
    TextSpan key;
    // Rules with a "/" are anchored at the rule set's directory: the path
    // below it must begin with `prefix` (the pattern's text up to its first
    // wildcard character), and the rest must match the glob (or be empty when
    // the pattern has no wildcard at all: `has_glob` false).
    TextSpan prefix;
    // The compiled glob in the set's `patterns`; kNone for no glob or for a
    // name rule whose glob is plain text (it matches `key` alone).
    std::uint32_t pattern = kNone;
    // The rule before this one with the same key in the same lookup.
    std::uint32_t same_key_before = kNone;
    // The hash of `key`, taken while it is read (rules found by lookup).
    std::uint32_t key_hash = 0;
    bool negated : 1 = false;        // "!pattern"
    bool dir_only : 1 = false;       // "pattern/"
    bool basename_only : 1 = false;  // no "/": matched against the last component
    bool has_glob : 1 = true;
    // Where the matcher finds the rule: by its plain name, by the ending of
    // its name ("*" + ending), by its plain path, or none (tried one by one).
    // A wildcard rule of a set holding many also has an anchor, a literal
    // every text it matches holds, as its key: the start of the path below
    // the set's directory (`Head`), the start of the name (`Start`), the end
    // (`End`), or four bytes anywhere (`Gram`).
    enum class Lookup : std::uint8_t { None, Basename, Suffix, Path, Head, Start, End, Gram };
    Lookup lookup = Lookup::None;
};
static_assert(sizeof(Rule) == 32);

// The rules of a set found by an exact key: an open-addressing table over
// rule indexes holding, for each distinct key, its last rule; the earlier
// rules with that key are chained through `Rule::same_key_before`. Keys are
// spans of `text`, the set's text.
class RuleLookup {
public:
    // Adds rule `index` (after every rule with a lower index) by its key.
    void add(PooledVector<Rule>& rules, std::string_view text, std::uint32_t index);
    // Adds every rule found by `lookup` (`count` of them), in order.
    void add_all(PooledVector<Rule>& rules, std::string_view text, Rule::Lookup lookup, std::size_t count);
    // The last rule with this key, or Rule::kNone.
    std::uint32_t last_with(const PooledVector<Rule>& rules, std::string_view text, std::string_view key) const {
        const std::size_t bit = seen_bit(key);
        if ((seen_[bit >> 6] >> (bit & 63) & 1) == 0) return Rule::kNone;
        return probe(rules, text, key);
    }
    bool empty() const { return count_ == 0; }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t rule = Rule::kNone;
    };
    // The last rule with this key, looked for in the table.
    std::uint32_t probe(const PooledVector<Rule>& rules, std::string_view text, std::string_view key) const;
    void resize(std::size_t size);
    // Makes room for `more` keys beyond those held.
    void make_room(std::size_t more);
    void insert(PooledVector<Rule>& rules, std::string_view text, std::uint32_t index, std::uint32_t hash);
    // The bit of a key's last byte and length (modulo 16) in `seen_`.
    static std::size_t seen_bit(std::string_view key) {
        const std::size_t last = key.empty() ? 0 : static_cast<unsigned char>(key.back());
        return ((key.size() & 15) << 8) | last;
    }

    PooledVector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t count_ = 0;
    // Which (last byte, length) pairs the keys have: most texts looked up
    // have a pair no key has, and cost no hash and no probe.
    std::array<std::uint64_t, 64> seen_{};
    bool seen_all_ = false;  // every pair passes (a long file's table)
};

struct GuardedRule {
    std::uint32_t rule = 0;
    // The first (at most 16) bytes of an anchored rule's literal start
    // (`Rule::prefix`) as two words, and masks selecting them: most paths
    // are told apart from a rule within those bytes, without a call.
    std::array<std::uint64_t, 2> head{};
    std::array<std::uint64_t, 2> head_mask{};
    std::string required;  // a literal every matching text holds ("" = none)
    std::string ending;    // a literal every matching text ends with ("" = none)
    // The last (at most 8) bytes of `ending` as the top bytes of a word, and
    // a mask selecting them: the ending told apart without a call.
    std::uint64_t tail = 0;
    std::uint64_t tail_mask = 0;
    // The number of "/" in every path (below the set's directory) an
    // anchored rule matches, or -1 when it varies ("**") or for a name rule.
    std::int32_t slashes = -1;
};

// A rule set compiled into one matcher. The rules that are a plain name
// (matched against the last component), a name ending ("*.log") or a plain
// path are found by lookup; every other rule sits behind literal pre-checks
// (least length, last byte, a literal it must start with, end with or
// contain), so a path costs a few lookups plus a cheap test per wildcard
// rule instead of a match against every rule. A set of many wildcard rules
// (64 or more with a literal) finds those by lookup too, each by its anchor
// (see Rule::Lookup), so that a path's cost does not grow with the wildcard
// rules it cannot match.
struct RuleMatcher {
    RuleLookup by_basename;
    RuleLookup by_path;
    // Name rules "*" + text, by that text, and the lengths such texts have.
    RuleLookup by_suffix;
    std::vector<std::size_t> suffix_lengths;  // ascending, unique
    // The wildcard rules of a set holding many, by their anchor, and the
    // lengths of the anchors (at most 16 bytes: at most 16 lookups a path
    // for each kind, a lookup at each byte for `Gram`).
    struct Anchors {
        RuleLookup lookup;
        std::vector<std::size_t> lengths;  // ascending, unique
    };
    std::array<Anchors, 4> anchors;  // by kind, Head to Gram
    Anchors& anchors_of(Rule::Lookup kind) { return anchors[anchor_slot(kind)]; }
    const Anchors& anchors_of(Rule::Lookup kind) const { return anchors[anchor_slot(kind)]; }
    // The place of an anchor kind (Head to Gram) among the four.
    static std::size_t anchor_slot(Rule::Lookup kind) {
        return static_cast<std::size_t>(kind) - static_cast<std::size_t>(Rule::Lookup::Head);
    }
    // The pre-checks of the rules found by an anchor, and where each rule's
    // are (by rule index; empty without anchors).
    std::vector<GuardedRule> anchor_guards;
    std::vector<std::uint32_t> anchor_guard;
    std::vector<GuardedRule> others;  // every other rule, ascending
    // The rules of `others` (positions, ascending) that can match a path
    // holding d "/" below the set's directory, for each d up to the most a
    // rule of one depth holds; the last list, for deeper paths, has the
    // rules of any depth only. Empty when no rule is bound to one depth, or
    // when the lists would take much more room than `others`.
    std::vector<std::vector<std::uint32_t>> others_by_depth;
};

struct RuleSet {
    std::string dir;  // directory the rules are anchored at ("" = root)
    PooledVector<Rule> rules;
    std::vector<Wildmatch> patterns;  // the globs that are not plain text
    RuleMatcher matcher;              // built by parse_rules
    // The text the rules' spans point into: the ignore file as read, then
    // the keys that are not in it as such (a glob with "\" escapes keyed by
    // its unescaped text), shared by every copy of the set.
    std::shared_ptr<const PooledText> storage;

    std::string_view text() const { return storage ? std::string_view(*storage) : std::string_view(); }
    std::string_view text(TextSpan span) const { return text_of(text(), span); }
};

// The names a rule set will be asked about (the components of the paths
// below its directory), kept as a set of hashes that may answer yes for a
// name never added but never no for one added. Given to parse_rules, it
// drops the plain-name rules no such name can meet: a long ignore file
// over a short inventory costs a read of its lines, not a table of names
// no path asks for.
class NameFilter {
public:
    // Room for about `names` names (more are taken, with more false yeses).
    explicit NameFilter(std::size_t names);
    void add(std::string_view name) {
        const std::size_t bit = bit_of(name);
        bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    // Whether `name` may have been added.
    bool may_hold(std::string_view name) const {
        const std::size_t bit = bit_of(name);
        return (bits_[bit >> 6] >> (bit & 63) & 1) != 0;
    }

private:
    // A name's bit, from its length and its first and last eight bytes
    // (fewer of a short name): names that differ elsewhere alone share a
    // bit, which costs a rule kept in vain, never a rule lost.
    std::size_t bit_of(std::string_view name) const {
        const char* const p = name.data();
        const std::size_t n = name.size();
        std::uint64_t first = 0, last = 0;
        if (n >= 8) {
            std::memcpy(&first, p, 8);
            std::memcpy(&last, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t a = 0, b = 0;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            first = a;
            last = b;
        } else if (n > 0) {
            first = static_cast<unsigned char>(p[0]) | std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                    std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
        }
        // The high bits of the products depend on every bit of the words.
        const std::uint64_t mixed = first * 0x9E3779B97F4A7C15u ^ (last ^ n) * 0xC2B2AE3D27D4EB4Fu;
        return static_cast<std::size_t>(mixed >> shift_);
    }

    std::vector<std::uint64_t> bits_;
    unsigned shift_ = 0;  // 64 - log2 of the bit count
};

struct RuleError {
    std::size_t line = 0;  // 1-based
    std::string message;   // "error parsing glob '{}': {}"
};

struct ParsedRules {
    RuleSet rules;
    std::vector<RuleError> errors;  // rejected lines; they match nothing, as in git
    // Every byte of the text is below 0x80: it is valid UTF-8 without a
    // check of its own.
    bool ascii = false;
};

// Reads ignore-file text: lines split at "\n" (a "\r" before it dropped), a
// leading UTF-8 byte-order mark skipped, blank lines and "#" comments
// skipped, unescaped trailing spaces removed. Any bytes are read (the
// caller tells which texts it takes; `ParsedRules::ascii` spares it a UTF-8
// check of most). With `names`, the set is
// only asked about paths whose every component below `dir` was added to
// it, and the plain-name rules that match none of them are not kept.
ParsedRules parse_rules(std::string_view text, std::string_view dir, const NameFilter* names = nullptr);

// Decision of one rule set for `path` (which must lie below the set's
// directory; otherwise None). The last matching rule decides.
Decision match(const RuleSet& set, std::string_view path, bool is_dir);
// The same decision through the compiled matcher, for a path given relative
// to the set's directory together with its last component and the number
// of "/" it holds.
Decision match_relative(const RuleSet& set, std::string_view relative, std::string_view basename, std::size_t slashes,
                        bool is_dir);
// The same decision by trying every rule from the last: the reference the
// compiled matcher is checked against.
Decision match_each_rule(const RuleSet& set, std::string_view path, bool is_dir);

// Matching of a set's rule against a path relative to the set's directory.
bool rule_matches(const RuleSet& set, const Rule& rule, std::string_view relative, std::string_view basename,
                  bool is_dir);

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
