// Upload-root resolution: a scan root inside a member of a uv or Node
// workspace is analysed together with the whole workspace. A relative root
// is first made absolute against the current directory and normalised
// lexically ("." and ".." components folded, links not resolved), so one
// directory gets one answer however it is spelled; then only lexical
// parents are visited.
#include "upload_root.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "ecosystems/assembly/workspace_detection.hpp"
#include "ecosystems/node/workspace/workspace.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "fileset/fileset.hpp"
#include "platform/disk/disk.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan {
namespace {

constexpr int kMaxAscent = 16;

// The text of a manifest in dir, read through the disk layer.
std::optional<std::string> read_manifest(const std::string& dir, std::string_view name) {
    return disk::read_file_capped(disk::join(dir, name), fileset::kMaxFileBytes);
}

// The [tool.uv.workspace] table of dir/pyproject.toml, when the file can be
// read, is UTF-8 and parses; each file is read at most once per call.
std::optional<python::UvWorkspace> uv_declaration(const std::string& dir) {
    const std::optional<std::string> bytes = read_manifest(dir, "pyproject.toml");
    if (!bytes || !fileset::is_valid_utf8(*bytes)) return std::nullopt;
    auto parsed = python::parse_pyproject(*bytes);
    const auto* record = std::get_if<python::PyProject>(&parsed);
    if (!record || !record->tool || !record->tool->uv || !record->tool->uv->workspace) return std::nullopt;
    return record->tool->uv->workspace;
}

// The patterns of the Node workspace dir declares, if any.
std::optional<std::vector<std::string>> node_declaration(const std::string& dir) {
    return node::probe_workspace_declaration(read_manifest(dir, "package.json"),
                                             read_manifest(dir, "pnpm-workspace.yaml"));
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
    for (const std::string_view comp : repo_path::components(path)) out.components.emplace_back(comp);
    return out;
}

// The root as an absolute path with "." and ".." folded lexically (".." at
// "/" stays at "/"). A relative root whose current directory cannot be had
// keeps its lexical components, ".." included.
LexicalPath absolute_lexically(const std::string& root) {
    std::string path = root;
    if (path.empty() || path.front() != '/') {
        const std::optional<std::string> cwd = disk::current_directory();
        if (!cwd || cwd->empty() || cwd->front() != '/') return split_lexically(root);
        path = *cwd + "/" + root;
    }
    return split_lexically("/" + repo_path::normalise(path).path);
}

std::string_view strip_one_dot_slash(std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') pattern.remove_prefix(2);
    return pattern;
}

bool uv_member(const python::UvWorkspace& ws, const std::vector<std::string>& candidates) {
    if (!ws.members) return false;
    for (const std::string& candidate : candidates) {
        const bool included = std::any_of(ws.members->begin(), ws.members->end(), [&](const std::string& p) {
            return assembly::uv_pattern_matches(strip_one_dot_slash(p), candidate);
        });
        if (!included) continue;
        const bool excluded =
            ws.exclude && std::any_of(ws.exclude->begin(), ws.exclude->end(), [&](const std::string& p) {
                return assembly::uv_pattern_matches(strip_one_dot_slash(p), candidate);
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
    if (!disk::is_directory(root)) return out;
    if (python && uv_declaration(root)) return out;
    if (node && node_declaration(root)) return out;

    const LexicalPath path = absolute_lexically(root);
    const std::size_t depth = path.components.size();
    for (int level = 1; level <= kMaxAscent && static_cast<std::size_t>(level) <= depth; ++level) {
        const std::size_t keep = depth - static_cast<std::size_t>(level);
        // ".." components cannot be ascended lexically.
        if (path.components[keep] == "..") break;
        // The last lexical parent of a relative path is the empty path: the
        // directory the path is relative to.
        std::string ancestor = path.text(keep);
        const std::string fs_ancestor = ancestor.empty() ? "." : ancestor;
        std::optional<python::UvWorkspace> uv = python ? uv_declaration(fs_ancestor) : std::nullopt;
        std::optional<std::vector<std::string>> node_patterns = node ? node_declaration(fs_ancestor) : std::nullopt;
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
                if (disk::exists(disk::join(dir, manifest))) {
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
