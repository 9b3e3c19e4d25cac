#include "ecosystems/node/node_analysis.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "ecosystems/node/node_pins.hpp"
#include "ecosystems/node/workspace/pnpm_workspace.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

struct Package {
    std::string manifest_path;
    std::vector<std::string_view> owned_files;  // views into the file set's entries
};

// Declaring files and patterns of one directory, both ordered and unique.
struct Declaration {
    std::set<std::string> files;
    std::set<std::string> patterns;
};

}  // namespace

NodeAnalysis analyze_node(const fileset::FileSet& files) {
    NodeAnalysis out;

    // Manifests.
    ManifestsByDir manifests;
    std::map<std::string, Package, std::less<>> packages;
    for (const std::string& dir : files.dirs_containing("package.json")) {
        if (packages.count(dir)) continue;
        Package package{repo_path::join(dir, "package.json"), {}};
        PackageManifest manifest;
        if (const auto text = files.read_text(package.manifest_path)) {
            manifest = read_package_manifest(package.manifest_path, *text, out.problems);
        } else if (!files.is_requested(package.manifest_path)) {
            out.problems.push_back({package.manifest_path, std::string(kManifestUnavailable)});
        }
        manifests.emplace(dir, std::move(manifest));
        packages.emplace(dir, std::move(package));
    }

    // File ownership: the nearest enclosing package directory of each entry.
    // The entries under a package directory P are the contiguous run of
    // entries beginning with "P/", so one sweep over the entries, with the
    // package prefixes in the same byte order and a stack of the prefixes
    // enclosing the current entry (each a prefix of the next), finds every
    // owner without a lookup per directory level.
    if (!packages.empty()) {
        const auto root_package = packages.find(std::string_view());
        std::vector<std::pair<std::string, Package*>> prefixes;
        for (auto& [dir, package] : packages) {
            if (!dir.empty()) prefixes.emplace_back(dir + "/", &package);
        }
        std::sort(prefixes.begin(), prefixes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<const std::pair<std::string, Package*>*> enclosing;
        std::size_t next = 0;
        for (const auto& entry : files.entries) {
            const std::string_view path = entry.first;
            while (!enclosing.empty() && !path.starts_with(enclosing.back()->first)) enclosing.pop_back();
            // A prefix not above the path either encloses it or lies wholly
            // before it (then no later entry is under it either).
            for (; next < prefixes.size() && std::string_view(prefixes[next].first) <= path; ++next) {
                const auto& candidate = prefixes[next];
                if (!path.starts_with(candidate.first)) continue;
                while (!enclosing.empty() && !candidate.first.starts_with(enclosing.back()->first)) {
                    enclosing.pop_back();
                }
                enclosing.push_back(&candidate);
            }
            Package* owner = nullptr;
            if (!enclosing.empty()) {
                owner = enclosing.back()->second;
            } else if (root_package != packages.end()) {
                owner = &root_package->second;
            }
            if (owner != nullptr) owner->owned_files.push_back(path);
        }
    }

    // Workspace declarations: package.json "workspaces" and pnpm-workspace.yaml.
    std::map<std::string, Declaration, std::less<>> declarations;
    for (const auto& [dir, manifest] : manifests) {
        if (!manifest.workspaces_declared) continue;
        Declaration& d = declarations[dir];
        d.files.insert(packages.find(dir)->second.manifest_path);
        d.patterns.insert(manifest.workspace_patterns.begin(), manifest.workspace_patterns.end());
    }
    // A pnpm-workspace.yaml without a "packages" key holds settings only: it
    // declares nothing (it still decides the package manager by its presence).
    for (const std::string& dir : files.dirs_containing("pnpm-workspace.yaml")) {
        const std::string path = repo_path::join(dir, "pnpm-workspace.yaml");
        const auto text = files.read_text(path);
        std::optional<PnpmWorkspace> parsed;
        if (text) {
            parsed = parse_pnpm_workspace(*text);
            if (!parsed->declares_packages && parsed->errors.empty()) continue;
        }
        Declaration& d = declarations[dir];
        d.files.insert(path);
        if (parsed) {
            d.patterns.insert(parsed->patterns.begin(), parsed->patterns.end());
            for (std::string& message : parsed->errors) out.problems.push_back({path, std::move(message)});
        } else if (!files.is_requested(path)) {
            out.problems.push_back({path, std::string(kPnpmWorkspaceUnavailable)});
        }
    }

    // Workspace members, resolved against all package directories, and the
    // declaring directory of each member (the nearest when several declare it).
    std::map<std::string, std::string, std::less<>> declaring_dir_of;  // member ("." form) -> declaring dir
    if (!declarations.empty()) {
        std::vector<std::string> package_dirs;
        package_dirs.reserve(packages.size());
        for (const auto& [dir, package] : packages) package_dirs.push_back(repo_path::display(dir));
        for (const auto& [dir, declaration] : declarations) {
            const std::vector<std::string> patterns(declaration.patterns.begin(), declaration.patterns.end());
            MemberResolution resolved = resolve_workspace_members(patterns, package_dirs);
            // Members the budget left unmatched were not seen: the result is partial.
            if (resolved.cut) files.incomplete = true;
            for (std::string& message : resolved.errors) {
                out.problems.push_back({*declaration.files.begin(), std::move(message)});
            }
            NodeWorkspaceDeclaration w;
            w.dir = repo_path::display(dir);
            w.members = std::move(resolved.members);
            w.unmatched_patterns = std::move(resolved.unmatched_patterns);
            w.package_manager = detect_package_manager(files, dir, manifests);
            for (const std::string& member : w.members) {
                if (member == w.dir) continue;
                // The nearest declaring directory encloses the member.
                auto [it, inserted] = declaring_dir_of.emplace(member, dir);
                if (!inserted && it->second.size() < dir.size()) it->second = dir;
            }
            for (const std::string& pattern : declaration.patterns) {
                if (pattern.starts_with('!')) w.excluding_patterns.push_back(pattern.substr(1));
            }
            out.workspaces.push_back(std::move(w));
        }
    }

    // Projects. Pin files near the root are seen by every package below
    // them; one budget bounds what they may cost the whole analysis.
    pins::PinBudget pin_budget;
    // The packages from a member's parent up to its declaring directory,
    // nearest first: the tools they declare are the member's when it uses them.
    const auto enclosing_manifests = [&](const std::string& dir) {
        std::vector<EnclosingManifest> out_enclosing;
        const auto declaring = declaring_dir_of.find(repo_path::display(dir));
        if (declaring == declaring_dir_of.end() || dir.empty()) return out_enclosing;
        std::string_view up = dir;
        while (!up.empty()) {
            up = repo_path::parent(up);
            if (const auto package = packages.find(up); package != packages.end()) {
                out_enclosing.push_back({package->second.manifest_path, &manifests.find(up)->second});
            }
            if (up == declaring->second) break;
        }
        return out_enclosing;
    };
    for (const auto& [dir, package] : packages) {
        const PackageManifest& manifest = manifests.find(dir)->second;
        NodeProject p;
        p.dir = repo_path::display(dir);
        p.manifest_path = package.manifest_path;
        p.name = manifest.name;
        p.requires_node = manifest.requires_node;
        p.version_pins = node_version_pins(files, dir, &pin_budget);
        p.package_manager = detect_package_manager(files, dir, manifests);
        p.dependencies = manifest.dependencies;
        p.dev_dependencies = manifest.dev_dependencies;
        p.optional_dependencies = manifest.optional_dependencies;
        p.scripts = manifest.scripts;
        TechnologyDetection detected =
            detect_technologies(files, dir, manifest, package.owned_files, enclosing_manifests(dir));
        p.candidates = std::move(detected.candidates);
        p.vite_standalone = detected.vite_standalone;
        p.inertia_declared = detected.inertia_declared;
        out.projects.push_back(std::move(p));
    }

    const auto by_dir = [](const auto& a, const auto& b) { return a.dir < b.dir; };
    std::stable_sort(out.projects.begin(), out.projects.end(), by_dir);
    std::stable_sort(out.workspaces.begin(), out.workspaces.end(), by_dir);
    std::sort(out.problems.begin(), out.problems.end());
    out.problems.erase(std::unique(out.problems.begin(), out.problems.end()), out.problems.end());
    return out;
}

}  // namespace zorvan::node
