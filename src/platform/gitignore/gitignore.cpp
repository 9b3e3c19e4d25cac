#include "platform/gitignore/gitignore.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>

#include "platform/gitignore/rule_lines.hpp"

namespace zorvan::gitignore {
namespace {

// Length of the text before the first wildcard or escape character.
std::size_t simple_length(std::string_view s) {
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (c == '*' || c == '?' || c == '[' || c == '\\') return k;
    }
    return s.size();
}

std::string_view basename_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The literal runs every text the pattern matches holds (single-byte steps
// outside the optional "**/" groups): the longest, and the one it ends with.
struct Literals {
    std::string longest;
    std::string ending;
};

Literals required_literals(const Wildmatch& glob) {
    std::string best, run;
    const auto& nodes = glob.nodes;
    for (std::size_t k = 0; k < nodes.size();) {
        const Wildmatch::Node& node = nodes[k];
        if (node.op == Wildmatch::Op::Step && node.set.count() == 1) {
            run.push_back(static_cast<char>(node.set._Find_first()));
            ++k;
            continue;
        }
        if (run.size() > best.size()) best = run;
        run.clear();
        k = node.op == Wildmatch::Op::Jump ? std::max<std::size_t>(node.target, k + 1) : k + 1;
    }
    Literals out;
    out.ending = run;  // the run reaching the end, if the pattern ends in one
    if (run.size() > best.size()) best = run;
    out.longest = std::move(best);
    return out;
}

// The hash of lookup keys: sixteen bytes at a time folded by a 128-bit
// product, keyed by a secret drawn once per process so that no repository
// can be written whose rules all land on one spot.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

template <std::size_t kBytes>
std::uint64_t load(const char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, kBytes);
    return v;
}

struct HashSecret {
    std::uint64_t a = 0x2D358DCCAA6C78A5u;
    std::uint64_t b = 0x8BB84B93962EACC9u;
    HashSecret() {
        try {
            std::random_device device;
            a ^= (std::uint64_t{device()} << 32) | device();
            b ^= (std::uint64_t{device()} << 32) | device();
        } catch (...) {
            // Without a random source the fixed secret stays.
        }
    }
};

const HashSecret secret;

[[gnu::always_inline]] inline std::uint64_t hash_of(std::string_view key) {
    const char* p = key.data();
    std::size_t n = key.size();
    std::uint64_t h = secret.a ^ (n * 0x9E3779B97F4A7C15u);
    if (n > 16) {
        const char* const end = p + n;
        for (; n > 16; p += 16, n -= 16) h = fold(load<8>(p) ^ secret.b, load<8>(p + 8) ^ h);
        // The last 1 to 16 bytes, as the last 16 of the key.
        return fold(load<8>(end - 16) ^ secret.b, load<8>(end - 8) ^ h);
    }
    // The 1 to 16 bytes, by two loads that may overlap.
    std::uint64_t first = 0, last = 0;
    if (n >= 8) {
        first = load<8>(p);
        last = load<8>(p + n - 8);
    } else if (n >= 4) {
        first = load<4>(p);
        last = load<4>(p + n - 4);
    } else if (n > 0) {
        first = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
                (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) | static_cast<unsigned char>(p[n - 1]);
    }
    return fold(first ^ secret.b, last ^ h);
}

// The first 16 bytes of `s` as two words (zero bytes past its end).
std::array<std::uint64_t, 2> first_16_bytes(std::string_view s) {
    std::array<std::uint64_t, 2> out{};
    if (s.size() >= 16) {  // most paths: two loads
        std::memcpy(out.data(), s.data(), 16);
        return out;
    }
    std::array<char, 16> bytes{};
    std::memcpy(bytes.data(), s.data(), s.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The last 8 bytes of `s` as a word, its last byte the word's top byte
// (zero bytes before the start of a shorter `s`).
std::uint64_t last_8_bytes(std::string_view s) {
    std::uint64_t out = 0;
    if (s.size() >= 8) {  // most paths: one load
        std::memcpy(&out, s.data() + s.size() - 8, 8);
        return out;
    }
    std::array<char, 8> bytes{};
    const std::size_t n = std::min<std::size_t>(s.size(), bytes.size());
    std::memcpy(bytes.data() + bytes.size() - n, s.data() + s.size() - n, n);
    std::memcpy(&out, bytes.data(), bytes.size());
    return out;
}

// The rule set being read: the text its rules' spans point into, as read,
// and the keys read from it that are not in it as such.
struct TextBuilder {
    std::string_view text;  // the ignore file's text (spans count from its start)
    std::string extra;      // to follow the text once every line is read

    TextSpan span_of(std::string_view view) const {
        return {static_cast<std::uint32_t>(view.data() - text.data()), static_cast<std::uint32_t>(view.size())};
    }
    // A span of `key`: the end of `within` (a view into the text) when it
    // ends with those bytes, otherwise a copy in `extra`.
    TextSpan keep_key(std::string_view within, std::string_view key) {
        if (within.ends_with(key)) return span_of(within.substr(within.size() - key.size()));
        const TextSpan span{static_cast<std::uint32_t>(text.size() + extra.size()),
                            static_cast<std::uint32_t>(key.size())};
        extra += key;
        return span;
    }
};

// The number of "/" in every text the glob matches, or -1 when it varies:
// only a literal "/" step matches one ("?", "*" and sets never do), and
// "**" matches any number.
std::int32_t slashes_matched(const Wildmatch& glob) {
    if (glob.nodes.empty()) {
        return glob.shape == Wildmatch::Shape::Literal
                   ? static_cast<std::int32_t>(std::count(glob.literal.begin(), glob.literal.end(), '/'))
                   : -1;
    }
    std::int32_t n = 0;
    for (const Wildmatch::Node& node : glob.nodes) {
        if (node.op == Wildmatch::Op::Jump) return -1;
        if (!node.set.test('/')) continue;
        if (node.op != Wildmatch::Op::Step || node.set.count() != 1) return -1;
        ++n;
    }
    return n;
}

// The pre-checks of rule `index`, a rule not found by its plain key, with
// the literals of its glob (none for a rule without one).
GuardedRule guard_of(const RuleSet& set, std::uint32_t index, Literals literals) {
    const Rule& rule = set.rules[index];
    GuardedRule guarded;
    guarded.rule = index;
    if (!rule.basename_only) {
        const std::string_view prefix = set.text(rule.prefix);
        guarded.head = first_16_bytes(prefix);
        guarded.head_mask = first_16_bytes(std::string(std::min<std::size_t>(rule.prefix.size, 16), '\xff'));
        const std::int32_t glob_slashes = rule.pattern == Rule::kNone ? 0 : slashes_matched(set.patterns[rule.pattern]);
        if (glob_slashes >= 0) {
            guarded.slashes = glob_slashes + static_cast<std::int32_t>(std::count(prefix.begin(), prefix.end(), '/'));
        }
    }
    guarded.required = std::move(literals.longest);
    guarded.ending = std::move(literals.ending);
    guarded.tail = last_8_bytes(guarded.ending);
    const std::size_t tail_size = std::min<std::size_t>(guarded.ending.size(), 8);
    guarded.tail_mask = tail_size == 0 ? 0 : ~std::uint64_t{0} << (8 * (8 - tail_size));
    return guarded;
}

// Files rule `index` where the matcher finds it, once the set's text is
// complete (name rules excepted: parse_rules adds them all at once); a
// wildcard rule comes with the literals of its glob.
void index_rule(RuleSet& set, std::uint32_t index, Literals literals) {
    RuleMatcher& m = set.matcher;
    const Rule& rule = set.rules[index];
    switch (rule.lookup) {
        case Rule::Lookup::Basename:
            return;  // added all at once by parse_rules
        case Rule::Lookup::Suffix:
            m.by_suffix.add(set.rules, set.text(), index);
            m.suffix_lengths.push_back(rule.key.size);
            return;
        case Rule::Lookup::Path:
            m.by_path.add(set.rules, set.text(), index);
            return;
        case Rule::Lookup::None:
            m.others.push_back(guard_of(set, index, std::move(literals)));
            return;
        default:
            break;  // found by its anchor
    }
    RuleMatcher::Anchors& anchors = m.anchors_of(rule.lookup);
    anchors.lookup.add(set.rules, set.text(), index);
    anchors.lengths.push_back(rule.key.size);
    // Rules found by an anchor keep their pre-checks too: several rules may
    // share one.
    if (m.anchor_guard.empty()) m.anchor_guard.assign(set.rules.size(), Rule::kNone);
    m.anchor_guard[index] = static_cast<std::uint32_t>(m.anchor_guards.size());
    m.anchor_guards.push_back(guard_of(set, index, std::move(literals)));
}

// Fills `others_by_depth` when rules bound to one depth make it worth it:
// a path then tries only the rules its depth allows (most anchored rules
// name a few directories near the top, and most paths lie deeper).
void list_others_by_depth(RuleMatcher& m) {
    std::int32_t deepest = -1;
    std::size_t any_depth = 0;
    for (const GuardedRule& g : m.others) {
        deepest = std::max(deepest, g.slashes);
        any_depth += g.slashes < 0 ? 1 : 0;
    }
    if (deepest < 0) return;
    // Each rule of any depth is in every list: beyond a few times the
    // rules' room, they are tried one by one instead.
    const auto lists = static_cast<std::size_t>(deepest) + 2;
    if (lists > 64 || any_depth * lists > 8 * m.others.size() + 64) return;
    m.others_by_depth.resize(lists);
    for (std::uint32_t pos = 0; pos < m.others.size(); ++pos) {
        const std::int32_t slashes = m.others[pos].slashes;
        if (slashes >= 0) {
            m.others_by_depth[static_cast<std::size_t>(slashes)].push_back(pos);
            continue;
        }
        for (std::vector<std::uint32_t>& list : m.others_by_depth) list.push_back(pos);
    }
}

// Makes `rule` found by `lookup` under `key` (at `span` of the set's text).
[[gnu::always_inline]] inline void set_lookup(Rule& rule, Rule::Lookup lookup, TextSpan span, std::string_view key) {
    rule.lookup = lookup;
    rule.key = span;
    rule.key_hash = static_cast<std::uint32_t>(hash_of(key));
}

// A rule line without its marks ("!" before, "/" after): the pattern
// between them, possibly empty.
std::string_view without_marks(std::string_view line) {
    if (line.front() == '!') line.remove_prefix(1);
    if (!line.empty() && line.back() == '/') line.remove_suffix(1);
    return line;
}

// Reads a rule line's marks into `rule` ("!" before: negated; "/" after:
// directories only) and returns the pattern between them.
std::string_view read_marks(std::string_view line, Rule& rule) {
    const std::string_view pattern = without_marks(line);
    rule.negated = line.front() == '!';
    rule.dir_only = pattern.data() + pattern.size() != line.data() + line.size();
    return pattern;
}

// Reads a plain name rule ("!" allowed before, "/" after): a lookup.
void read_plain_name(std::string_view line, const TextBuilder& text, Rule& rule) {
    line = read_marks(line, rule);
    rule.basename_only = true;
    if (!line.empty()) {
        set_lookup(rule, Rule::Lookup::Basename, text.span_of(line), line);
    }
}

// A wildcard rule as read (one found by no plain key): the literals of
// its glob, and the anchors it may be found by (see Rule::Lookup): its
// literal start and its literal end (at most kAnchorBytes of either) and
// the last four bytes of the longest literal it holds. Once every rule is
// read, each takes the one the fewest rules share (parse_rules).
constexpr std::size_t kAnchorBytes = 16;
constexpr std::size_t kGramBytes = 4;

struct WildcardRule {
    std::uint32_t rule = 0;
    Literals literals;
    std::uint8_t count = 0;  // of anchors
    std::array<Rule::Lookup, 3> kinds{};
    std::array<TextSpan, 3> keys{};

    void add(Rule::Lookup kind, TextSpan key) {
        kinds[count] = kind;
        keys[count] = key;
        ++count;
    }
};

WildcardRule read_wildcard(std::uint32_t index, const Rule& rule, const Wildmatch& glob, std::string_view glob_text,
                           const TextBuilder& text) {
    WildcardRule choices{index, required_literals(glob)};
    const std::string_view start =
        rule.basename_only ? glob_text.substr(0, simple_length(glob_text)) : text_of(text.text, rule.prefix);
    if (!start.empty()) {
        choices.add(rule.basename_only ? Rule::Lookup::Start : Rule::Lookup::Head,
                    text.span_of(start.substr(0, std::min(start.size(), kAnchorBytes))));
    }
    // The other keys are taken where the glob's text holds them as they are
    // (not through escapes or one-byte sets), so that anchors add nothing
    // to the set's text.
    const auto add_found = [&](Rule::Lookup kind, std::string_view key) {
        if (const std::size_t at = glob_text.find(key); at != std::string_view::npos) {
            choices.add(kind, text.span_of(glob_text.substr(at, key.size())));
        }
    };
    const std::string_view ending = choices.literals.ending, longest = choices.literals.longest;
    if (!ending.empty())
        add_found(Rule::Lookup::End, ending.substr(ending.size() - std::min(ending.size(), kAnchorBytes)));
    // The last bytes of the longest literal: names numbered at their end differ there.
    if (longest.size() >= kGramBytes) add_found(Rule::Lookup::Gram, longest.substr(longest.size() - kGramBytes));
    return choices;
}

// The texts the spans of `rules` and of the anchors of `wildcards` point
// to, in `text` followed by `extra`, copied one after another; the spans
// are moved to the copies.
PooledText kept_texts(PooledVector<Rule>& rules, std::vector<WildcardRule>& wildcards, std::string_view text,
                      std::string_view extra) {
    PooledText kept;
    const auto keep = [&](TextSpan& span) {
        const std::string_view bytes =
            span.at < text.size() || span.size == 0
                ? text_of(text, span)
                : text_of(extra, {static_cast<std::uint32_t>(span.at - text.size()), span.size});
        span = {static_cast<std::uint32_t>(kept.size()), span.size};
        kept += bytes;
    };
    for (Rule& rule : rules) {
        keep(rule.key);
        keep(rule.prefix);
    }
    for (WildcardRule& choices : wildcards) {
        for (std::uint8_t k = 0; k < choices.count; ++k) keep(choices.keys[k]);
    }
    return kept;
}

// A set with fewer wildcard rules with an anchor tries them one by one
// behind their pre-checks: cheaper than a lookup of each anchor length.
constexpr std::size_t kAnchoredRules = 64;

// Gives each rule of `wildcards` with an anchor the one the fewest of them
// share, once the set's text is complete: a literal many rules hold (a
// directory they all start with, say) would make a path that holds it try
// them all.
void choose_anchors(RuleSet& set, const std::vector<WildcardRule>& wildcards) {
    struct KeyHash {
        std::size_t operator()(std::string_view key) const { return hash_of(key); }
    };
    using Counts = std::unordered_map<std::string_view, std::uint32_t, KeyHash>;
    std::array<Counts, 4> counts;  // by kind, Head to Gram
    const auto slot = RuleMatcher::anchor_slot;
    for (const WildcardRule& choices : wildcards) {
        for (std::uint8_t k = 0; k < choices.count; ++k) ++counts[slot(choices.kinds[k])][set.text(choices.keys[k])];
    }
    for (const WildcardRule& choices : wildcards) {
        if (choices.count == 0) continue;
        std::uint8_t best = 0;
        std::uint32_t fewest = UINT32_MAX;
        for (std::uint8_t k = 0; k < choices.count; ++k) {
            const std::uint32_t shared = counts[slot(choices.kinds[k])][set.text(choices.keys[k])];
            if (shared < fewest) {
                fewest = shared;
                best = k;
            }
        }
        set_lookup(set.rules[choices.rule], choices.kinds[best], choices.keys[best], set.text(choices.keys[best]));
    }
}

// Reads one trimmed, non-empty rule line (a view into the text) into
// `rule`; the glob is compiled into the set's patterns unless it is plain
// text. Returns the compile error, if any.
std::string read_rule(std::string_view line, RuleSet& set, TextBuilder& text, Rule& rule,
                      std::vector<WildcardRule>& wildcards) {
    const std::string_view pat = read_marks(line, rule);
    rule.basename_only = pat.find('/') == std::string_view::npos;
    std::string_view glob_text = pat;
    if (!rule.basename_only) {
        if (!glob_text.empty() && glob_text.front() == '/') glob_text.remove_prefix(1);
        const std::size_t lit = simple_length(glob_text);
        const std::string_view prefix = glob_text.substr(0, lit);
        rule.prefix = text.span_of(prefix);
        glob_text.remove_prefix(lit);
        rule.has_glob = !glob_text.empty();
        if (!rule.has_glob) {
            if (!prefix.empty()) {
                set_lookup(rule, Rule::Lookup::Path, rule.prefix, prefix);
            }
            return {};
        }
    } else if (simple_length(glob_text) == glob_text.size()) {
        // A plain name: the lookup alone decides it.
        if (!glob_text.empty()) {
            set_lookup(rule, Rule::Lookup::Basename, text.span_of(glob_text), glob_text);
        }
        return {};
    }
    WildmatchCompiled compiled = compile_wildmatch(glob_text);
    if (!compiled.ok) return std::move(compiled.error);
    Wildmatch& glob = compiled.pattern;
    if (glob.shape == Wildmatch::Shape::Literal && rule.basename_only && !glob.literal.empty()) {
        set_lookup(rule, Rule::Lookup::Basename, text.keep_key(glob_text, glob.literal), glob.literal);
    } else if (glob.shape == Wildmatch::Shape::Suffix && rule.basename_only) {
        set_lookup(rule, Rule::Lookup::Suffix, text.keep_key(glob_text, glob.literal), glob.literal);
    } else if (glob.shape == Wildmatch::Shape::Literal && !rule.basename_only) {
        const std::string path = std::string(text_of(text.text, rule.prefix)) + glob.literal;
        set_lookup(rule, Rule::Lookup::Path, text.keep_key(glob_text, path), path);
    } else {
        wildcards.push_back(
            read_wildcard(static_cast<std::uint32_t>(set.rules.size() - 1), rule, glob, glob_text, text));
    }
    rule.pattern = static_cast<std::uint32_t>(set.patterns.size());
    set.patterns.push_back(std::move(glob));
    return {};
}

}  // namespace

void RuleLookup::resize(std::size_t size) {
    // The last rule of every key moves; the chains behind them stay.
    PooledVector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.rule == Rule::kNone) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].rule != Rule::kNone) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void RuleLookup::make_room(std::size_t more) {
    std::size_t size = std::max<std::size_t>(8, slots_.size());
    while (2 * (count_ + more) > size) size *= 2;
    if (size > slots_.size()) resize(size);
}

