/*
 * Reads and normalizes the workspace declarations of a Node repository. read_workspaces_field
 * takes the `workspaces` value of a parsed package.json, in array or object form; it reports each
 * malformed part as a NodeProblem for the manifest path and keeps the valid patterns.
 * normalize_workspace_pattern and expand_braces turn one written pattern into bounded plain globs,
 * which workspace_pattern_matches compiles and tests against one path. probe_workspace_declaration
 * reads package.json and pnpm-workspace.yaml text more quietly: it gathers the declared patterns
 * and reports nothing.
 */
#include "ecosystems/node/workspace/workspace.hpp"

#include <algorithm>
#include <set>

#include "ecosystems/node/workspace/pnpm_workspace.hpp"
#include "fileset/fileset.hpp"
#include "platform/json/json.hpp"
#include "platform/text/text.hpp"

namespace zorvan::node {
namespace {

// Appends each string element trimmed. A non-string or blank element is reported and skipped, with
// its zero-based index counted over every element.
void read_pattern_array(const json::JsonValue& array, std::string_view manifest_path, WorkspacesField& out,
                        std::vector<NodeProblem>& problems) {
    std::size_t index = 0;
    for (const json::JsonValue& element : array.array) {
        if (!element.is_string()) {
            problems.push_back({std::string(manifest_path),
                                "`workspaces` pattern at index " + std::to_string(index) + " must be a string"});
        } else {
            const std::string_view trimmed = text::trim_ascii(element.text);
            if (trimmed.empty()) {
                problems.push_back({std::string(manifest_path),
                                    "`workspaces` pattern at index " + std::to_string(index) + " is empty"});
            } else {
                out.patterns.emplace_back(trimmed);
            }
        }
        ++index;
    }
}

bool has_comma(std::string_view s) { return s.find(',') != std::string_view::npos; }

}  // namespace

WorkspacesField read_workspaces_field(const json::JsonValue* value, std::string_view manifest_path,
                                      std::vector<NodeProblem>& problems) {
    WorkspacesField out;
    // No value means no declaration; any value, even a malformed one, sets declared.
    if (value == nullptr) return out;
    out.declared = true;
    if (value->is_array()) {
        read_pattern_array(*value, manifest_path, out, problems);
    } else if (value->is_object()) {
        const json::JsonValue* packages = value->find("packages");
        if (packages == nullptr) {
            problems.push_back({std::string(manifest_path), "`workspaces` object must contain a `packages` array"});
        } else if (!packages->is_array()) {
            problems.push_back({std::string(manifest_path), "`workspaces.packages` must be an array"});
        } else {
            read_pattern_array(*packages, manifest_path, out, problems);
        }
    } else {
        // Strings, numbers, booleans and null all end here.
        problems.push_back({std::string(manifest_path), "`workspaces` must be an array or an object with `packages`"});
    }
    return out;
}

NormalizedPattern normalize_workspace_pattern(std::string_view pattern) {
    NormalizedPattern out;
    std::string p(text::trim_ascii(pattern));
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string_view v = p;
    while (v.substr(0, 2) == "./") v.remove_prefix(2);
    while (!v.empty() && v.front() == '/') v.remove_prefix(1);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    constexpr std::string_view kManifestSuffix = "/package.json";
    // The suffix must include its slash, so a pattern that is just package.json is kept as
    // written.
    if (v.size() >= kManifestSuffix.size() && v.substr(v.size() - kManifestSuffix.size()) == kManifestSuffix) {
        v.remove_suffix(kManifestSuffix.size());
    }
    if (v.empty()) {
        out.error = "empty pattern";
        return out;
    }
    // Rejects a segment only when it is exactly ".."; segments such as "..." or "a.." pass.
    std::size_t start = 0;
    while (true) {
        const auto slash = v.find('/', start);
        const std::string_view segment = v.substr(start, slash == std::string_view::npos ? v.npos : slash - start);
        if (segment == "..") {
            out.error = "pattern escapes the workspace root";
            return out;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    out.pattern = std::string(v);
    return out;
}

std::optional<std::vector<std::string>> expand_braces(std::string_view pattern) {
    // Depth-first with an explicit stack so that results keep their order:
    // the alternatives of a group in order, each fully expanded before the
    // next. Every pending text yields at least one result, so the bounds on
    // pending plus finished texts bound the final result.
    std::vector<std::string> out;
    std::vector<std::string> pending{std::string(pattern)};
    std::size_t out_bytes = 0;
    std::size_t pending_bytes = pattern.size();
    while (!pending.empty()) {
        std::string text = std::move(pending.back());
        pending.pop_back();
        // pending_bytes always equals the total size of the texts on the stack.
        pending_bytes -= text.size();
        // Only the first '{' and the first '}' after it are looked at; when that span has no
        // comma, the text is final as written, braces included.
        const auto open = text.find('{');
        const auto close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
        const std::string_view between =
            close == std::string::npos ? std::string_view() : std::string_view(text).substr(open + 1, close - open - 1);
        if (close == std::string::npos || !has_comma(between)) {
            out_bytes += text.size();
            out.push_back(std::move(text));
            if (out.size() + pending.size() > kMaxBraceExpansions ||
                out_bytes + pending_bytes > kMaxBraceExpansionBytes) {
                // Exceeding either bound fails the whole expansion, and no partial list is
                // returned.
                return std::nullopt;
            }
            continue;
        }
        std::vector<std::string_view> alternatives;
        std::size_t start = 0;
        while (true) {
            const auto comma = between.find(',', start);
            alternatives.push_back(
                between.substr(start, comma == std::string_view::npos ? between.npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
            // Splitting stops as soon as the count alone is too large, before the rest of the
            // group is scanned.
            if (alternatives.size() > kMaxBraceExpansions) return std::nullopt;
        }
        if (out.size() + pending.size() + alternatives.size() > kMaxBraceExpansions) return std::nullopt;
        const std::string_view before = std::string_view(text).substr(0, open);
        const std::string_view after = std::string_view(text).substr(close + 1);
        // Alternatives are pushed in reverse so that the first is popped first: `a{b,c}/{d,e}`
        // yields ab/d, ab/e, ac/d, ac/e in that order.
        for (auto it = alternatives.rbegin(); it != alternatives.rend(); ++it) {
            const std::size_t size = before.size() + it->size() + after.size();
            // The byte bound is checked before each text is built.
            if (out_bytes + pending_bytes + size > kMaxBraceExpansionBytes) return std::nullopt;
            std::string expanded;
            expanded.reserve(size);
            expanded.append(before).append(*it).append(after);
            pending_bytes += size;
            pending.push_back(std::move(expanded));
        }
    }
    return out;
}

// Unlike read_workspaces_field, reports nothing. A text that is absent, not valid UTF-8 or not a
// JSON object is passed over, non-string elements are dropped, and strings are kept untrimmed.
std::optional<std::vector<std::string>> probe_workspace_declaration(const std::optional<std::string>& package_json,
                                                                    const std::optional<std::string>& pnpm_workspace) {
    bool declared = false;
    std::set<std::string> patterns;
    if (package_json && fileset::is_valid_utf8(*package_json)) {
        const json::JsonParse parsed = json::parse_json(*package_json);
        if (parsed.value && parsed.value->is_object()) {
            if (const json::JsonValue* ws = parsed.value->find("workspaces")) {
                // A `workspaces` key of any type counts as a declaration, even when no array is
                // found under it.
                declared = true;
                const json::JsonValue* array = nullptr;
                if (ws->is_array()) {
                    array = ws;
                } else if (const json::JsonValue* packages = ws->find("packages"); packages && packages->is_array()) {
                    array = packages;
                }
                if (array != nullptr) {
                    for (const json::JsonValue& element : array->array) {
                        if (element.is_string()) patterns.insert(element.text);
                    }
                }
            }
        }
    }
    if (pnpm_workspace && fileset::is_valid_utf8(*pnpm_workspace)) {
        PnpmWorkspace parsed = parse_pnpm_workspace(*pnpm_workspace);
        if (parsed.declares_packages) {
            declared = true;
            // The pnpm patterns join those of package.json in one sorted set without repeats.
            patterns.insert(parsed.patterns.begin(), parsed.patterns.end());
        }
    }
    // nullopt means neither text declares a workspace; a declaration without patterns gives an
    // empty vector.
    if (!declared) return std::nullopt;
    return std::vector<std::string>(patterns.begin(), patterns.end());
}

// Any failure to normalize, expand or compile counts as no match; the path matches when any one
// expansion matches it.
bool workspace_pattern_matches(std::string_view pattern, std::string_view path) {
    const NormalizedPattern normalized = normalize_workspace_pattern(pattern);
    if (!normalized.pattern) return false;
    const auto expansions = expand_braces(*normalized.pattern);
    if (!expansions) return false;
    for (const std::string& expansion : *expansions) {
        const glob::CompileResult compiled = glob::compile(expansion);
        if (compiled.pattern && glob::matches(*compiled.pattern, path, kWorkspaceMatchOptions)) return true;
    }
    return false;
}

}  // namespace zorvan::node
