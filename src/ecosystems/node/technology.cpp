/*
 * Detects the technologies of one Node package and gathers the evidence for each. A
 * catalogue::ProjectView is built over the package's own manifest, enclosing workspace manifests,
 * its directory's files and its scripts. catalogue::match_project turns that view into matches
 * whose declarations and signs become evidence. Languages are added separately from tsconfig.json,
 * jsconfig.json, a typescript dependency and the extensions of the owned files. Candidates are
 * gathered in a map keyed by name, so each technology appears once with its evidence merged.
 */
#include "ecosystems/node/technology.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "ecosystems/catalogue/catalogue.hpp"
#include "ecosystems/commands/command_line.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

constexpr std::array<std::string_view, 4> kTypeScriptExtensions{".ts", ".tsx", ".mts", ".cts"};
constexpr std::array<std::string_view, 4> kJavaScriptExtensions{".js", ".jsx", ".mjs", ".cjs"};

enum class SourceLanguage { None, TypeScript, JavaScript };

// The language a source file's extension (from its last ".", ASCII case
// ignored) names: each extension listed holds one "." only, at its start,
// so this is whether the path ends with one of them.
SourceLanguage source_language_of(std::string_view path) {
    // For example "App.TSX" gives the four-byte ".tsx" and TypeScript, while "x.json" (five bytes
    // from the dot) is None without being compared.
    const std::size_t dot = path.rfind('.');
    // Every extension listed is at most four bytes long: a longer one is
    // none of them, and a shorter one is compared in lower case.
    if (dot == std::string_view::npos || path.size() - dot > 4) return SourceLanguage::None;
    // size is at most 4 here, so the lowered copy fits the array.
    std::array<char, 4> lowered{};
    const std::size_t size = path.size() - dot;
    for (std::size_t k = 0; k < size; ++k) lowered[k] = text::ascii_lower(path[dot + k]);
    const std::string_view extension(lowered.data(), size);
    const auto one_of = [&](const std::array<std::string_view, 4>& extensions) {
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    };
    if (one_of(kTypeScriptExtensions)) return SourceLanguage::TypeScript;
    if (one_of(kJavaScriptExtensions)) return SourceLanguage::JavaScript;
    return SourceLanguage::None;
}

// The first entry named package (ASCII case-insensitive) in the sections
// accepted, searched in manifest section order.
std::optional<catalogue::Declaration> find_declaration(const PackageManifest& manifest, std::string_view package,
                                                       std::string_view sections) {
    const std::optional<DependencyEntry> entry = find_dependency(manifest, package, sections);
    if (!entry) return std::nullopt;
    catalogue::Declaration d;
    d.package = package;
    d.section = entry->section;
    // Only a devDependencies entry is marked as for development; the evidence is the entry's
    // "section:key@value" text.
    d.for_development = entry->section == "devDependencies";
    d.text = entry->evidence();
    return d;
}

// Config signs become "config:", route signs "marker:", and every other kind "script:".
std::string sign_evidence(const catalogue::Sign& sign) {
    if (sign.kind == "config") return "config:" + sign.text;
    if (sign.kind == "route") return "marker:" + sign.text;
    return "script:" + sign.text;
}

catalogue::ProjectView package_view(const fileset::FileSet& files, std::string_view dir,
                                    const PackageManifest& manifest, const std::vector<std::string_view>& owned_files,
                                    const std::vector<EnclosingManifest>& enclosing) {
    catalogue::ProjectView view;
    // The package's own manifest wins. Only when it lacks the package is the first enclosing
    // manifest, in the given order, that declares it used; that declaration is marked inherited
    // and its text is prefixed "workspace:<path> declares ".
    view.declared = [&manifest, &enclosing](std::string_view package, std::string_view sections) {
        std::vector<catalogue::Declaration> out;
        if (auto own = find_declaration(manifest, package, sections)) {
            out.push_back(std::move(*own));
            return out;
        }
        for (const EnclosingManifest& outer : enclosing) {
            if (auto found = find_declaration(*outer.manifest, package, sections)) {
                found->inherited = true;
                found->text = "workspace:" + outer.manifest_path + " declares " + found->text;
                out.push_back(std::move(*found));
                break;
            }
        }
        return out;
    };
    // Only dir itself is checked, so the list holds zero or one path; ancestors are not searched.
    view.config_files = [&files, dir](std::string_view name) {
        std::vector<std::string> out;
        if (std::string path = repo_path::join(dir, name); files.contains(path)) out.push_back(std::move(path));
        return out;
    };
    // Each script is parsed once: script name -> the programs it runs.
    auto programs = std::make_shared<std::vector<std::pair<std::string, std::set<std::string, std::less<>>>>>();
    for (const auto& [name, line] : manifest.scripts) {
        auto& [script, run] = programs->emplace_back(name, std::set<std::string, std::less<>>{});
        for (commands::SimpleCommand& simple : commands::parse_command_line(line))
            run.insert(std::move(simple.program));
    }
    // Returns the names, in ascending script-name order, of scripts whose parsed commands run
    // exactly that program.
    view.scripts_running = [programs](std::string_view command) {
        std::vector<std::string> out;
        for (const auto& [name, run] : *programs) {
            if (run.count(command) != 0) out.push_back(name);
        }
        return out;
    };
    // owned_files must be sorted. With dir "web" and route "pages" the prefix is "web/pages/", and
    // the first file not before it shows whether any owned file lies under that directory.
    view.route_dir = [&owned_files, dir](std::string_view route) -> std::optional<std::string> {
        std::string path = repo_path::join(dir, route);
        const std::string prefix = path + "/";
        const auto it = std::lower_bound(owned_files.begin(), owned_files.end(), std::string_view(prefix));
        if (it != owned_files.end() && it->starts_with(prefix)) return path;
        return std::nullopt;
    };
    return view;
}

}  // namespace

