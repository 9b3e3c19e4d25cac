// The technology catalogue: every framework, server framework, UI library,
// build tool and integration the analysis recognises, as one table, and the
// one matcher that reads it for a Node package or a Python project.
//
// A row names what declares the technology (packages, and the dependency
// sections that count), what qualifies a declaration (a companion package or
// file without which the package alone means something else), what excludes
// it (a package that already depends on it), and its own signs in a package:
// configuration files, route directories, the commands its scripts run, and
// the modules that import it. A technology declared only for development
// (and a row that says so) is primary only with one of those signs: a
// component library builds against a framework without being an application
// of it, nor is a library tested with a web framework one of its apps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.hpp"

namespace zorvan::catalogue {

// Every list field is a text of names separated by single spaces, so that the
// table reads as one line per technology and a script can render it.
struct Row {
    std::string_view name;       // the reported technology name
    std::string_view ecosystem;  // "node" or "python"
    std::string_view kind;       // "framework", "server-framework", "ui-framework", "build-tool", "integration"
    // "primary", "supporting", or "primary-alone" (primary unless the same
    // project has a primary technology of kind "framework").
    std::string_view role;
    std::string_view packages;  // declaring packages, in evidence order
    // Node dependency sections that declare it; empty for Python rows, which
    // count every dependency group of the project.
    std::string_view sections;
    std::string_view with_packages;  // when set, one of these must be declared too ...
    std::string_view with_files;     // ... or one of these files be in the package
    std::string_view excluded_by;    // packages whose declaration rules the row out
    // Configuration file names in the package directory; a trailing "*"
    // stands for each of the extensions js, mjs, cjs, ts, mts, cts.
    std::string_view config_files;
    std::string_view route_dirs;  // directories of the package holding its routes or pages
    std::string_view commands;    // programs of its own that scripts run
    // Python: "module:Callee" (a module of the project imports module and
    // calls Callee), or "module" (imports it).
    std::string_view imports;
    // "needs-sign": declared only for development, it is primary only with a
    // sign. Empty: the declaration alone decides.
    std::string_view dev_only;
    // "detects": a configuration file alone detects the technology (as
    // supporting evidence), declared or not.
    std::string_view config_alone;
};

// The whole table, in matching order.
std::span<const Row> rows();

// The row of that name in that ecosystem, if any.
const Row* find_row(std::string_view ecosystem, std::string_view name);

// The space-separated names of a list field, in order.
constexpr text::Words names_of(std::string_view list) { return text::Words(list); }

// The configuration file names a config_files entry stands for.
std::vector<std::string> expand_config_name(std::string_view entry);

// One declaration of a package, as the project describes it.
struct Declaration {
    std::string_view package;  // the row's package name that was found
    std::string section;       // Node: the manifest section; Python: the dependency group
    bool for_development = false;
    // Declared by an enclosing workspace package rather than the project
    // itself: it counts only where the project uses it (a configuration
    // file of the technology or a script running its command).
    bool inherited = false;
    std::string text;        // the ecosystem's evidence text for it, if it has one
    std::size_t handle = 0;  // the ecosystem's own reference (an index), if it has one
};

// What the matcher asks of one project. Every function may be empty, which
// answers "nothing".
struct ProjectView {
    // Declarations of package (name comparison is the ecosystem's), in the
    // sections the row accepts (empty = every section), first match per
    // section order of the ecosystem.
    std::function<std::vector<Declaration>(std::string_view package, std::string_view sections)> declared;
    std::function<std::vector<std::string>(std::string_view config_name)> config_files;  // found paths
    std::function<std::optional<std::string>(std::string_view route_dir)> route_dir;     // found path
    std::function<std::vector<std::string>(std::string_view command)> scripts_running;   // script names
    // A module importing module (and calling callee, when not empty): its path.
    std::function<std::optional<std::string>(std::string_view module, std::string_view callee)> module_importing;
};

struct Sign {
    std::string kind;  // "config", "route", "script", "import"
    std::string text;  // the file or directory path, the script name, or the module path
    bool operator==(const Sign&) const = default;
};

struct Match {
    const Row* row = nullptr;
    std::vector<Declaration> declarations;  // the row's packages found, in row order
    std::vector<Declaration> qualifiers;    // its with_packages found
    std::vector<Sign> signs;                // with_files, configuration files, route directories, scripts
    bool declared = false;                  // a package of the row is declared
    bool development_only = false;          // every declaration is for development
    std::string role;                       // "primary" or "supporting"
};

// The rows of the ecosystem that the project matches, in table order. A row
// matches when one of its packages is declared (and, where the row says so,
// a qualifier is present and no excluding package is declared), or when its
// configuration file alone detects it. Signs are looked for only where they
// decide: for a row a configuration file detects alone, a row qualified by a
// file, and declarations that are all for development or inherited. A module
// importing the technology is looked for only when no other sign shows it,
// and the first one found is its sign (it costs reads).
std::vector<Match> match_project(std::string_view ecosystem, const ProjectView& view);

}  // namespace zorvan::catalogue
