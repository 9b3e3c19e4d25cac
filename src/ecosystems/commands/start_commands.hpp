// The application objects a project's own start commands serve, harvested
// without running anything: "uvicorn pkg.main:app", "gunicorn -k
// uvicorn.workers.UvicornWorker pkg.main:app", hypercorn, granian, daphne,
// waitress-serve and "fastapi run path.py", found in a Procfile, the last
// stage of a Dockerfile (CMD/ENTRYPOINT, with its WORKDIR mapped back
// through the COPY that fills it), the services of compose files, the task
// tables of pyproject.toml (pdm, taskipy, poe) and package.json scripts.
// Each target keeps the server that names it (ASGI or WSGI), so any
// framework's resolution can use the same harvest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/commands/command_line.hpp"
#include "fileset/fileset.hpp"
#include "platform/toml/toml_tree.hpp"

namespace zorvan::commands {

enum class ServerInterface : std::uint8_t { Asgi, Wsgi };

struct StartTarget {
    std::string server;  // "uvicorn", "gunicorn", "fastapi", ...
    ServerInterface interface = ServerInterface::Asgi;
    std::string module;     // dotted module name; empty when file is given
    std::string file;       // a module file named by path ("fastapi run app/main.py"), repository-relative
    std::string attribute;  // empty: the module's own choice ("fastapi run" without --app)
    bool factory = false;   // the command calls the attribute to get the app
    // Repository directories ("" = root) to import module from, in the order
    // to try them.
    std::vector<std::string> import_roots;
    std::string declaring_file;  // the file holding the command
    std::string command;         // the command as written there
    // The declaring file lies in the application directory itself (not in
    // an ancestor directory).
    bool in_application_dir = false;
    bool operator==(const StartTarget&) const = default;
};

// The task tables of the application's pyproject.toml, already read: the
// values of [tool.pdm], [tool.taskipy] and [tool.poe] (null when absent).
struct PyprojectTasks {
    const toml::TomlValue* pdm = nullptr;
    const toml::TomlValue* taskipy = nullptr;
    const toml::TomlValue* poe = nullptr;
};

// Every target the start commands of the application at app_dir ("" = the
// repository root) name, in the order they are to be tried: Procfile ("web"
// first), Dockerfile* (the last stage), compose files (services in file
// order), pyproject.toml tasks, package.json scripts ("start", "serve",
// "prod", the others, "dev" last). Within one kind of source the
// application directory comes before its ancestors, nearest first. A target
// holding a variable is left out.
std::vector<StartTarget> harvest_start_targets(const fileset::FileSet& files, std::string_view app_dir,
                                               const PyprojectTasks& tasks);

// The targets of one command line declared in declaring_file and run from
// the repository directory base_dir ("" = root). in_application_dir adds
// the application's own roots (app_dir, then app_dir/src) after those the
// command names.
std::vector<StartTarget> targets_of_command_line(std::string_view line, std::string_view declaring_file,
                                                 std::string_view base_dir, std::string_view app_dir,
                                                 bool in_application_dir);

// "uvicorn.run("pkg.main:app", ...)" in a module's text: the string targets,
// each with the module's directory, then the application's roots, as roots.
std::vector<StartTarget> uvicorn_run_targets(std::string_view module_text, std::string_view module_path,
                                             std::string_view app_dir);

// Repository directory of a module path (text before the last "/", "" at
// the root); "a/b/../c" normalised; nothing when it climbs above the root.
std::optional<std::string> normalize_repo_dir(std::string_view path);

}  // namespace zorvan::commands
