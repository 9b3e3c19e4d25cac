#include "platform/gitignore/gitignore.hpp"

#include <algorithm>
#include <functional>

namespace zorvan::gitignore {
namespace {

// Removes trailing spaces unless escaped by "\"; a line ending in a lone
// "\" is left as it is.
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t keep = line.size();
    std::size_t first_space = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (first_space == std::string_view::npos) first_space = i;
        } else if (c == '\\') {
            ++i;
            if (i >= line.size()) return line;
            first_space = std::string_view::npos;
        } else {
            first_space = std::string_view::npos;
        }
    }
    if (first_space != std::string_view::npos) keep = first_space;
    return line.substr(0, keep);
}

std::size_t simple_length(std::string_view s) {
    const std::size_t k = s.find_first_of("*?[\\");
    return k == std::string_view::npos ? s.size() : k;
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

RuleMatcher compile_matcher(const std::vector<Rule>& rules) {
    RuleMatcher m;
    // Plain names are most rules of a long list: one table size up front.
    m.by_basename.reserve(rules.size());
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        const bool literal = rule.glob.shape == Wildmatch::Shape::Literal;
        if (rule.basename_only && literal) {
            m.by_basename[rule.glob.literal].push_back(i);
        } else if (rule.basename_only && rule.glob.shape == Wildmatch::Shape::Suffix) {
            m.by_suffix[rule.glob.literal].push_back(i);
            m.suffix_lengths.push_back(rule.glob.literal.size());
        } else if (!rule.basename_only && !rule.has_glob) {
            m.by_path[rule.prefix].push_back(i);
        } else if (!rule.basename_only && literal) {
            m.by_path[rule.prefix + rule.glob.literal].push_back(i);
        } else {
            Literals literals = required_literals(rule.glob);
            m.others.push_back({i, std::move(literals.longest), std::move(literals.ending)});
        }
    }
    std::sort(m.suffix_lengths.begin(), m.suffix_lengths.end());
    m.suffix_lengths.erase(std::unique(m.suffix_lengths.begin(), m.suffix_lengths.end()), m.suffix_lengths.end());
    return m;
}

}  // namespace

bool lies_below(std::string_view path, std::string_view dir) {
    if (dir.empty()) return !path.empty();
    return path.size() > dir.size() + 1 && path[dir.size()] == '/' && path.compare(0, dir.size(), dir) == 0;
}

ParsedRules parse_rules(std::string_view text, std::string_view dir) {
    ParsedRules out;
    out.rules.dir = std::string(dir);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    out.rules.rules.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t line_no = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // The rule ends at a NUL byte, as git reads it.
        line = line.substr(0, line.find('\0'));
        line = trim_trailing_spaces(line);
        if (line.empty()) continue;

        Rule rule;
        rule.text = std::string(line);
        std::string_view pat = line;
        if (pat.front() == '!') {
            rule.negated = true;
            pat.remove_prefix(1);
        }
        if (!pat.empty() && pat.back() == '/') {
            rule.dir_only = true;
            pat.remove_suffix(1);
        }
        rule.basename_only = pat.find('/') == std::string_view::npos;
        std::string_view glob_text = pat;
        if (!rule.basename_only) {
            if (!glob_text.empty() && glob_text.front() == '/') glob_text.remove_prefix(1);
            const std::size_t lit = simple_length(glob_text);
            rule.prefix = std::string(glob_text.substr(0, lit));
            glob_text.remove_prefix(lit);
            rule.has_glob = !glob_text.empty();
        }
        WildmatchCompiled compiled = compile_wildmatch(glob_text);
        if (!compiled.ok) {
            out.errors.push_back({line_no, "error parsing glob '" + rule.text + "': " + compiled.error});
            continue;
        }
        rule.glob = std::move(compiled.pattern);
        out.rules.rules.push_back(std::move(rule));
    }
    out.rules.matcher = compile_matcher(out.rules.rules);
    return out;
}

bool rule_matches(const Rule& rule, std::string_view relative, std::string_view basename, bool is_dir) {
    if (rule.dir_only && !is_dir) return false;
    if (rule.basename_only) return rule.glob.may_match(basename) && wildmatch(rule.glob, basename);
    if (relative.size() < rule.prefix.size() || relative.compare(0, rule.prefix.size(), rule.prefix) != 0) {
        return false;
    }
    const std::string_view rest = relative.substr(rule.prefix.size());
    if (!rule.has_glob) return rest.empty();
    return wildmatch(rule.glob, rest);
}

Decision match_relative(const RuleSet& set, std::string_view relative, std::string_view basename, bool is_dir) {
    const RuleMatcher& m = set.matcher;
    // The last matching rule decides: the highest index among the matches
    // found by lookup and among the guarded rules.
    std::int64_t best = -1;
    const auto latest_match = [&](const std::vector<std::uint32_t>& candidates) {
        for (auto it = candidates.rbegin(); it != candidates.rend() && static_cast<std::int64_t>(*it) > best; ++it) {
            if (rule_matches(set.rules[*it], relative, basename, is_dir)) {
                best = *it;
                return;
            }
        }
    };
    if (!m.by_basename.empty()) {
        if (const auto found = m.by_basename.find(basename); found != m.by_basename.end()) latest_match(found->second);
    }
    if (!m.by_path.empty()) {
        if (const auto found = m.by_path.find(relative); found != m.by_path.end()) latest_match(found->second);
    }
    for (const std::size_t length : m.suffix_lengths) {
        if (length > basename.size()) break;
        const auto found = m.by_suffix.find(basename.substr(basename.size() - length));
        if (found != m.by_suffix.end()) latest_match(found->second);
    }
    for (auto it = m.others.rbegin(); it != m.others.rend() && static_cast<std::int64_t>(it->rule) > best; ++it) {
        const Rule& rule = set.rules[it->rule];
        const std::string_view subject = rule.basename_only ? basename : relative;
        if (!subject.ends_with(it->ending)) continue;
        if (!it->required.empty() && subject.find(it->required) == std::string_view::npos) continue;
        if (rule_matches(rule, relative, basename, is_dir)) {
            best = it->rule;
            break;
        }
    }
    if (best < 0) return Decision::None;
    return set.rules[static_cast<std::size_t>(best)].negated ? Decision::Whitelist : Decision::Ignore;
}

Decision match(const RuleSet& set, std::string_view path, bool is_dir) {
    if (!lies_below(path, set.dir)) return Decision::None;
    const std::string_view relative = set.dir.empty() ? path : path.substr(set.dir.size() + 1);
    return match_relative(set, relative, basename_of(path), is_dir);
}

Decision match_each_rule(const RuleSet& set, std::string_view path, bool is_dir) {
    if (!lies_below(path, set.dir)) return Decision::None;
    const std::string_view relative = set.dir.empty() ? path : path.substr(set.dir.size() + 1);
    const std::string_view basename = basename_of(path);
    for (auto it = set.rules.rbegin(); it != set.rules.rend(); ++it) {
        if (rule_matches(*it, relative, basename, is_dir)) return it->negated ? Decision::Whitelist : Decision::Ignore;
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