void RuleLookup::add(PooledVector<Rule>& rules, std::string_view text, std::uint32_t index) {
    make_room(1);
    insert(rules, text, index, rules[index].key_hash);
}

void RuleLookup::add_all(PooledVector<Rule>& rules, std::string_view text, Rule::Lookup lookup, std::size_t count) {
    make_room(count);
    // The slot of the rule a few places on is fetched ahead: the table's
    // cache misses overlap instead of coming one after another.
    constexpr std::size_t kAhead = 8;
    const std::size_t mask = slots_.size() - 1;
    const std::size_t n = rules.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&slots_[rules[i + kAhead].key_hash & mask], 1);
        if (rules[i].lookup == lookup) insert(rules, text, static_cast<std::uint32_t>(i), rules[i].key_hash);
    }
}

[[gnu::always_inline]] inline void RuleLookup::insert(PooledVector<Rule>& rules, std::string_view text,
                                                      std::uint32_t index, std::uint32_t hash) {
    Rule& rule = rules[index];
    const std::string_view key = text_of(text, rule.key);
    // Past a few hundred keys the pairs are mostly all seen: the filter
    // then passes everything and costs the long files nothing to build.
    constexpr std::size_t kFilteredKeys = 512;
    if (!seen_all_) {
        if (count_ < kFilteredKeys) {
            const std::size_t bit = seen_bit(key);
            seen_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        } else {
            seen_.fill(~std::uint64_t{0});
            seen_all_ = true;
        }
    }
    Slot* const slots = slots_.data();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.rule == Rule::kNone) {
            slot = {hash, index};
            ++count_;
            return;
        }
        if (slot.hash == hash && text_of(text, rules[slot.rule].key) == key) {
            rule.same_key_before = slot.rule;
            slot.rule = index;
            return;
        }
    }
}

