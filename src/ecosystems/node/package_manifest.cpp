/*
 * Turns one package.json into a PackageManifest and answers dependency lookups on it. A Reader
 * bound to the parsed root, the manifest path and the shared problem list reads each field,
 * reporting and dropping malformed ones. The dependency names of all three sections are folded
 * into a 256-bit sketch. find_dependency uses that sketch to reject absent names, and when no name
 * has a capital it finds entries by direct map lookup instead of a case-insensitive scan.
 */
#include "ecosystems/node/package_manifest.hpp"

#include <algorithm>
#include <array>

#include "ecosystems/node/workspace/workspace.hpp"
#include "platform/json/json.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

// Refers to the parse result, so it lives only within read_package_manifest.
struct Reader {
    const json::JsonValue& root;
    std::string_view path;
    std::vector<NodeProblem>& problems;

    void problem(std::string message) { problems.push_back({std::string(path), std::move(message)}); }

    // "`{key}` {what}" built by appending (GCC 12 warns falsely on chains
    // of string operator+ here).
    static std::string quoted(std::string_view key, std::string_view what) {
        std::string out = "`";
        out.append(key).append("` ").append(what);
        return out;
    }

    const json::JsonValue* member(std::string_view key) const { return root.find(key); }

    std::optional<std::string> string_field(std::string_view key) {
        const json::JsonValue* v = member(key);
        // A JSON null counts as absent without a problem, unlike in map_field, where null is not
        // an object and is reported.
        if (v == nullptr || v->is_null()) return std::nullopt;
        if (!v->is_string()) {
            problem(quoted(key, "must be a string"));
            return std::nullopt;
        }
        return v->text;
    }

    StringMap map_field(std::string_view key) {
        StringMap out;
        const json::JsonValue* v = member(key);
        if (v == nullptr) return out;
        if (!v->is_object()) {
            problem(quoted(key, "must be an object"));
            return out;
        }
        for (const auto& [name, value] : v->object) {
            if (value.is_string()) {
                out.emplace(name, value.text);
            } else {
                // A non-string member is reported under its dotted name, e.g. "scripts.build", and
                // left out while its siblings are still read.
                problem(quoted(std::string(key).append(".").append(name), "must be a string"));
            }
        }
        return out;
    }
};

// The bit of a name in a manifest's name sketch (FNV-1a of its bytes).
std::pair<std::size_t, std::uint64_t> name_bit(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    // Bits 6 and 7 of the hash pick one of the four words and bits 0 to 5 pick the bit inside it,
    // giving 256 positions.
    return {(h >> 6) & 3, std::uint64_t{1} << (h & 63)};
}

void mark_name(std::array<std::uint64_t, 4>& bits, std::string_view name) {
    const auto [word, bit] = name_bit(name);
    bits[word] |= bit;
}

// A clear bit means the name was never marked; a set bit may come from another name, so a true
// answer still needs the real lookup.
bool may_hold_name(const std::array<std::uint64_t, 4>& bits, std::string_view name) {
    const auto [word, bit] = name_bit(name);
    return (bits[word] & bit) != 0;
}

}  // namespace

PackageManifest read_package_manifest(std::string_view path, std::string_view text,
                                      std::vector<NodeProblem>& problems) {
    PackageManifest manifest;
    const json::JsonParse parsed = json::parse_json(text);
    // On a parse failure or a non-object root the manifest keeps its defaults: no names sketched
    // and every bit set, so lookups fall through to a sweep of empty maps.
    if (!parsed.value) {
        problems.push_back({std::string(path), "invalid JSON: " + parsed.error});
        return manifest;
    }
    if (!parsed.value->is_object()) {
        problems.push_back({std::string(path), "package.json root must be an object"});
        return manifest;
    }
    Reader r{*parsed.value, path, problems};
    manifest.name = r.string_field("name");
    manifest.package_manager = r.string_field("packageManager");
    // engines is read as a string map, so its non-string members are reported too; only "node" is
    // kept.
    const StringMap engines = r.map_field("engines");
    if (const auto node = engines.find("node"); node != engines.end()) manifest.requires_node = node->second;
    manifest.dependencies = r.map_field("dependencies");
    manifest.dev_dependencies = r.map_field("devDependencies");
    manifest.optional_dependencies = r.map_field("optionalDependencies");
    manifest.scripts = r.map_field("scripts");
    manifest.capitalised_dependency_names = false;
    manifest.dependency_name_bits = {};
    for (const StringMap* map : {&manifest.dependencies, &manifest.dev_dependencies, &manifest.optional_dependencies}) {
        for (const auto& entry : *map) {
            if (text::has_ascii_capital(entry.first)) manifest.capitalised_dependency_names = true;
            mark_name(manifest.dependency_name_bits, entry.first);
        }
    }
    // A capitalised name disables the sketch: all bits are set again, matching the unsketched
    // default.
    if (manifest.capitalised_dependency_names) manifest.dependency_name_bits = PackageManifest{}.dependency_name_bits;
    WorkspacesField ws = read_workspaces_field(r.member("workspaces"), path, problems);
    manifest.workspaces_declared = ws.declared;
    std::sort(ws.patterns.begin(), ws.patterns.end());
    ws.patterns.erase(std::unique(ws.patterns.begin(), ws.patterns.end()), ws.patterns.end());
    manifest.workspace_patterns = std::move(ws.patterns);
    return manifest;
}

std::string DependencyEntry::evidence() const {
    std::string out(section);
    // For example "devDependencies:vite@^5.0.0"; the entry must point into a manifest that is
    // still alive.
    out.append(":").append(*key).append("@").append(*value);
    return out;
}

std::optional<DependencyEntry> find_dependency(const PackageManifest& manifest, std::string_view name,
                                               std::string_view sections) {
    const std::array<std::pair<std::string_view, const StringMap*>, 3> all{{
        {"dependencies", &manifest.dependencies},
        {"devDependencies", &manifest.dev_dependencies},
        {"optionalDependencies", &manifest.optional_dependencies},
    }};
    // The name in lower case, copied only when it has a capital.
    const bool search_by_lookup = !manifest.capitalised_dependency_names;
    // When sketched, keys are all lower case, so the name is lowered and compared exactly, copying
    // only if it has a capital; "React" becomes "react".
    const std::string lowered_copy =
        search_by_lookup && text::has_ascii_capital(name) ? text::ascii_lowered(name) : std::string();
    const std::string_view lowered = lowered_copy.empty() ? name : std::string_view(lowered_copy);
    if (search_by_lookup && !may_hold_name(manifest.dependency_name_bits, lowered)) return std::nullopt;
    for (const auto& [section, map] : all) {
        if (!sections.empty() && !text::has_word(sections, section)) continue;
        if (search_by_lookup) {
            // No key has a capital: the only key equal to name ignoring case
            // is name in lower case.
            if (const auto it = map->find(lowered); it != map->end())
                return DependencyEntry{section, &it->first, &it->second};
            continue;
        }
        // With capitals present no single spelling can be looked up, so each key is compared
        // ignoring ASCII case, and the first match in section order is returned.
        for (const auto& [key, value] : *map) {
            if (text::equals_ignore_ascii_case(key, name)) return DependencyEntry{section, &key, &value};
        }
    }
    return std::nullopt;
}

std::optional<std::string> lookup_dependency(const PackageManifest& manifest, std::string_view name) {
    if (auto entry = find_dependency(manifest, name)) return entry->evidence();
    return std::nullopt;
}

}  // namespace zorvan::node
