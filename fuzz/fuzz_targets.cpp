// Fuzz targets: every reader of repository content and every caller-supplied
// pattern, fed arbitrary bytes. Each target checks that the reader answers
// (no crash, no hang, no unbounded memory) and, where cheap, an invariant of
// its answer. One binary per target is built with libFuzzer when
// ZORVAN_FUZZ is on (clang), each with its entry (fuzz_entry.cpp) over this
// file compiled once; the same targets are replayed over the seed corpus by
// the ordinary test suite (fuzz/replay_main.cpp).
#include "fuzz_targets.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/node/package_manifest.hpp"
#include "ecosystems/node/workspace/pnpm_workspace.hpp"
#include "ecosystems/python/entrypoint/module_scan.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "fileset/fileset.hpp"
#include "fileset/inventory.hpp"
#include "fileset/script_pattern.hpp"
#include "fileset/walk.hpp"
#include "platform/gitignore/gitignore.hpp"
#include "platform/glob/glob.hpp"
#include "platform/json/json.hpp"
#include "platform/pep440/pep440.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

void fuzz_python(std::string_view text) {
    if (!zorvan::fileset::is_valid_utf8(text)) return;
    const zorvan::python::ModuleSummary summary = zorvan::python::scan_module(text);
    for (const auto& error : summary.syntax_errors) {
        if (error.message.empty()) broken("syntax error without message");
        if (error.span.start_line == 0 || error.span.start_col == 0) broken("span not 1-based");
    }
}

void fuzz_pyproject(std::string_view text) {
    auto parsed = zorvan::python::parse_pyproject(text);
    if (auto* message = std::get_if<std::string>(&parsed); message && message->empty()) broken("empty TOML message");
    zorvan::python::scan_setup_py(text);
}

namespace {

// The document tree nlohmann would hold for a value read by parse_json.
nlohmann::json as_document(const zorvan::json::JsonValue& v) {
    switch (v.kind) {
        case zorvan::json::JsonKind::Null:
            return nullptr;
        case zorvan::json::JsonKind::Boolean:
            return v.boolean;
        case zorvan::json::JsonKind::Number:
            return nlohmann::json::parse(v.text);
        case zorvan::json::JsonKind::String:
            return v.text;
        case zorvan::json::JsonKind::Array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& element : v.array) out.push_back(as_document(element));
            return out;
        }
        case zorvan::json::JsonKind::Object: {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& [key, value] : v.object) out[key] = as_document(value);
            return out;
        }
    }
    return nullptr;
}

}  // namespace

void fuzz_package_json(std::string_view text) {
    // The JSON reader (its quick reader or nlohmann's events) against
    // nlohmann's document tree: the same verdict and the same values.
    const zorvan::json::JsonParse mine = zorvan::json::parse_json(text);
    if (mine.value || mine.error.find("nesting depth") == std::string::npos) {
        std::optional<nlohmann::json> oracle;
        try {
            oracle = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception&) {
        }
        if (oracle.has_value() != mine.value.has_value()) broken("JSON verdict differs from nlohmann's");
        if (oracle && as_document(*mine.value) != *oracle) broken("JSON value differs from nlohmann's");
    }
    std::vector<zorvan::node::NodeProblem> problems;
    zorvan::node::read_package_manifest("package.json", text, problems);
    zorvan::node::parse_pnpm_workspace(text);
}

void fuzz_gitignore(std::string_view text) {
    namespace gi = zorvan::gitignore;
    // The first line of the input doubles as a path to decide.
    const std::string_view path = text.substr(0, std::min<std::size_t>(text.find('\n'), 256));
    const bool plain_path =
        !path.empty() && path.front() != '/' && path.back() != '/' && path.find("//") == std::string_view::npos;
    // Its names, to read the rules against.
    gi::NameFilter names(8);
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        names.add(path.substr(start, end - start));
        start = end + 1;
    }
    // The rules as given, and after 64 wildcard rules (the matcher then
    // finds wildcard rules by their anchors): the compiled matcher decides
    // as trying each rule does, and reading against the path's names
    // changes no decision about it.
    static const std::string kWildcards = [] {
        std::string rules;
        for (int i = 0; i < 64; ++i) rules += "*zz" + std::to_string(i) + "q?\n";
        return rules;
    }();
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    for (const std::string& rules_text : {std::string(text), kWildcards + std::string(text)}) {
        const auto all = gi::parse_rules(rules_text, "");
        const auto asked = gi::parse_rules(rules_text, "", &names);
        if (all.ascii != ascii) broken("ascii flag differs from the bytes");
        for (const bool is_dir : {false, true}) {
            const gi::Decision decision = gi::match(all.rules, path, is_dir);
            if (!plain_path) continue;
            if (decision != gi::match_each_rule(all.rules, path, is_dir)) broken("matcher differs from each rule");
            if (decision != gi::match(asked.rules, path, is_dir)) broken("names asked change a decision");
        }
    }
}