std::uint32_t RuleLookup::probe(const PooledVector<Rule>& rules, std::string_view text, std::string_view key) const {
    const auto hash = static_cast<std::uint32_t>(hash_of(key));
    const std::size_t mask = slots_.size() - 1;
    // At most half the slots are taken: the probe ends at an empty one.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.rule == Rule::kNone) return Rule::kNone;
        if (slot.hash == hash && text_of(text, rules[slot.rule].key) == key) return slot.rule;
    }
}

NameFilter::NameFilter(std::size_t names) {
    // About 32 bits a name (a false yes for one name in 16 or fewer), a
    // power of two, at most 2^32 bits.
    unsigned log2 = 12;
    while (log2 < 32 && (std::size_t{1} << log2) < std::min<std::size_t>(names, std::size_t{1} << 27) * 32) ++log2;
    bits_.assign((std::size_t{1} << log2) / 64, 0);
    shift_ = 64 - log2;
}

bool lies_below(std::string_view path, std::string_view dir) {
    if (dir.empty()) return !path.empty();
    return path.size() > dir.size() + 1 && path[dir.size()] == '/' && path.compare(0, dir.size(), dir) == 0;
}

ParsedRules parse_rules(std::string_view file, std::string_view dir, const NameFilter* names_asked) {
    ParsedRules out;
    RuleSet& set = out.rules;
    set.dir = std::string(dir);
    // Spans count in 32 bits; the keys added to the text are at most as
    // long as it. Past 2 GiB the lines are not read (no caller reads ignore
    // files of more than a few megabytes).
    constexpr std::size_t kMaxText = (std::size_t{1} << 31) - 1;
    std::optional<RuleError> cut;
    if (file.size() > kMaxText) {
        file = file.substr(0, kMaxText);
        file = file.substr(0, file.rfind('\n') == std::string_view::npos ? 0 : file.rfind('\n') + 1);
        cut = RuleError{line_count(file), "ignore file is longer than 2 GiB: the rest is not read"};
    }
    // The rules' spans point into a copy of the file, read as it is; against
    // the names asked about, most rules are dropped, so the file is read in
    // place and the texts of the rules kept are copied afterwards.
    PooledText text;
    if (!names_asked) text.assign(file);
    const std::string_view source = names_asked ? file : std::string_view(text);
    TextBuilder builder{source, {}};
    std::string_view rest = source;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    // Against the names asked about, most lines of a long file are
    // dropped: the rules then grow as kept instead of taking room for all.
    if (!names_asked) set.rules.reserve(line_count(rest));
    std::size_t names = 0;
    std::vector<WildcardRule> wildcards;  // ascending
    RuleLines reader(rest);
    for (RuleLine line; reader.next(line);) {
        if (line.plain_name && names_asked && !names_asked->may_hold(without_marks(line.rule))) {
            continue;  // a plain name no path asked about has: not kept
        }
        Rule& rule = set.rules.emplace_back();
        if (line.plain_name) {
            read_plain_name(line.rule, builder, rule);
        } else if (std::string error = read_rule(line.rule, set, builder, rule, wildcards); !error.empty()) {
            out.errors.push_back({line.number, "error parsing glob '" + std::string(line.rule) + "': " + error});
            set.rules.pop_back();
            continue;
        }
        names += rule.lookup == Rule::Lookup::Basename ? 1 : 0;
    }
    if (cut) out.errors.push_back(std::move(*cut));  // after the lines read, in line order
    out.ascii = !cut && reader.ascii() && rest.size() == source.size();
    if (names_asked) {
        text = kept_texts(set.rules, wildcards, source, builder.extra);
    } else {
        text += builder.extra;
    }
    set.storage = std::make_shared<const PooledText>(std::move(text));
    // Long rule files are mostly plain names: one table size for them, and
    // no second pass when they are all names.
    set.matcher.by_basename.add_all(set.rules, set.text(), Rule::Lookup::Basename, names);
    if (names < set.rules.size()) {
        const auto anchored = static_cast<std::size_t>(
            std::count_if(wildcards.begin(), wildcards.end(), [](const WildcardRule& w) { return w.count > 0; }));
        if (anchored >= kAnchoredRules) choose_anchors(set, wildcards);
        // The wildcard rules' literals go to their pre-checks.
        auto wildcard = wildcards.begin();
        for (std::uint32_t i = 0; i < set.rules.size(); ++i) {
            const bool read = wildcard != wildcards.end() && wildcard->rule == i;
            index_rule(set, i, read ? std::move((wildcard++)->literals) : Literals{});
        }
        list_others_by_depth(set.matcher);
    }
    RuleMatcher& m = set.matcher;
    for (std::vector<std::size_t>* lengths : {&m.suffix_lengths, &m.anchors[0].lengths, &m.anchors[1].lengths,
                                              &m.anchors[2].lengths, &m.anchors[3].lengths}) {
        std::sort(lengths->begin(), lengths->end());
        lengths->erase(std::unique(lengths->begin(), lengths->end()), lengths->end());
    }
    return out;
}

