// FastAPI entrypoint resolution for one Python application: validation of a
// configured "module:attribute" string, registration of the files such a
// string may point to (so an inventory caller gets them requested), and
// discovery without configuration (the file names convention-based runners
// probe, then a wider static search through packages and the caller's
// script-discovery hints). Modules are only parsed, never executed.
//
// Paths are repository-relative; the application directory names the
// repository root by "" (or "."). The file set is used only through
// contains, read_text, want and script_candidates.
//
// Calling order for an application (the Python application analysis): for
// the caller's entrypoint option, request_configured_entrypoint_files then
// resolve_configured_entrypoint with label "hint"; when that yields nothing,
// the same two calls for [tool.fastapi] entrypoint with label
// "tool-fastapi"; when both yield nothing, discover_entrypoint. Diagnostics
// of a configured entrypoint that failed stay with the application.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/commands/start_commands.hpp"
#include "ecosystems/python/entrypoint/module_scan.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

// Where an entrypoint came from. The values are fixed; Entrypoint.source is
// "hint", "tool-fastapi", "inferred" and "inferred" respectively.
enum class EntrypointOrigin : std::uint8_t {
    Hint = 1,                // the caller's entrypoint option (label "hint")
    ToolFastapi = 2,         // [tool.fastapi] entrypoint (any other label)
    FilenameConvention = 3,  // discovery, a conventional file name
    StaticSearch = 4,        // discovery, anything beyond the runtime conventions
};

struct EntrypointResolution {
    std::string module_path;  // the module file holding the app object
    std::string module;       // dotted module name relative to import_root
    std::string attribute;    // the module-level binding
    std::string import_root;  // directory to put on the import path; "." for the root
    bool is_factory = false;  // attribute names a function returning the app
    EntrypointOrigin origin = EntrypointOrigin::StaticSearch;
    std::vector<Evidence> evidence;
    std::vector<Diagnostic> diagnostics;
    bool operator==(const EntrypointResolution&) const = default;
};

// Outcome of validating a configured entrypoint: a resolution (whose own
// diagnostics list the problems found), or none and the diagnostics saying why.
struct ConfiguredEntrypoint {
    std::optional<EntrypointResolution> resolution;
    std::vector<Diagnostic> diagnostics;  // empty when resolution is present
};

struct DiscoveryOutcome {
    std::optional<EntrypointResolution> resolution;
    // Syntax errors of every module scanned, then the resolution's diagnostics.
    std::vector<Diagnostic> diagnostics;
    // At most one "filename-convention" entry.
    std::vector<Evidence> evidence;
    // No app object was found and some scanned module uses APIRouter.
    bool router_seen = false;
};

// Marks the module files a configured entrypoint may name as wanted (no
// effect on a directory scan). Runs before validation, so an inventory
// caller gets the contents requested even for a malformed string.
void request_configured_entrypoint_files(const fileset::FileSet& files, std::string_view app_dir,
                                         std::string_view configured);

// Validates "module:attribute" against the application's modules (under the
// application directory, then under its "src"). label is "hint" or
// "tool-fastapi". Diagnostics: ZR503 (malformed, module missing or
// unreadable), ZR504 (attribute not bound at module level), ZR505 (bound but
// not an app object; still resolved), ZR200 (syntax errors of the module).
ConfiguredEntrypoint resolve_configured_entrypoint(const fileset::FileSet& files, std::string_view app_dir,
                                                   std::string_view configured, std::string_view label);

// What discovery knows beyond the application's own modules.
struct DiscoveryInputs {
    // The targets of the project's start commands, in the order to try
    // them (harvest_start_targets).
    std::vector<commands::StartTarget> start_targets;
    // Directories of other applications inside this one: their modules are
    // theirs.
    std::vector<std::string> nested_application_dirs;
    // Whether the search may go on past the conventional modules into the
    // wider search: only where the project gives a reason to expect an app
    // object (FastAPI declared, an entrypoint configured or given), so a
    // large project without one is neither read through nor made partial.
    bool wider_search = true;
};

// The wider search, after the packages' conventional modules, examines at
// most this many more modules and this much source per application; the
// result is partial when it stops there.
inline constexpr std::size_t kWiderSearchModules = 1000;
inline constexpr std::uint64_t kWiderSearchBytes = 8 * 1024 * 1024;

// What the wider search of one application has spent: the modules read
// before it and those it visited, and the bytes of the latter. A module is
// charged once; a later walk (another framework's) visits it free.
struct WiderSearchBudget {
    std::size_t modules = 0;
    std::uint64_t bytes = 0;
    std::set<std::string, std::less<>> charged;
};

// Walks the wider search's modules of an application: those directly in the
// application directory and in its src, and in their packages and
// subpackages (hidden directories, "migrations" and test data left out),
// nearest first, then by path, passing over those skip names. Each module
// visited is charged to budget; when the budget (kWiderSearchModules
// modules, kWiderSearchBytes bytes) stops the walk, the file set is marked
// incomplete. visit returns true to end the walk.
void walk_wider_search(const fileset::FileSet& files, std::string_view app_dir, WiderSearchBudget& budget,
                       const std::function<bool(const std::string&)>& skip,
                       const std::function<bool(const std::string&)>& visit);

// Whether text holds any of words: the cheap test before a module of the
// wider search is parsed.
bool names_any(std::string_view text, std::span<const std::string_view> words);

// Discovery without configuration: the start commands' targets (the first
// that names an app object wins), the conventional file names, modules
// directly in src, the packages' conventional modules and the caller's
// script hints, then a bounded wider search. Every module it reads is
// wanted first, so an inventory caller is asked for it in this order; once
// a needed module is still to come, nothing is resolved and only the next
// requests are recorded. Diagnostics: ZR200, ZR111, ZR112, ZR113.
DiscoveryOutcome discover_entrypoint(const fileset::FileSet& files, std::string_view app_dir,
                                     const DiscoveryInputs& inputs = {});

// Chooses the app object of one scanned module (instances named app, then
// api, then the smallest name; re-exports of a package's __init__.py; then
// the first factory function) and builds its resolution. relative_path is
// module_path relative to app_dir.
std::optional<EntrypointResolution> resolve_app_in_module(const fileset::FileSet& files, std::string_view app_dir,
                                                          std::string_view module_path, std::string_view relative_path,
                                                          const ModuleSummary& summary, EntrypointOrigin origin);

// The file a dotted module name names under one root directory ("" = the
// repository root): module.py, then module/__init__.py; nothing when neither
// is listed.
std::optional<std::string> module_file(const fileset::FileSet& files, std::string_view root, std::string_view module);

// Reads and scans a module. Nothing (and no diagnostic) when its content is
// unavailable; otherwise appends one ZR200 per syntax error to diagnostics,
// ORs the module's router use into router_used and returns the summary.
std::optional<ModuleSummary> load_and_scan_module(const fileset::FileSet& files, std::string_view module_path,
                                                  std::vector<Diagnostic>& diagnostics, bool& router_used);

}  // namespace zorvan::python
