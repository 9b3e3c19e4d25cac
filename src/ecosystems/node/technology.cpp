#include "ecosystems/node/technology.hpp"

#include <array>
#include <map>

#include "ecosystems/node/text_util.hpp"

namespace zorvan::node {
namespace {

struct DependencyRule {
    std::string_view name;
    std::string_view kind;
    std::vector<std::string_view> packages;
};

const std::vector<DependencyRule>& dependency_rules() {
    static const std::vector<DependencyRule> rules{
        {"nextjs", "framework", {"next"}},
        {"astro", "framework", {"astro"}},
        {"nuxt", "framework", {"nuxt"}},
        {"sveltekit", "framework", {"@sveltejs/kit"}},
        {"solidstart", "framework", {"@solidjs/start"}},
        {"remix", "framework", {"@remix-run/dev"}},
        {"tanstack-start", "framework", {"@tanstack/react-start", "@tanstack/solid-start", "@tanstack/start"}},
        {"react", "ui", {"react"}},
        {"vue", "ui", {"vue"}},
        {"svelte", "ui", {"svelte"}},
        {"solid-js", "ui", {"solid-js"}},
    };
    return rules;
}

constexpr std::array<std::string_view, 4> kTypeScriptExtensions{".ts", ".tsx", ".mts", ".cts"};
constexpr std::array<std::string_view, 4> kJavaScriptExtensions{".js", ".jsx", ".mjs", ".cjs"};
constexpr std::array<std::string_view, 6> kViteConfigExtensions{"js", "mjs", "cjs", "ts", "mts", "cts"};
constexpr std::array<std::string_view, 4> kInertiaPackages{"@inertiajs/react", "@inertiajs/vue3", "@inertiajs/svelte",
                                                           "@inertiajs/vite"};

bool ends_with_any_ignoring_case(std::string_view path, const std::array<std::string_view, 4>& suffixes) {
    for (const std::string_view suffix : suffixes) {
        if (path.size() >= suffix.size() && equals_ignore_ascii_case(path.substr(path.size() - suffix.size()), suffix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TechnologyDetection detect_technologies(const FileSet& files, std::string_view dir, const PackageManifest& manifest,
                                        const std::vector<std::string_view>& owned_files) {
    std::map<std::string, TechnologyCandidate, std::less<>> candidates;
    const auto add = [&](std::string_view name, std::string_view kind, std::string evidence) {
        auto it = candidates.find(name);
        if (it == candidates.end()) {
            it = candidates.emplace(std::string(name), TechnologyCandidate{std::string(name), std::string(kind), {}}).first;
        }
        // Evidence mostly arrives in ascending order: the end is the hint.
        it->second.evidence.insert(it->second.evidence.end(), std::move(evidence));
    };

    for (const DependencyRule& rule : dependency_rules()) {
        for (const std::string_view package : rule.packages) {
            if (auto found = lookup_dependency(manifest, package)) add(rule.name, rule.kind, std::move(*found));
        }
    }

    std::set<std::string> typescript, javascript;
    if (const std::string tsconfig = repo_join(dir, "tsconfig.json"); files.contains(tsconfig)) typescript.insert(tsconfig);
    if (lookup_dependency(manifest, "typescript")) typescript.insert("dependency:typescript");
    if (const std::string jsconfig = repo_join(dir, "jsconfig.json"); files.contains(jsconfig)) javascript.insert(jsconfig);
    for (const std::string_view path : owned_files) {
        if (ends_with_any_ignoring_case(path, kTypeScriptExtensions)) {
            typescript.emplace(path);
        } else if (ends_with_any_ignoring_case(path, kJavaScriptExtensions)) {
            javascript.emplace(path);
        }
    }
    // One evidence string per owned source file: moved, not copied.
    for (auto* set : {&typescript, &javascript}) {
        const std::string_view language = set == &typescript ? "typescript" : "javascript";
        while (!set->empty()) add(language, "language", std::move(set->extract(set->begin()).value()));
    }

    TechnologyDetection out;
    const auto vite = lookup_dependency(manifest, "vite");
    if (vite) add("vite", "build-tool", *vite);
    for (const std::string_view ext : kViteConfigExtensions) {
        const std::string config = repo_join(dir, std::string("vite.config.").append(ext));
        if (files.contains(config)) add("vite", "build-tool", "config:" + config);
    }
    if (vite) {
        const std::string index_html = repo_join(dir, "index.html");
        if (files.contains(index_html)) {
            add("vite", "build-tool", "marker:" + index_html);
            add("vite", "build-tool", "qualification:standalone");
            out.vite_standalone = true;
        }
    }

    for (const std::string_view package : kInertiaPackages) {
        if (auto found = lookup_dependency(manifest, package)) {
            add("inertia", "integration", std::move(*found));
            out.inertia_declared = true;
        }
    }

    out.candidates.reserve(candidates.size());
    for (auto& [name, candidate] : candidates) out.candidates.push_back(std::move(candidate));
    return out;
}

}  // namespace zorvan::node