bool rule_matches(const RuleSet& set, const Rule& rule, std::string_view relative, std::string_view basename,
                  bool is_dir) {
    if (rule.dir_only && !is_dir) return false;
    std::string_view subject = basename;
    if (!rule.basename_only) {
        if (!relative.starts_with(set.text(rule.prefix))) return false;
        subject = relative.substr(rule.prefix.size);
        if (!rule.has_glob) return subject.empty();
    }
    if (rule.pattern == Rule::kNone) return subject == set.text(rule.key);
    return wildmatch(set.patterns[rule.pattern], subject);
}

namespace {

// The cheap tests a rule not found by its plain key must pass before its
// glob is run, cheapest first: an anchored rule's literal start usually
// differs from a path it cannot match within its first bytes (`lead`), and
// any rule's literal end within its last bytes (`trail`). (A path shorter
// than them is padded with zeros, which no rule holds: a difference there
// still means the path does not start or end with the literal. The end of
// a name rule, which holds no "/", is compared with the path's: the name is
// the path's end.)
[[gnu::always_inline]] inline bool passes_checks(const RuleSet& set, const GuardedRule& guard,
                                                 const std::array<std::uint64_t, 2>& lead, std::uint64_t trail,
                                                 std::string_view relative, std::string_view basename, bool is_dir) {
    if ((((lead[0] ^ guard.head[0]) & guard.head_mask[0]) | ((lead[1] ^ guard.head[1]) & guard.head_mask[1]) |
         ((trail ^ guard.tail) & guard.tail_mask)) != 0) {
        return false;
    }
    const Rule& rule = set.rules[guard.rule];
    if (rule.dir_only && !is_dir) return false;
    if (!rule.basename_only && rule.prefix.size > 16 && !relative.starts_with(set.text(rule.prefix))) return false;
    const std::string_view subject = rule.basename_only ? basename : relative;
    if (guard.ending.size() > 8 && !subject.ends_with(guard.ending)) return false;
    return guard.required.empty() || subject.find(guard.required) != std::string_view::npos;
}

}  // namespace

