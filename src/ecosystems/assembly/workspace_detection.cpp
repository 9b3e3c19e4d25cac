#include "ecosystems/assembly/workspace_detection.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "platform/glob/glob.hpp"
#include "platform/text/text.hpp"

namespace zorvan::assembly {
namespace {

// Pattern matches one workspace detection may try (members and excludes
// against directories). Real workspaces need a few thousand; a members list
// of many thousand patterns over a large tree stops here instead of running
// for minutes.
constexpr std::size_t kMaxWorkspaceMatchAttempts = std::size_t{1} << 22;

constexpr glob::MatchOptions kUvOptions{.case_sensitive = false,
                                        .require_literal_separator = true,
                                        .require_literal_leading_dot = false,
                                        .backslash_is_separator = true};

std::optional<python::PyProject> read_pyproject_at(const fileset::FileSet& files, const std::string& path) {
    const std::optional<std::string> text = files.read_text(path);
    if (!text) return std::nullopt;
    auto parsed = python::parse_pyproject(*text);
    if (auto* record = std::get_if<python::PyProject>(&parsed)) return std::move(*record);
    return std::nullopt;
}

const python::UvWorkspace* uv_workspace_of(const python::PyProject& record) {
    if (!record.tool || !record.tool->uv || !record.tool->uv->workspace) return nullptr;
    return &*record.tool->uv->workspace;
}

bool has_hidden_component(std::string_view dir) {
    std::size_t start = 0;
    while (true) {
        if (start < dir.size() && dir[start] == '.') return true;
        const auto slash = dir.find('/', start);
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// Every proper ancestor directory of some entry, ascending, without the root.
std::vector<std::string> ancestor_directories(const fileset::FileSet& files) {
    std::set<std::string, std::less<>> dirs;
    std::string_view previous;
    for (const auto& [path, size] : files.entries) {
        std::string_view dir = path;
        const auto last = dir.rfind('/');
        if (last == std::string_view::npos) continue;
        dir = dir.substr(0, last);
        // Siblings share their directory; skip the repeated work.
        if (dir == previous) continue;
        previous = dir;
        for (std::size_t pos = 0;;) {
            const auto slash = dir.find('/', pos);
            const std::string_view prefix = dir.substr(0, slash);
            if (!dirs.count(prefix)) dirs.emplace(prefix);
            if (slash == std::string_view::npos) break;
            pos = slash + 1;
        }
    }
    return {dirs.begin(), dirs.end()};
}

// The directories a compiled pattern can match at all, as indices into
// `dirs`, ascending: those at least as long as the pattern's shortest match
// that start with its literal prefix. `by_lower` holds every directory in
// ASCII lower case with its index, sorted, so the prefix is one range.
std::vector<std::size_t> possible_matches(const UvPattern& pattern, const std::vector<std::string>& dirs,
                                          const std::vector<std::pair<std::string, std::size_t>>& by_lower) {
    std::vector<std::size_t> out;
    if (!pattern.pattern) return out;
    auto it = std::lower_bound(
        by_lower.begin(), by_lower.end(), pattern.prefix,
        [](const std::pair<std::string, std::size_t>& e, const std::string& p) { return e.first < p; });
    for (; it != by_lower.end() && it->first.compare(0, pattern.prefix.size(), pattern.prefix) == 0; ++it) {
        if (dirs[it->second].size() >= pattern.min_length) out.push_back(it->second);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Workspace> detect_uv(const fileset::FileSet& files, std::vector<Diagnostic>& diagnostics,
                                   std::vector<std::string>& exclude_out) {
    const std::optional<python::PyProject> root = read_pyproject_at(files, "pyproject.toml");
    if (!root) return std::nullopt;
    const python::UvWorkspace* uv = uv_workspace_of(*root);
    if (!uv) return std::nullopt;
    std::vector<std::string> members{"."};
    const std::vector<std::string> patterns = uv->members.value_or(std::vector<std::string>{});
    const std::vector<std::string> excludes = uv->exclude.value_or(std::vector<std::string>{});
    exclude_out = excludes;
    if (!patterns.empty()) {
        const std::vector<std::string> dirs = ancestor_directories(files);
        const std::vector<std::string> with_pyproject = files.dirs_containing("pyproject.toml");
        const std::set<std::string_view> holds_pyproject(with_pyproject.begin(), with_pyproject.end());
        // Each pattern is compiled once and tried only on the directories its
        // literal prefix and length allow: a members list of thousands of
        // patterns, or one pattern of a megabyte, must not cost a full match
        // against every directory.
        std::vector<std::pair<std::string, std::size_t>> by_lower;
        by_lower.reserve(dirs.size());
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            std::string lower = text::ascii_lowered(dirs[i]);
            std::replace(lower.begin(), lower.end(), '\\', '/');
            by_lower.emplace_back(std::move(lower), i);
        }
        std::sort(by_lower.begin(), by_lower.end());
        std::vector<UvPattern> compiled_excludes;
        compiled_excludes.reserve(excludes.size());
        for (const std::string& e : excludes) compiled_excludes.push_back(compile_uv_pattern(strip_dot_slash(e)));
        std::size_t attempts = 0;
        bool exhausted = false;
        const auto try_match = [&](const UvPattern& p, const std::string& dir) {
            if (++attempts > kMaxWorkspaceMatchAttempts) {
                exhausted = true;
                return false;
            }
            return uv_pattern_matches(p, dir);
        };
        std::set<std::string> found;
        for (const std::string& written : patterns) {
            const UvPattern pattern = compile_uv_pattern(strip_dot_slash(written));
            bool matched = false;
            for (const std::size_t index : possible_matches(pattern, dirs, by_lower)) {
                const std::string& dir = dirs[index];
                if (has_hidden_component(dir) || !try_match(pattern, dir)) continue;
                const bool excluded = std::any_of(compiled_excludes.begin(), compiled_excludes.end(),
                                                  [&](const UvPattern& e) { return try_match(e, dir); });
                if (excluded) continue;
                matched = true;
                if (holds_pyproject.count(dir)) {
                    found.insert(dir);
                } else {
                    diagnostics.push_back(diagnostics::zr400(dir));
                }
            }
            if (exhausted) {
                // What is left was not examined: say nothing about it, and
                // let the result show that it is partial.
                files.incomplete = true;
                break;
            }
            if (!matched) diagnostics.push_back(diagnostics::zr402(written));
        }
        members.insert(members.end(), found.begin(), found.end());
    }
    for (const std::string& member : members) {
        if (member == ".") continue;
        const std::optional<python::PyProject> record = read_pyproject_at(files, member + "/pyproject.toml");
        if (record && uv_workspace_of(*record)) diagnostics.push_back(diagnostics::zr401(member));
    }
    std::sort(members.begin(), members.end());
    return Workspace{"uv", ".", false, std::move(members)};
}

}  // namespace

std::string_view strip_dot_slash(std::string_view pattern) {
    while (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') pattern.remove_prefix(2);
    return pattern;
}

UvPattern compile_uv_pattern(std::string_view text) {
    UvPattern out;
    glob::CompileResult compiled = glob::compile(text);
    if (!compiled.pattern) return out;
    std::vector<glob::Token>& tokens = compiled.pattern->tokens;
    // "**/**/" matches exactly what "**/" matches; collapsing such runs keeps
    // the cost of a match proportional to the characters the pattern needs.
    const auto repeated_recursion = [](const glob::Token& a, const glob::Token& b) {
        return a.kind == glob::Token::Kind::AnyRecursiveSequence && b.kind == a.kind;
    };
    tokens.erase(std::unique(tokens.begin(), tokens.end(), repeated_recursion), tokens.end());
    for (const glob::Token& t : tokens) {
        if (t.kind == glob::Token::Kind::Char || t.kind == glob::Token::Kind::AnyChar ||
            t.kind == glob::Token::Kind::Class) {
            ++out.min_length;
        }
    }
    out.prefix = text::ascii_lowered(glob::literal_prefix(*compiled.pattern));
    std::replace(out.prefix.begin(), out.prefix.end(), '\\', '/');
    out.pattern = std::move(compiled.pattern);
    return out;
}

bool uv_pattern_matches(const UvPattern& pattern, std::string_view path) {
    // A path has at least as many bytes as code points.
    return pattern.pattern && path.size() >= pattern.min_length && glob::matches(*pattern.pattern, path, kUvOptions);
}

bool uv_pattern_matches(std::string_view pattern, std::string_view path) {
    return uv_pattern_matches(compile_uv_pattern(pattern), path);
}

WorkspaceDetection detect_workspace(const fileset::FileSet& files,
                                    const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces, bool python,
                                    bool node) {
    WorkspaceDetection out;
    std::optional<Workspace> uv;
    if (python) uv = detect_uv(files, out.diagnostics, out.uv_exclude);
    const node::NodeWorkspaceDeclaration* declaration = nullptr;
    if (node) {
        for (const auto& d : node_workspaces) {
            if (d.dir == ".") {
                declaration = &d;
                break;
            }
        }
    }
    if (!declaration) {
        out.workspace = std::move(uv);
        return out;
    }
    for (const std::string& pattern : declaration->unmatched_patterns)
        out.diagnostics.push_back(diagnostics::zr402(pattern));
    Workspace ws;
    if (uv) {
        ws.kind = "mixed";
        ws.members = std::move(uv->members);
    } else {
        ws.kind = declaration->package_manager.package_manager.value_or("node");
        ws.members.emplace_back(".");
    }
    ws.members.insert(ws.members.end(), declaration->members.begin(), declaration->members.end());
    std::sort(ws.members.begin(), ws.members.end());
    ws.members.erase(std::unique(ws.members.begin(), ws.members.end()), ws.members.end());
    out.workspace = std::move(ws);
    return out;
}

}  // namespace zorvan::assembly
