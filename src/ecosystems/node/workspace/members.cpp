// Member resolution: every glob of a declaration against every package
// directory, narrowed first by the glob's literal prefix (through a
// lower-cased sorted index of the directories) and by its number of path
// components, and bounded overall by kWorkspaceMatchBudget.
#include <algorithm>
#include <set>

#include "ecosystems/node/text_util.hpp"
#include "ecosystems/node/workspace/workspace.hpp"

namespace zorvan::node {
namespace {

struct DirIndex {
    struct Entry {
        std::string lowered;
        const std::string* dir;
        std::size_t slashes;
    };
    std::vector<Entry> entries;  // ascending by lowered

    explicit DirIndex(const std::vector<std::string>& dirs) {
        entries.reserve(dirs.size());
        for (const std::string& d : dirs) {
            entries.push_back({ascii_lowered(d), &d, static_cast<std::size_t>(std::count(d.begin(), d.end(), '/'))});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.lowered < b.lowered; });
    }
};

std::string invalid(std::string_view written, std::string_view message) {
    return "invalid workspace glob `" + std::string(written) + "`: " + std::string(message);
}

}  // namespace

MemberResolution resolve_workspace_members(const std::vector<std::string>& patterns,
                                           const std::vector<std::string>& package_dirs) {
    MemberResolution out;
    const DirIndex index(package_dirs);
    std::set<std::string> included, excluded, unmatched;
    std::size_t budget = kWorkspaceMatchBudget;
    const auto spend = [&](std::size_t cost) {
        if (cost > budget) {
            budget = 0;
            return false;
        }
        budget -= cost;
        return true;
    };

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
            out.errors.push_back(invalid(written, "brace expansion yields more than " +
                                                      std::to_string(kMaxBraceExpansions) + " globs"));
            continue;
        }
        bool exhausted = false;
        std::set<const std::string*> matched;
        for (const std::string& expansion : *expansions) {
            if (!spend(expansion.size() + 1)) {
                exhausted = true;
                break;
            }
            const glob::CompileResult compiled = glob::compile(expansion);
            if (!compiled.pattern) {
                out.errors.push_back(invalid(written, compiled.error->message()));
                continue;
            }
            const glob::Pattern& pattern = *compiled.pattern;
            const std::string prefix = ascii_lowered(glob::literal_prefix(pattern));
            // Without "**" every "/" of the path must be matched by a literal
            // "/" of the glob, so both have the same number of components.
            const bool fixed_depth = !glob::has_recursive_wildcard(pattern);
            const auto slashes = static_cast<std::size_t>(
                std::count_if(pattern.tokens.begin(), pattern.tokens.end(), [](const glob::Token& t) {
                    return t.kind == glob::Token::Kind::Char && t.ch == U'/';
                }));
            auto it = std::lower_bound(index.entries.begin(), index.entries.end(), prefix,
                                       [](const DirIndex::Entry& e, const std::string& p) { return e.lowered < p; });
            for (; it != index.entries.end() && it->lowered.compare(0, prefix.size(), prefix) == 0; ++it) {
                if (!spend(1)) {
                    exhausted = true;
                    break;
                }
                if (fixed_depth && it->slashes != slashes) continue;
                if (!spend((pattern.tokens.size() + 1) * (it->dir->size() + 1))) {
                    exhausted = true;
                    break;
                }
                if (glob::matches(pattern, *it->dir, kWorkspaceMatchOptions)) matched.insert(it->dir);
            }
            if (exhausted) break;
        }
        if (exhausted) {
            out.cut = true;
            out.errors.push_back(
                invalid(written, "too many workspace globs and package directories to match; this glob and the "
                                 "ones after it were not resolved"));
            break;
        }
        for (const std::string* dir : matched) (excluding ? excluded : included).insert(*dir);
        // A glob none of whose expansions compiles has matched nothing too.
        if (!excluding && matched.empty()) unmatched.insert(written);
    }

    for (const std::string& dir : included) {
        if (!excluded.count(dir)) out.members.push_back(dir);
    }
    out.unmatched_patterns.assign(unmatched.begin(), unmatched.end());
    return out;
}

}  // namespace zorvan::node
