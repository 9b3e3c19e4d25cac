// Upload-root resolution: a scan root inside a member of a uv or Node
// workspace is analysed together with the whole workspace. Only lexical
// parents of the caller's path are visited; nothing is made absolute or
// resolved through links.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "driver.hpp"
#include "ecosystems/node/workspace/workspace.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/workspace_detection.hpp"

namespace zorvan {
namespace {

constexpr int kMaxAscent = 16;

bool is_directory(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join_fs(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// The [tool.uv.workspace] table of dir/pyproject.toml, when the file can be
// read, is UTF-8 and parses; each file is read at most once per call.
std::optional<UvWorkspace> uv_declaration(const std::string& dir) {
    const std::optional<std::string> bytes = read_file_capped(join_fs(dir, "pyproject.toml"));
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    auto parsed = parse_pyproject(*bytes);
    const auto* record = std::get_if<PyProject>(&parsed);
    if (!record || !record->tool || !record->tool->uv || !record->tool->uv->workspace) return std::nullopt;
    return record->tool->uv->workspace;
}

bool file_exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Lexical components of a path as the caller wrote it: "." and empty
// components are dropped, a leading "/" is kept as its own component.
struct LexicalPath {
    bool absolute = false;
    std::vector<std::string> components;
    std::string text(std::size_t count) const {
        std::string out = absolute ? "/" : "";
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out.push_back('/');
            out += components[i];
        }
        return out;
    }
};

LexicalPath split_lexically(const std::string& path) {
    LexicalPath out;
    out.absolute = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string comp = path.substr(start, slash - start);
        if (!comp.empty() && comp != ".") out.components.push_back(comp);
        start = slash + 1;
    }
    return out;
}

std::string_view strip_one_dot_slash(std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') pattern.remove_prefix(2);
    return pattern;
}

bool uv_member(const UvWorkspace& ws, const std::vector<std::string>& candidates) {
    if (!ws.members) return false;
    for (const std::string& candidate : candidates) {
        const bool included = std::any_of(ws.members->begin(), ws.members->end(), [&](const std::string& p) {
            return uv_pattern_matches(strip_one_dot_slash(p), candidate);
        });
        if (!included) continue;
        const bool excluded = ws.exclude && std::any_of(ws.exclude->begin(), ws.exclude->end(), [&](const std::string& p) {
            return uv_pattern_matches(strip_one_dot_slash(p), candidate);
        });
        if (!excluded) return true;
    }
    return false;
}

bool node_member(const std::vector<std::string>& patterns, const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        bool included = false, excluded = false;
        for (const std::string& p : patterns) {
            if (!p.empty() && p.front() == '!') {
                excluded = excluded || node::workspace_pattern_matches(std::string_view(p).substr(1), candidate);
            } else {
                included = included || node::workspace_pattern_matches(p, candidate);
            }
        }
        if (included && !excluded) return true;
    }
    return false;
}

}  // namespace

UploadRoot resolve_upload_root(const std::string& root, bool python, bool node) {
    UploadRoot out;
    out.walk_root = root;
    if (!is_directory(root)) return out;
    if (python && uv_declaration(root)) return out;
    if (node && node::probe_workspace_declaration(root)) return out;

    const LexicalPath path = split_lexically(root);
    const std::size_t depth = path.components.size();
    for (int level = 1; level <= kMaxAscent && static_cast<std::size_t>(level) <= depth; ++level) {
        const std::size_t keep = depth - static_cast<std::size_t>(level);
        // ".." components cannot be ascended lexically.
        if (path.components[keep] == "..") break;
        // The last lexical parent of a relative path is the empty path: the
        // directory the path is relative to.
        std::string ancestor = path.text(keep);
        const std::string fs_ancestor = ancestor.empty() ? "." : ancestor;
        std::optional<UvWorkspace> uv = python ? uv_declaration(fs_ancestor) : std::nullopt;
        std::optional<std::vector<std::string>> node_patterns =
            node ? node::probe_workspace_declaration(fs_ancestor) : std::nullopt;
        if (!uv && !node_patterns) continue;

        std::string rel;
        for (std::size_t i = keep; i < depth; ++i) {
            if (!rel.empty()) rel.push_back('/');
            rel += path.components[i];
        }
        std::replace(rel.begin(), rel.end(), '\\', '/');
        // rel and its ancestors below the workspace root, nearest first; the
        // ancestors count only when they hold the workspace's manifest.
        auto candidates_for = [&](std::string_view manifest) {
            std::vector<std::string> candidates{rel};
            for (std::size_t n = depth - 1; n > keep; --n) {
                const std::string dir = path.text(n);
                if (file_exists(join_fs(dir, manifest))) {
                    std::string r;
                    for (std::size_t i = keep; i < n; ++i) {
                        if (!r.empty()) r.push_back('/');
                        r += path.components[i];
                    }
                    std::replace(r.begin(), r.end(), '\\', '/');
                    candidates.push_back(std::move(r));
                }
            }
            return candidates;
        };
        bool member = uv && uv_member(*uv, candidates_for("pyproject.toml"));
        if (!member && node_patterns) member = node_member(*node_patterns, candidates_for("package.json"));
        if (!member) return out;
        out.walk_root = fs_ancestor;
        out.upload_root.clear();
        for (int i = 0; i < level; ++i) out.upload_root += i ? "/.." : "..";
        out.scan_origin = rel;
        return out;
    }
    return out;
}

}  // namespace zorvan
