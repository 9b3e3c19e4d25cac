/*
 * Picks the package manager of a Node package directory from two walks up from the directory to
 * the root. The nearest manifest whose packageManager names a known manager decides outright.
 * Failing that, the nearest directory holding any indicator file decides, and it names a manager
 * only when all its indicators agree.
 */
#include "ecosystems/node/package_manager.hpp"

#include <array>
#include <set>
#include <utility>

#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

// Indicator file name and the manager it points to; several files may point to one manager.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kIndicators{{
    {"package-lock.json", "npm"},
    {"npm-shrinkwrap.json", "npm"},
    {"pnpm-lock.yaml", "pnpm"},
    {"yarn.lock", "yarn"},
    {"bun.lock", "bun"},
    {"bun.lockb", "bun"},
    {"pnpm-workspace.yaml", "pnpm"},
}};

bool is_known_manager(std::string_view name) {
    return name == "npm" || name == "pnpm" || name == "yarn" || name == "bun";
}

// dir, its ancestors nearest first, and the root last.
std::vector<std::string_view> consulted_dirs(std::string_view dir) {
    std::vector<std::string_view> out;
    out.push_back(dir);
    // For the root ("") the list is just [""]; otherwise parent is applied until it yields the
    // empty root path, which is pushed last.
    while (!dir.empty()) {
        dir = repo_path::parent(dir);
        out.push_back(dir);
    }
    return out;
}

}  // namespace

bool has_node_lock_file(const fileset::FileSet& files, std::string_view dir) {
    for (const auto& [name, manager] : kIndicators) {
        // pnpm-workspace.yaml is skipped because it declares a workspace rather than locking
        // versions.
        if (name != "pnpm-workspace.yaml" && files.contains(repo_path::join(dir, name))) return true;
    }
    return false;
}

PackageManagerFinding detect_package_manager(const fileset::FileSet& files, std::string_view dir,
                                             const ManifestsByDir& manifests) {
    PackageManagerFinding finding;
    const std::vector<std::string_view> dirs = consulted_dirs(dir);
    for (const std::string_view d : dirs) {
        const auto it = manifests.find(d);
        if (it == manifests.end()) continue;
        const std::optional<std::string>& declared = it->second.package_manager;
        if (!declared) continue;
        const std::string_view field = text::trim_ascii(*declared);
        const auto at = field.find('@');
        const std::string name = text::ascii_lowered(field.substr(0, at));
        // An unknown name does not stop the walk: a farther manifest may still decide.
        if (!is_known_manager(name)) continue;
        if (at != std::string_view::npos) {
            // "yarn@4.1.0+sha512.…": the integrity suffix is not part of the version.
            std::string_view version = field.substr(at + 1);
            if (const auto suffix = version.find("+sha"); suffix != std::string_view::npos) {
                version = version.substr(0, suffix);
            }
            if (!version.empty()) finding.package_manager_version = std::string(version);
        }
        finding.package_manager = name;
        finding.candidates = {name};
        return finding;
    }
    for (const std::string_view d : dirs) {
        std::set<std::string> seen;
        for (const auto& [file, manager] : kIndicators) {
            if (files.contains(repo_path::join(d, file))) seen.emplace(manager);
        }
        if (seen.empty()) continue;
        // The set yields distinct managers in ascending order. package-lock.json plus yarn.lock in
        // one directory give candidates ["npm", "yarn"] and no decided manager, while
        // pnpm-lock.yaml plus pnpm-workspace.yaml give just "pnpm".
        finding.candidates.assign(seen.begin(), seen.end());
        if (seen.size() == 1) finding.package_manager = *seen.begin();
        return finding;
    }
    return finding;
}

}  // namespace zorvan::node
