// Member resolution: every glob of a declaration against the package
// directories. A glob that names one path (no wildcard once its one-member
// classes are read as the character they hold) is a lookup in a lower-cased
// sorted index of the directories and costs no budget. Any other glob tries
// only the directories below its literal prefix and with its number of path
// components; the matching work of those globs is bounded overall by
// kWorkspaceMatchBudget, and a glob the budget cannot pay for is reported
// and left unresolved while the lookups after it are still made.
#include <algorithm>
#include <set>

#include "ecosystems/node/workspace/workspace.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

class DirIndex {
public:
    struct Entry {
        std::string lowered;
        const std::string* dir;
        std::size_t slashes;
    };
    std::vector<Entry> entries;  // ascending by lowered

    explicit DirIndex(const std::vector<std::string>& dirs) {
        entries.reserve(dirs.size());
        for (const std::string& d : dirs) {
            entries.push_back(
                {text::ascii_lowered(d), &d, static_cast<std::size_t>(std::count(d.begin(), d.end(), '/'))});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.lowered < b.lowered; });
    }

    // The entries whose lowered path starts with `prefix` (already lowered).
    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> below(
        const std::string& prefix) const {
        const auto first = std::lower_bound(entries.begin(), entries.end(), prefix,
                                            [](const Entry& e, const std::string& p) { return e.lowered < p; });
        auto last = first;
        while (last != entries.end() && last->lowered.compare(0, prefix.size(), prefix) == 0) ++last;
        return {first, last};
    }

    // The entries whose lowered path is `key` (already lowered).
    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> equal(
        const std::string& key) const {
        return std::equal_range(entries.begin(), entries.end(), key, Less{});
    }

private:
    struct Less {
        bool operator()(const Entry& e, const std::string& k) const { return e.lowered < k; }
        bool operator()(const std::string& k, const Entry& e) const { return k < e.lowered; }
    };
};

std::string invalid(std::string_view written, std::string_view message) {
    return "invalid workspace glob `" + std::string(written) + "`: " + std::string(message);
}

// The one character a class stands for under the workspace match options
// (ASCII case folded, never "/"), or nothing when it admits more or none.
std::optional<char32_t> single_member(const glob::Token& token) {
    if (token.negated) return std::nullopt;
    std::optional<char32_t> member;
    for (const auto& [lo, hi] : token.ranges) {
        if (hi < lo || hi - lo > 1) return std::nullopt;
        for (char32_t c = lo; c <= hi; ++c) {
            const char32_t folded = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
            if (member && *member != folded) return std::nullopt;
            member = folded;
        }
    }
    if (!member || *member == U'/') return std::nullopt;
    return member;
}

// The same glob with each one-member class written as its character.
glob::Pattern simplify_classes(glob::Pattern pattern) {
    for (glob::Token& token : pattern.tokens) {
        if (token.kind != glob::Token::Kind::Class) continue;
        if (const std::optional<char32_t> c = single_member(token)) {
            token = glob::Token{};
            token.kind = glob::Token::Kind::Char;
            token.ch = *c;
        }
    }
    return pattern;
}

bool is_literal(const glob::Pattern& pattern) {
    return std::all_of(pattern.tokens.begin(), pattern.tokens.end(),
                       [](const glob::Token& t) { return t.kind == glob::Token::Kind::Char; });
}

// The work budget of the wildcard globs of one resolution.
class MatchBudget {
public:
    bool spend(std::size_t cost) {
        if (cost > left_) {
            left_ = 0;
            return false;
        }
        left_ -= cost;
        return true;
    }
    bool exhausted() const { return left_ == 0; }

private:
    std::size_t left_ = kWorkspaceMatchBudget;
};

// Adds the directories a wildcard glob matches; false when the budget ran
// out before every candidate was tried.
bool match_wildcard(const glob::Pattern& pattern, const DirIndex& index, MatchBudget& budget,
                    std::vector<const std::string*>& matched) {
    // Without "**" every "/" of the path must be matched by a literal "/"
    // of the glob, so both have the same number of components.
    const bool fixed_depth = !glob::has_recursive_wildcard(pattern);
    const auto slashes =
        static_cast<std::size_t>(std::count_if(pattern.tokens.begin(), pattern.tokens.end(), [](const glob::Token& t) {
            return t.kind == glob::Token::Kind::Char && t.ch == U'/';
        }));
    const auto [first, last] = index.below(text::ascii_lowered(glob::literal_prefix(pattern)));
    if (!budget.spend(static_cast<std::size_t>(last - first))) return false;
    for (auto it = first; it != last; ++it) {
        if (fixed_depth && it->slashes != slashes) continue;
        if (!budget.spend((pattern.tokens.size() + 1) * (it->dir->size() + 1))) return false;
        if (glob::matches(pattern, *it->dir, kWorkspaceMatchOptions)) matched.push_back(it->dir);
    }
    return true;
}

}  // namespace

MemberResolution resolve_workspace_members(const std::vector<std::string>& patterns,
                                           const std::vector<std::string>& package_dirs) {
    MemberResolution out;
    const DirIndex index(package_dirs);
    std::set<std::string> included, excluded;
    std::vector<std::string> unmatched;  // in pattern order until the end
    MatchBudget budget;

    for (const std::string& written : patterns) {
        const bool excluding = !written.empty() && written.front() == '!';
        const std::string_view body = excluding ? std::string_view(written).substr(1) : std::string_view(written);
        const NormalizedPattern normalized = normalize_workspace_pattern(body);
        if (!normalized.pattern) {
            out.errors.push_back(invalid(written, normalized.error));
            continue;
        }
        const auto expansions = expand_braces(*normalized.pattern);
        if (!expansions) {
            out.errors.push_back(
                invalid(written, "brace expansion yields more than " + std::to_string(kMaxBraceExpansions) + " globs"));
            continue;
        }
        bool unresolved = false;
        std::vector<const std::string*> matched;  // possibly repeated
        for (const std::string& expansion : *expansions) {
            const glob::CompileResult compiled = glob::compile(expansion);
            if (!compiled.pattern) {
                out.errors.push_back(invalid(written, compiled.error->message()));
                continue;
            }
            const glob::Pattern pattern = simplify_classes(*compiled.pattern);
            if (is_literal(pattern)) {
                const std::string key = text::ascii_lowered(glob::literal_prefix(pattern));
                const auto [first, last] = index.equal(key);
                for (auto it = first; it != last; ++it) matched.push_back(it->dir);
                continue;
            }
            if (budget.exhausted() || !match_wildcard(pattern, index, budget, matched)) unresolved = true;
        }
        if (unresolved) {
            if (!out.cut) {
                out.errors.push_back(invalid(written,
                                             "too many workspace globs and package directories to match; this glob "
                                             "and the wildcard globs after it were not resolved"));
            }
            out.cut = true;
        }
        for (const std::string* dir : matched) (excluding ? excluded : included).insert(*dir);
        // A glob none of whose expansions compiles has matched nothing too.
        if (!excluding && !unresolved && matched.empty()) unmatched.push_back(written);
    }

    for (const std::string& dir : included) {
        if (!excluded.count(dir)) out.members.push_back(dir);
    }
    // Declarations come sorted: then nothing is left to sort.
    if (!std::is_sorted(unmatched.begin(), unmatched.end())) std::sort(unmatched.begin(), unmatched.end());
    unmatched.erase(std::unique(unmatched.begin(), unmatched.end()), unmatched.end());
    out.unmatched_patterns = std::move(unmatched);
    return out;
}

}  // namespace zorvan::node