Decision match_relative(const RuleSet& set, std::string_view relative, std::string_view basename, std::size_t slashes,
                        bool is_dir) {
    const RuleMatcher& m = set.matcher;
    // The last matching rule decides: the highest index among the matches
    // found by lookup and among the guarded rules.
    std::int64_t best = -1;
    // The first and last bytes of the path, for the pre-checks of rules not
    // found by a plain key.
    const bool guarded = !m.others.empty() || !m.anchor_guards.empty();
    const std::array<std::uint64_t, 2> lead = guarded ? first_16_bytes(relative) : std::array<std::uint64_t, 2>{};
    const std::uint64_t trail = guarded ? last_8_bytes(relative) : 0;
    const auto latest_match = [&](std::uint32_t candidate) {
        for (; candidate != Rule::kNone && static_cast<std::int64_t>(candidate) > best;
             candidate = set.rules[candidate].same_key_before) {
            const Rule& rule = set.rules[candidate];
            if (rule.lookup >= Rule::Lookup::Head && !passes_checks(set, m.anchor_guards[m.anchor_guard[candidate]],
                                                                    lead, trail, relative, basename, is_dir)) {
                continue;
            }
            if (rule_matches(set, rule, relative, basename, is_dir)) {
                best = candidate;
                return;
            }
        }
    };
    if (!m.by_basename.empty()) latest_match(m.by_basename.last_with(set.rules, set.text(), basename));
    if (!m.by_path.empty()) latest_match(m.by_path.last_with(set.rules, set.text(), relative));
    for (const std::size_t length : m.suffix_lengths) {
        if (length > basename.size()) break;
        latest_match(m.by_suffix.last_with(set.rules, set.text(), basename.substr(basename.size() - length)));
    }
    // Wildcard rules by their anchor: the texts of every anchor length at
    // the start, at the end, and (four bytes) anywhere.
    const auto by_anchor = [&](const RuleMatcher::Anchors& anchors, std::string_view subject, bool at_start) {
        for (const std::size_t length : anchors.lengths) {
            if (length > subject.size()) break;
            const std::string_view key = at_start ? subject.substr(0, length) : subject.substr(subject.size() - length);
            latest_match(anchors.lookup.last_with(set.rules, set.text(), key));
        }
    };
    if (const auto& head = m.anchors_of(Rule::Lookup::Head); !head.lookup.empty()) by_anchor(head, relative, true);
    if (const auto& start = m.anchors_of(Rule::Lookup::Start); !start.lookup.empty()) by_anchor(start, basename, true);
    if (const auto& end = m.anchors_of(Rule::Lookup::End); !end.lookup.empty()) by_anchor(end, relative, false);
    if (const auto& gram = m.anchors_of(Rule::Lookup::Gram); !gram.lookup.empty()) {
        for (std::size_t at = 0; at + kGramBytes <= relative.size(); ++at) {
            latest_match(gram.lookup.last_with(set.rules, set.text(), relative.substr(at, kGramBytes)));
        }
    }
    // The wildcard rules one by one, from the last, until one matches or
    // none after the best match is left.
    const auto search_ends_at = [&](const GuardedRule& g) {
        if (static_cast<std::int64_t>(g.rule) <= best) return true;
        if (passes_checks(set, g, lead, trail, relative, basename, is_dir) &&
            rule_matches(set, set.rules[g.rule], relative, basename, is_dir)) {
            best = g.rule;
            return true;
        }
        return false;
    };
    if (!m.others_by_depth.empty()) {
        const auto& list = m.others_by_depth[std::min(slashes, m.others_by_depth.size() - 1)];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (search_ends_at(m.others[*it])) break;
        }
    } else {
        for (auto it = m.others.rbegin(); it != m.others.rend(); ++it) {
            if (search_ends_at(*it)) break;
        }
    }
    if (best < 0) return Decision::None;
    return set.rules[static_cast<std::size_t>(best)].negated ? Decision::Whitelist : Decision::Ignore;
}

