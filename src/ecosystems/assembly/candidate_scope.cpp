/*
 * Decides which candidate directories stay out of application assembly. is_test_data_candidate
 * judges a directory by its path below the scan root. excluded_candidates compiles each Node
 * declaration's "!" patterns and the root uv exclude patterns once, then tries them on every
 * candidate: uv patterns on the whole path, Node patterns on the path below the declaring
 * directory. All matching draws on one shared budget, and any candidate an exclusion matches is
 * kept out only when it has no lock file of its own.
 */
#include "ecosystems/assembly/candidate_scope.hpp"

#include <algorithm>
#include <array>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/assembly/workspace_detection.hpp"
#include "ecosystems/node/package_manager.hpp"
#include "fileset/test_data.hpp"
#include "platform/glob/glob.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::assembly {
namespace {

constexpr std::array<std::string_view, 4> kPythonLockFiles{"uv.lock", "poetry.lock", "Pipfile.lock", "pdm.lock"};

// Node lock files are checked by node::has_node_lock_file; the Python ones are looked up as dir
// joined with each name.
bool has_own_lock_file(const fileset::FileSet& files, std::string_view dir) {
    if (node::has_node_lock_file(files, dir)) return true;
    return std::any_of(kPythonLockFiles.begin(), kPythonLockFiles.end(),
                       [&](std::string_view name) { return files.contains(repo_path::join(dir, name)); });
}

// dir below ancestor ("" for the root), or nothing when it is not a proper
// descendant.
std::optional<std::string_view> below(std::string_view dir, std::string_view ancestor) {
    const std::optional<std::string_view> relative = repo_path::relative_to(dir, ancestor);
    // An empty relative path means dir is the ancestor itself, which is not a proper descendant.
    if (!relative || relative->empty()) return std::nullopt;
    return relative;
}

// The "!" patterns of one declaration, normalised, brace-expanded and compiled.
struct Exclusions {
    std::string dir;                                              // "" for the root
    // The length is that of the brace-expanded text, so excluded_candidates can charge a match
    // without measuring the pattern again.
    std::vector<std::pair<glob::Pattern, std::size_t>> patterns;  // with the text's length
};

// Node declarations keep their excluding patterns as written; the ones that
// do not normalise or compile were reported by member resolution and match
// nothing here.
Exclusions compile_exclusions(const node::NodeWorkspaceDeclaration& declaration) {
    Exclusions out;
    out.dir = std::string(repo_path::internal(declaration.dir));
    for (const std::string& written : declaration.excluding_patterns) {
        const node::NormalizedPattern normalized = node::normalize_workspace_pattern(written);
        if (!normalized.pattern) continue;
        // One written pattern may expand to several texts; each is compiled and charged on its
        // own, and a failed expansion drops the whole written pattern.
        const auto expansions = node::expand_braces(*normalized.pattern);
        if (!expansions) continue;
        for (const std::string& expansion : *expansions) {
            glob::CompileResult compiled = glob::compile(expansion);
            if (compiled.pattern) out.patterns.emplace_back(std::move(*compiled.pattern), expansion.size());
        }
    }
    return out;
}

}  // namespace

bool is_test_data_candidate(std::string_view dir, std::string_view scan_origin,
                            const std::optional<std::string>& application_dir) {
    dir = repo_path::internal(dir);
    // The application directory is compared after the same normalisation, so "." and "" both name
    // the root.
    if (application_dir && repo_path::internal(*application_dir) == dir) return false;
    const std::string_view origin = repo_path::internal(scan_origin);
    if (dir == origin) return false;
    const std::optional<std::string_view> inside = below(dir, origin);
    // The path below the scan root is tested when there is one, otherwise the whole path; for
    // example origin "pkgs" and dir "pkgs/a/fixtures" test only the part below "pkgs".
    return fileset::is_test_data_dir(inside ? *inside : dir);
}

std::vector<std::string> excluded_candidates(const fileset::FileSet& files, const std::vector<std::string>& candidates,
                                             const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces,
                                             const std::vector<std::string>& uv_exclude) {
    std::vector<Exclusions> node_exclusions;
    for (const node::NodeWorkspaceDeclaration& declaration : node_workspaces) {
        if (declaration.excluding_patterns.empty()) continue;
        Exclusions compiled = compile_exclusions(declaration);
        // Declarations whose patterns all fail to compile are dropped here, so the candidate loop
        // never visits them.
        if (!compiled.patterns.empty()) node_exclusions.push_back(std::move(compiled));
    }
    std::vector<UvPattern> uv_patterns;
    uv_patterns.reserve(uv_exclude.size());
    for (const std::string& written : uv_exclude) uv_patterns.push_back(compile_uv_pattern(strip_dot_slash(written)));
    // With nothing to match, no candidate is excluded and the budget is untouched.
    if (node_exclusions.empty() && uv_patterns.empty()) return {};

    std::size_t budget = kExclusionMatchBudget;
    auto charge = [&](std::size_t pattern_length, std::size_t path_length) {
        // Zero lengths count as 1, so an empty pattern or the root path still costs something; a
        // 10-byte pattern against a 20-byte path costs 200.
        const std::size_t cost = std::max<std::size_t>(1, pattern_length) * std::max<std::size_t>(1, path_length);
        // A match the remaining budget cannot pay for is not attempted, and the budget drops to
        // zero so the loop below stops.
        if (cost > budget) {
            budget = 0;
            return false;
        }
        budget -= cost;
        return true;
    };
    std::vector<std::string> out;
    for (const std::string& candidate : candidates) {
        const std::string_view dir = repo_path::internal(candidate);
        // The root's internal path is empty, and the root is never excluded.
        if (dir.empty()) continue;
        bool excluded = false;
        for (const UvPattern& pattern : uv_patterns) {
            // For a uv pattern, its literal prefix plus its minimum match length serves as the
            // pattern length when charging.
            if (excluded || !charge(pattern.prefix.size() + pattern.min_length, dir.size())) break;
            excluded = uv_pattern_matches(pattern, dir);
        }
        for (const Exclusions& exclusions : node_exclusions) {
            const std::optional<std::string_view> relative = below(dir, exclusions.dir);
            // Only declarations in a proper ancestor apply, and their patterns see the path
            // relative to that ancestor.
            if (excluded || !relative) continue;
            for (const auto& [pattern, length] : exclusions.patterns) {
                if (excluded || !charge(length, relative->size())) break;
                excluded = glob::matches(pattern, *relative, node::kWorkspaceMatchOptions);
            }
        }
        // Once the budget is spent, this candidate and all later ones are left out of the result,
        // even if a pattern already matched.
        if (budget == 0) {
            files.incomplete = true;
            break;
        }
        if (excluded && !has_own_lock_file(files, dir)) out.emplace_back(candidate);
    }
    // The input candidates may repeat, so the result is sorted and de-duplicated to keep it
    // ascending and unique.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool reported_without_application(const Diagnostic& diagnostic) {
    using diagnostics::Code;
    constexpr std::array<Code, 8> kReported{Code::ZR201, Code::ZR203, Code::ZR400, Code::ZR401,
                                            Code::ZR402, Code::ZR800, Code::ZR801, Code::ZR802};
    // True when the diagnostic carries any of the eight listed codes.
    return std::any_of(kReported.begin(), kReported.end(),
                       [&](Code code) { return diagnostics::has_code(diagnostic, code); });
}

}  // namespace zorvan::assembly
