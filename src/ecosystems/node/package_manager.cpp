#include "ecosystems/node/package_manager.hpp"

#include <array>
#include <set>
#include <utility>

#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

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
    while (!dir.empty()) {
        dir = repo_path::parent(dir);
        out.push_back(dir);
    }
    return out;
}

}  // namespace

PackageManagerFinding detect_package_manager(const fileset::FileSet& files, std::string_view dir,
                                             const ManifestsByDir& manifests) {
    PackageManagerFinding finding;
    const std::vector<std::string_view> dirs = consulted_dirs(dir);
    for (const std::string_view d : dirs) {
        const auto it = manifests.find(d);
        if (it == manifests.end() || !it->second.package_manager) continue;
        const std::string_view field = text::trim_ascii(*it->second.package_manager);
        const auto at = field.find('@');
        const std::string name = text::ascii_lowered(field.substr(0, at));
        if (!is_known_manager(name)) continue;
        if (at != std::string_view::npos && at + 1 < field.size()) {
            finding.package_manager_version = std::string(field.substr(at + 1));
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
        finding.candidates.assign(seen.begin(), seen.end());
        if (seen.size() == 1) finding.package_manager = *seen.begin();
        return finding;
    }
    return finding;
}

}  // namespace zorvan::node