std::string source_files_evidence(std::size_t more) {
    return "source-files:" + std::to_string(more) + (more == 1 ? " more file" : " more files");
}

TechnologyDetection detect_technologies(const fileset::FileSet& files, std::string_view dir,
                                        const PackageManifest& manifest,
                                        const std::vector<std::string_view>& owned_files,
                                        const std::vector<EnclosingManifest>& enclosing) {
    std::map<std::string, TechnologyCandidate, std::less<>> candidates;
    // Creates a candidate on its first evidence, keeping the kind given then; later calls only add
    // evidence.
    const auto add = [&](std::string_view name, std::string_view kind, std::string evidence) {
        auto it = candidates.find(name);
        if (it == candidates.end()) {
            it = candidates.emplace(std::string(name), TechnologyCandidate{std::string(name), std::string(kind), {}})
                     .first;
        }
        // Evidence mostly arrives in ascending order: the end is the hint.
        it->second.evidence.insert(it->second.evidence.end(), std::move(evidence));
    };

    TechnologyDetection out;
    // The view's callbacks refer to files, manifest, owned_files, enclosing and dir, so it is used
    // only within this call.
    const catalogue::ProjectView view = package_view(files, dir, manifest, owned_files, enclosing);
    for (catalogue::Match& match : catalogue::match_project("node", view)) {
        const catalogue::Row& row = *match.row;
        // Each match names a catalogue row; its declarations and qualifiers always contribute
        // their texts as evidence.
        for (catalogue::Declaration& d : match.declarations) add(row.name, row.kind, std::move(d.text));
        for (catalogue::Declaration& d : match.qualifiers) add(row.name, row.kind, std::move(d.text));
        const bool inherited = std::any_of(match.declarations.begin(), match.declarations.end(),
                                           [](const catalogue::Declaration& d) { return d.inherited; });
        for (const catalogue::Sign& sign : match.signs) {
            // A configuration file that detects on its own is always evidence;
            // other signs show what makes a development-only or inherited
            // declaration count.
            const bool shown = (row.config_alone == "detects" && sign.kind == "config") ||
                               (match.role == "primary" && (match.development_only || inherited)) ||
                               (inherited && sign.kind != "route");
            // A sign is shown in three cases: its row detects from a config file alone and the
            // sign is a config file; a primary match rests on a development-only or inherited
            // declaration; or an inherited declaration has a non-route sign.
            if (shown) add(row.name, row.kind, sign_evidence(sign));
        }
        candidates.find(row.name)->second.role = match.role;
        // A declared vite with an index.html in the package directory is marked standalone, with
        // the file and the qualification as evidence.
        if (row.name == "vite" && match.declared) {
            const std::string index_html = repo_path::join(dir, "index.html");
            if (files.contains(index_html)) {
                add("vite", "build-tool", "marker:" + index_html);
                add("vite", "build-tool", "qualification:standalone");
                out.vite_standalone = true;
            }
        }
        // Set whenever the catalogue returns a match for the inertia row, whether or not it was
        // declared.
        if (row.name == "inertia") out.inertia_declared = true;
    }

    // Languages: the config file, the typescript dependency, and the first
    // source files in path order (owned_files is in path order); the rest
    // are only counted.
    struct LanguageEvidence {
        std::set<std::string> listed;
        std::size_t sources = 0;  // source files seen, listed or not
        // Every source is counted, but only the first kListedSourceFiles in owned_files order are
        // listed.
        void source(std::string_view path) {
            if (sources++ < kListedSourceFiles) listed.emplace(path);
        }
        // The number of sources not listed, zero when all fit.
        std::size_t more() const { return sources > kListedSourceFiles ? sources - kListedSourceFiles : 0; }
    } typescript, javascript;
    if (const std::string tsconfig = repo_path::join(dir, "tsconfig.json"); files.contains(tsconfig)) {
        typescript.listed.insert(tsconfig);
    }
    if (lookup_dependency(manifest, "typescript")) typescript.listed.insert("dependency:typescript");
    if (const std::string jsconfig = repo_path::join(dir, "jsconfig.json"); files.contains(jsconfig)) {
        javascript.listed.insert(jsconfig);
    }
    // Each owned file counts for at most one language, chosen by its extension alone.
    for (const std::string_view path : owned_files) {
        // tsconfig.json and jsconfig.json never end in a source extension.
        switch (source_language_of(path)) {
            case SourceLanguage::TypeScript:
                typescript.source(path);
                break;
            case SourceLanguage::JavaScript:
                javascript.source(path);
                break;
            case SourceLanguage::None:
                break;
        }
    }
    // Listed evidence is moved out of the set in ascending order. One summary such as
    // "source-files:3 more files" follows when the sources went past the limit.
    for (auto* language : {&typescript, &javascript}) {
        const std::string_view name = language == &typescript ? "typescript" : "javascript";
        auto& listed = language->listed;
        while (!listed.empty()) add(name, "language", std::move(listed.extract(listed.begin()).value()));
        if (language->more() > 0) add(name, "language", source_files_evidence(language->more()));
    }

    out.candidates.reserve(candidates.size());
    // The map is ordered by name, so candidates come out ascending by name.
    for (auto& [name, candidate] : candidates) out.candidates.push_back(std::move(candidate));
    return out;
}

}  // namespace zorvan::node