Decision match(const RuleSet& set, std::string_view path, bool is_dir) {
    if (!lies_below(path, set.dir)) return Decision::None;
    const std::string_view relative = set.dir.empty() ? path : path.substr(set.dir.size() + 1);
    return match_relative(set, relative, basename_of(path),
                          static_cast<std::size_t>(std::count(relative.begin(), relative.end(), '/')), is_dir);
}

Decision match_each_rule(const RuleSet& set, std::string_view path, bool is_dir) {
    if (!lies_below(path, set.dir)) return Decision::None;
    const std::string_view relative = set.dir.empty() ? path : path.substr(set.dir.size() + 1);
    const std::string_view basename = basename_of(path);
    for (auto it = set.rules.rbegin(); it != set.rules.rend(); ++it) {
        if (rule_matches(set, *it, relative, basename, is_dir)) {
            return it->negated ? Decision::Whitelist : Decision::Ignore;
        }
    }
    return Decision::None;
}

namespace {

Decision decide_one(const std::vector<const RuleSet*>& sets, std::string_view path, bool is_dir) {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        const Decision d = match(**it, path, is_dir);
        if (d != Decision::None) return d;
    }
    return Decision::None;
}

}  // namespace

Decision decide(std::span<const RuleSet* const> sets, std::string_view path, bool is_dir) {
    // Only the sets of directories holding the path take part.
    std::vector<const RuleSet*> holding;
    for (const RuleSet* set : sets) {
        if (lies_below(path, set->dir)) holding.push_back(set);
    }
    if (holding.empty()) return Decision::None;
    // Every directory on the way down first, then the path itself.
    std::vector<const RuleSet*> above;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        const std::string_view dir = path.substr(0, slash);
        above.clear();
        for (const RuleSet* set : holding) {
            if (lies_below(dir, set->dir)) above.push_back(set);
        }
        if (decide_one(above, dir, true) == Decision::Ignore) return Decision::Ignore;
    }
    return decide_one(holding, path, is_dir);
}

}  // namespace zorvan::gitignore