void fuzz_glob(std::string_view text) {
    const std::size_t split = text.find('\n');
    const std::string_view pattern = text.substr(0, split);
    const std::string_view path = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const zorvan::glob::CompileResult compiled = zorvan::glob::compile(pattern);
    if (compiled.pattern.has_value() == compiled.error.has_value()) broken("compile gives both or neither");
    if (compiled.pattern) {
        for (bool sensitive : {true, false}) {
            zorvan::glob::matches(*compiled.pattern, path,
                                  {.case_sensitive = sensitive, .require_literal_separator = true});
        }
    }
}

namespace {

void check_inventory(const zorvan::fileset::FileSet& fs, std::string_view gitignore,
                     const std::set<std::string, std::less<>>& paths) {
    // A Git LFS pointer stands for content the inventory does not have: it
    // contributes no rules.
    const auto rules = zorvan::gitignore::parse_rules(zorvan::fileset::is_lfs_pointer(gitignore) ? "" : gitignore, "");
    const zorvan::gitignore::RuleSet* sets[] = {&rules.rules};
    for (const std::string& path : paths) {
        bool pruned_name = false;
        for (std::size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
            const std::string_view name = std::string_view(path).substr(start, slash - start);
            pruned_name = pruned_name || zorvan::fileset::is_always_pruned_name(name) ||
                          zorvan::fileset::is_marker_pruned_name(name);
        }
        if (pruned_name) continue;
        const bool ignored = zorvan::gitignore::decide(sets, path, false) == zorvan::gitignore::Decision::Ignore;
        if (fs.contains(path) == ignored) broken("inventory and reference ignore decision differ");
        for (const auto& sp : fs.inventory()->script_patterns) {
            const std::string_view subject =
                sp.basename_only ? zorvan::repo_path::file_name(path) : std::string_view(path);
            if (zorvan::glob::matches(sp.pattern, subject, zorvan::fileset::kScriptPatternOptions) &&
                !zorvan::fileset::may_match(sp.filter, subject)) {
                broken("script pattern filter turns away a match");
            }
        }
    }
}

}  // namespace

// The first line is a script pattern, every further line a path of an
// inventory whose root .gitignore is the whole input. What the inventory
// keeps must agree with the reference ignore decision, and a pattern's
// quick filter must never turn away a path the pattern matches.
void fuzz_inventory(std::string_view text) {
    if (!zorvan::fileset::is_valid_utf8(text)) return;
    const std::size_t split = text.find('\n');
    std::vector<zorvan::fileset::InventoryEntry> entries = {{".gitignore", text.size(), false}};
    std::set<std::string, std::less<>> paths = {".gitignore"};
    for (std::size_t at = split; at != std::string_view::npos && entries.size() < 64;) {
        const std::size_t next = text.find('\n', at + 1);
        std::string path(text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
        at = next;
        // Lines that are no repository paths are left out, so that one such
        // line does not make the whole inventory rejected.
        bool valid = !path.empty() && path.front() != '/' && path.find('\\') == std::string::npos;
        for (std::size_t start = 0; valid;) {
            const std::size_t slash = path.find('/', start);
            const std::string_view comp = std::string_view(path).substr(start, slash - start);
            valid = !comp.empty() && comp != "." && comp != "..";
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (valid && paths.insert(path).second) entries.push_back({path, 1, false});
    }
    const zorvan::fileset::ContentMap contents = {{".gitignore", std::string(text)}};
    zorvan::fileset::InventoryOptions options;
    options.script_patterns = {std::string(text.substr(0, split))};
    const auto built = zorvan::fileset::build_inventory_file_set(entries, contents, options);
    if (const auto* fs = std::get_if<zorvan::fileset::FileSet>(&built)) return check_inventory(*fs, text, paths);
    if (std::get<std::string>(built).empty()) broken("empty inventory rejection");
    options.script_patterns.clear();
    const auto plain = zorvan::fileset::build_inventory_file_set(entries, contents, options);
    // Otherwise a path breaks the path rule.
    if (const auto* fs = std::get_if<zorvan::fileset::FileSet>(&plain)) check_inventory(*fs, text, paths);
}

void fuzz_pep440(std::string_view text) {
    const std::size_t split = text.find('\n');
    const auto version = zorvan::pep440::parse_version(text.substr(0, split));
    if (version) {
        const auto again = zorvan::pep440::parse_version(zorvan::pep440::to_string(*version));
        if (!again || *again != *version) broken("normalised form does not parse back to the same version");
    }
    if (split == std::string_view::npos) return;
    const auto set = zorvan::pep440::parse_specifier_set(text.substr(split + 1));
    if (set.set && version) zorvan::pep440::contains(*set.set, *version, zorvan::pep440::Prereleases::Default);
}

// Every target in turn: what the replay driver runs.
void fuzz_all(std::string_view text) {
    fuzz_python(text);
    fuzz_pyproject(text);
    fuzz_package_json(text);
    fuzz_gitignore(text);
    fuzz_glob(text);
    fuzz_pep440(text);
    fuzz_inventory(text);
    fuzz_pipeline(text);
}
