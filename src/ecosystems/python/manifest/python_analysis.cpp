#include "ecosystems/python/manifest/python_analysis.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/commands/start_commands.hpp"
#include "ecosystems/python/entrypoint/entrypoint.hpp"
#include "ecosystems/python/entrypoint/framework_targets.hpp"
#include "ecosystems/python/manifest/dependency_sources.hpp"
#include "ecosystems/python/manifest/discovery.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/python_frameworks.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "ecosystems/python/norm/pins.hpp"
#include "ecosystems/python/norm/poetry_constraint.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::python {
namespace {

Evidence evidence(std::string kind, std::string path, std::string detail) {
    return Evidence{std::move(kind), std::move(path), std::nullopt, std::move(detail)};
}

void append(std::vector<Diagnostic>& to, const std::vector<Diagnostic>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The manifests of one directory as read: what discovery found, the
// pyproject.toml record when it could be read, and the declared dependencies.
struct DirectoryManifests {
    ManifestDiscovery discovery;
    std::optional<PyProject> record;
    CollectedDependencies collected;
};

DirectoryManifests read_directory_manifests(const fileset::FileSet& files, std::string_view dir,
                                            std::optional<ApplicationPyProject> pyproject, PythonAnalysisBudget* budget,
                                            std::vector<Diagnostic>& diagnostics) {
    DirectoryManifests out;
    out.discovery = discover_python_manifests(files, dir);
    if (out.discovery.pyproject_path) {
        ApplicationPyProject read = pyproject ? std::move(*pyproject) : read_application_pyproject(files, dir);
        if (read.diagnostic) diagnostics.push_back(std::move(*read.diagnostic));
        out.record = std::move(read.pyproject);
    }
    out.collected =
        collect_python_dependencies(files, dir, out.discovery, out.record, budget ? &budget->requirements : nullptr);
    if (out.collected.zr300) diagnostics.push_back(std::move(*out.collected.zr300));
    return out;
}

struct PackageManagerChoice {
    std::optional<std::string> name;
    bool non_uv = false;  // earns ZR306
};

// A pyproject.toml that only configures tools says nothing about how the
// application is installed.
PackageManagerChoice decide_package_manager(const std::optional<PyProject>& record,
                                            const ManifestDiscovery& discovery) {
    const bool tool_configuration = record && is_tool_configuration_only(*record);
    if (record) {
        const std::string backend =
            record->build_system && record->build_system->build_backend ? *record->build_system->build_backend : "";
        const bool poetry_table = record->tool && record->tool->poetry;
        if (poetry_table || (backend.size() >= 6 && backend.starts_with("poetry"))) return {"poetry", true};
        if ((record->tool && record->tool->pdm) || backend.starts_with("pdm")) return {"pdm", true};
    }
    auto has_kind = [&](std::string_view kind) {
        return std::any_of(discovery.manifests.begin(), discovery.manifests.end(),
                           [&](const ManifestRef& m) { return m.kind == kind; });
    };
    if (has_kind("pipfile")) return {"pipenv", true};
    if (discovery.pyproject_path && !tool_configuration) return {"uv", false};
    if (has_kind("inline-script")) return {"uv", false};
    if (!discovery.requirements_files.empty()) return {"pip", false};
    return {std::nullopt, false};
}

// The "dependency-declared" evidence of a framework's declarations.
std::vector<Evidence> declaration_evidence(const DeclaredFramework& framework, std::span<const DeclaredDep> declared) {
    std::vector<Evidence> out;
    for (const std::size_t i : framework.declarations) {
        const DeclaredDep& dep = declared[i];
        out.push_back(evidence("dependency-declared", dep.source.path, dep.raw + " in `" + dep.group + "`"));
    }
    return out;
}

// The groups of a framework's declarations, in order.
std::vector<std::string> declaration_groups(const DeclaredFramework& framework, std::span<const DeclaredDep> declared) {
    std::vector<std::string> out;
    out.reserve(framework.declarations.size());
    for (const std::size_t i : framework.declarations) out.push_back(declared[i].group);
    return out;
}

// manage.py of the directory, when it sets DJANGO_SETTINGS_MODULE.
std::optional<std::string> django_manage_py(const fileset::FileSet& files, std::string_view dir) {
    std::string manage_py = repo_path::join(dir, "manage.py");
    if (!files.contains(manage_py)) return std::nullopt;
    const auto text = files.read_text(manage_py);
    if (!text || text->find("DJANGO_SETTINGS_MODULE") == std::string::npos) return std::nullopt;
    return manage_py;
}

// Evidence-only records for the names setup.py mentions in strings.
std::vector<Evidence> setup_py_mentions(const fileset::FileSet& files, std::string_view dir) {
    std::vector<Evidence> out;
    const std::string setup_py = repo_path::join(dir, "setup.py");
    if (!files.contains(setup_py)) return out;
    if (const auto text = files.read_text(setup_py)) {
        for (const std::string& name : scan_setup_py(*text)) {
            out.push_back(
                evidence("marker-file", setup_py, "setup.py mentions " + name + " (string scan; not executed)"));
        }
    }
    return out;
}

std::optional<std::string> poetry_name(const PyProject& record) {
    if (!record.tool || !record.tool->poetry) return std::nullopt;
    const toml::TomlValue* name = record.tool->poetry->find("name");
    if (!name || !name->is_string()) return std::nullopt;
    return name->text;
}

std::optional<std::string> application_name(const std::optional<PyProject>& record) {
    if (!record) return std::nullopt;
    if (record->project && record->project->name) return record->project->name;
    return poetry_name(*record);
}

// [tool.poetry.dependencies] python, when a string.
const toml::TomlValue* poetry_python(const PyProject& record) {
    if (!record.tool || !record.tool->poetry) return nullptr;
    const toml::TomlValue* dependencies = record.tool->poetry->find("dependencies");
    if (!dependencies || !dependencies->is_table()) return nullptr;
    const toml::TomlValue* python = dependencies->find("python");
    return python && python->is_string() ? python : nullptr;
}

// The Python version constraint the project states, as a PEP 440 specifier
// set: [project] requires-python, else Poetry's python constraint converted
// (absent when it allows every version or does not convert), else the first
// inline script's requires-python.
std::optional<std::string> python_constraint(const std::optional<PyProject>& record,
                                             const CollectedDependencies& collected) {
    if (record && record->project && record->project->requires_python) return record->project->requires_python;
    if (record) {
        if (const toml::TomlValue* python = poetry_python(*record))
            return convert_poetry_constraint(python->text).specifiers;
    }
    return collected.inline_requires_python;
}

// A bare uv workspace root is not an application of its own.
bool is_application_directory(const std::optional<PyProject>& record) {
    return !(record && is_workspace_root(*record) && !has_project_table(*record));
}

Entrypoint entrypoint_of(const EntrypointResolution& r) {
    Entrypoint e;
    e.kind = "asgi";
    e.module = r.module;
    e.attribute = r.attribute;
    e.is_factory = r.is_factory;
    e.import_root = r.import_root;
    switch (r.origin) {
        case EntrypointOrigin::Hint:
            e.source = "hint";
            break;
        case EntrypointOrigin::ToolFastapi:
            e.source = "tool-fastapi";
            break;
        default:
            e.source = "inferred";
            break;
    }
    e.as_string = r.module + ":" + r.attribute;
    return e;
}

// What the search for the FastAPI application object found, and what it has
// to say to the application.
struct EntrypointSearch {
    std::optional<EntrypointResolution> resolution;
    std::vector<Diagnostic> diagnostics;
    std::vector<Evidence> evidence;
    bool discovered = false;   // discovery ran
    bool router_seen = false;  // discovery saw APIRouter but no app
};

void try_configured_entrypoint(const fileset::FileSet& files, std::string_view dir, const std::string& configured,
                               const char* label, EntrypointSearch& search) {
    request_configured_entrypoint_files(files, dir, configured);
    ConfiguredEntrypoint outcome = resolve_configured_entrypoint(files, dir, configured, label);
    if (outcome.resolution) {
        search.resolution = std::move(outcome.resolution);
    } else {
        append(search.diagnostics, outcome.diagnostics);
    }
}

// What discovery is told besides the modules: the targets of the project's
// start commands and the applications nested in this one.
DiscoveryInputs discovery_inputs(const fileset::FileSet& files, std::string_view dir,
                                 const std::optional<PyProject>& record,
                                 std::span<const std::string> application_dirs) {
    DiscoveryInputs inputs;
    commands::PyprojectTasks tasks;
    if (record && record->tool) {
        if (record->tool->pdm) tasks.pdm = &*record->tool->pdm;
        if (record->tool->taskipy) tasks.taskipy = &*record->tool->taskipy;
        if (record->tool->poe) tasks.poe = &*record->tool->poe;
    }
    inputs.start_targets = commands::harvest_start_targets(files, dir, tasks);
    for (const std::string& other : application_dirs) {
        if (other != dir && repo_path::is_within(other, dir)) {
            inputs.nested_application_dirs.push_back(other);
        }
    }
    return inputs;
}

void discover_into(const fileset::FileSet& files, std::string_view dir, const DiscoveryInputs& inputs,
                   EntrypointSearch& search) {
    DiscoveryOutcome outcome = discover_entrypoint(files, dir, inputs);
    append(search.diagnostics, outcome.diagnostics);
    search.evidence.insert(search.evidence.end(), outcome.evidence.begin(), outcome.evidence.end());
    search.router_seen = outcome.router_seen;
    search.resolution = std::move(outcome.resolution);
    search.discovered = true;
}

// The caller's entrypoint, then [tool.fastapi] entrypoint, then discovery,
// in both modes alike: an inventory is asked for the modules discovery
// reads, so analyze finds the app objects a directory scan finds. The wider
// search runs only where an app is to be expected: the caller's entrypoint
// reached this directory, FastAPI is declared or an entrypoint configured.
EntrypointSearch search_fastapi_entrypoint(const fileset::FileSet& files, std::string_view dir,
                                           const std::optional<std::string>& caller_entrypoint,
                                           const std::optional<std::string>& tool_entrypoint,
                                           const std::optional<PyProject>& record, bool fastapi_declared,
                                           std::span<const std::string> application_dirs,
                                           std::optional<DiscoveryInputs>& inputs) {
    EntrypointSearch search;
    if (fastapi_declared) files.enable_script_discovery();
    if (caller_entrypoint) try_configured_entrypoint(files, dir, *caller_entrypoint, "hint", search);
    if (!search.resolution && tool_entrypoint) {
        try_configured_entrypoint(files, dir, *tool_entrypoint, "tool-fastapi", search);
    }
    if (!search.resolution) {
        if (!inputs) inputs = discovery_inputs(files, dir, record, application_dirs);
        inputs->wider_search = caller_entrypoint || fastapi_declared || tool_entrypoint;
        discover_into(files, dir, *inputs, search);
    }
    return search;
}

// Confidence in a resolved app object: "low" when FastAPI is not declared;
// otherwise one step down for each of a wide-search find, a factory, and an
// install path that misses FastAPI.
std::string fastapi_confidence(const EntrypointResolution& resolution, bool fastapi_declared, bool installable) {
    if (!fastapi_declared) return "low";
    const int penalties = (resolution.origin == EntrypointOrigin::StaticSearch) +
                          static_cast<int>(resolution.is_factory) + static_cast<int>(!installable);
    return penalties == 0 ? "high" : penalties == 1 ? "medium" : "low";
}

// The FastAPI finding: the app object found, or, when FastAPI is declared
// and none was found, a finding carrying ZR103.
std::optional<FrameworkFinding> fastapi_finding(EntrypointSearch& search, bool fastapi_declared, bool installable,
                                                const std::string& app_dir) {
    FrameworkFinding finding;
    finding.name = "fastapi";
    if (search.resolution) {
        finding.confidence = fastapi_confidence(*search.resolution, fastapi_declared, installable);
        finding.entrypoint = entrypoint_of(*search.resolution);
        finding.evidence = std::move(search.resolution->evidence);
        finding.diagnostics = std::move(search.resolution->diagnostics);
        return finding;
    }
    if (!fastapi_declared) return std::nullopt;
    finding.confidence = installable ? "medium" : "low";
    finding.diagnostics.push_back(diagnostics::zr103("fastapi", app_dir));
    return finding;
}

// Whether some framework of the application has a start target of its own
// to look for (FastAPI's is the app object search above).
bool has_framework_target_search(const std::vector<std::string>& frameworks) {
    for (const AppConstructor& c : app_constructors()) {
        if (c.framework != "fastapi" && contains_name(frameworks, c.framework)) return true;
    }
    return false;
}

void sort_evidence(std::vector<Evidence>& evidence) {
    std::stable_sort(evidence.begin(), evidence.end(), [](const Evidence& a, const Evidence& b) {
        if (int c = a.path.compare(b.path)) return c < 0;
        return a.kind.compare(b.kind) < 0;
    });
}

// The frameworks that are technologies of the application, each with its
// own evidence, and ZR101 when there are several.
void decide_frameworks(std::span<const DeclaredFramework> frameworks, std::span<const DeclaredDep> declared,
                       const ApplicationView& app, PythonProject& project) {
    for (const DeclaredFramework& f : frameworks) {
        if (!f.technology) continue;
        const std::string name(f.name);
        project.framework_names.push_back(name);
        std::vector<Evidence>& own = project.framework_evidence[name];
        for (Evidence& e : declaration_evidence(f, declared)) own.push_back(std::move(e));
    }
    const DeclaredFramework* django = find_framework(frameworks, "django");
    if (!django || !django->runtime) {
        if (auto manage_py = django_manage_py(app.files, app.dir)) {
            if (!contains_name(project.framework_names, "django")) project.framework_names.emplace_back("django");
            project.framework_evidence["django"].push_back(
                evidence("marker-file", *manage_py, "manage.py sets DJANGO_SETTINGS_MODULE"));
        }
    }
    std::sort(project.framework_names.begin(), project.framework_names.end());
    for (const auto& [name, own] : project.framework_evidence) {
        project.evidence.insert(project.evidence.end(), own.begin(), own.end());
    }
    if (project.framework_names.size() >= 2) {
        project.diagnostics.push_back(diagnostics::zr101(project.framework_names, project.dir));
    }
}

}  // namespace

PythonProject analyze_python_directory(const fileset::FileSet& files, std::string_view dir,
                                       const std::optional<std::string>& entrypoint_option,
                                       PythonAnalysisBudget* budget, std::optional<ApplicationPyProject> pyproject,
                                       std::span<const std::string> application_dirs) {
    PythonProject project;
    project.dir = repo_path::display(dir);

    DirectoryManifests manifests =
        read_directory_manifests(files, dir, std::move(pyproject), budget, project.diagnostics);
    const std::optional<PyProject>& record = manifests.record;

    const PackageManagerChoice package_manager = decide_package_manager(record, manifests.discovery);
    if (package_manager.non_uv && package_manager.name)
        project.diagnostics.push_back(diagnostics::zr306(*package_manager.name, project.dir));

    const std::vector<DeclaredDep>& declared = manifests.collected.declared;
    // What is declared decides where FastAPI's app object is looked for; the
    // signs of the frameworks declared only for development come after.
    const bool fastapi = find_framework(declared_frameworks(declared, nullptr), "fastapi") != nullptr;
    std::optional<DiscoveryInputs> inputs;  // harvested once, when first needed
    // Without FastAPI declared, the caller's entrypoint, else [tool.fastapi]
    // entrypoint, naming another framework's app object (a Flask app, say)
    // is that application's entrypoint; FastAPI's search then goes on
    // without it.
    std::optional<std::string> tool_entrypoint =
        record && record->tool && record->tool->fastapi ? record->tool->fastapi->entrypoint : std::nullopt;
    std::optional<Entrypoint> hinted;
    std::optional<std::string> caller_entrypoint = entrypoint_option;
    if (!fastapi && caller_entrypoint) {
        hinted = framework_hint(files, dir, *caller_entrypoint);
        if (hinted) caller_entrypoint.reset();
    } else if (!fastapi && tool_entrypoint) {
        hinted = framework_hint(files, dir, *tool_entrypoint);
        if (hinted) {
            hinted->source = "tool-fastapi";
            tool_entrypoint.reset();
        }
    }
    EntrypointSearch search = search_fastapi_entrypoint(files, dir, caller_entrypoint, tool_entrypoint, record, fastapi,
                                                        application_dirs, inputs);
    const ApplicationView app{files, dir, search.resolution.has_value()};
    const std::vector<DeclaredFramework> frameworks = declared_frameworks(declared, &app);
    decide_frameworks(frameworks, declared, app, project);
    for (Evidence& e : setup_py_mentions(files, dir)) project.evidence.push_back(std::move(e));

    // FastAPI counts as declared, with its install path checked, only where
    // it is a technology.
    const DeclaredFramework* fastapi_framework = find_framework(frameworks, "fastapi");
    const bool fastapi_declared = fastapi_framework && fastapi_framework->technology;
    bool installable = true;
    if (fastapi_declared) {
        FastapiInstallCheck check = check_fastapi_install_path(declaration_groups(*fastapi_framework, declared),
                                                               package_manager.name, project.dir);
        installable = check.installable;
        append(project.diagnostics, check.diagnostics);
    }

    project.name = application_name(record);
    project.requires_python = python_constraint(record, manifests.collected);
    project.version_pins = python_pins(files, dir, budget ? &budget->pins : nullptr);
    if (project.requires_python) {
        append(project.diagnostics, check_requires_python(*project.requires_python, project.version_pins, project.dir));
    }

    append(project.diagnostics, search.diagnostics);
    project.evidence.insert(project.evidence.end(), search.evidence.begin(), search.evidence.end());
    if (auto finding = fastapi_finding(search, fastapi_declared, installable, project.dir)) {
        project.framework_findings.push_back(std::move(*finding));
    }
    if (!search.resolution && search.discovered && search.router_seen) {
        project.diagnostics.push_back(diagnostics::zr104(project.dir));
    }
    if (hinted) {
        project.entrypoint = std::move(hinted);
    } else if (!search.resolution && has_framework_target_search(project.framework_names)) {
        if (!inputs) inputs = discovery_inputs(files, dir, record, application_dirs);
        FrameworkTargetOutcome target = find_framework_target(files, dir, project.framework_names,
                                                              inputs->start_targets, inputs->nested_application_dirs);
        project.entrypoint = std::move(target.entrypoint);
        // The FastAPI search may have reported the same start command.
        for (Diagnostic& d : target.diagnostics) {
            if (std::find(project.diagnostics.begin(), project.diagnostics.end(), d) == project.diagnostics.end()) {
                project.diagnostics.push_back(std::move(d));
            }
        }
    }

    sort_evidence(project.evidence);
    for (auto& [name, own] : project.framework_evidence) sort_evidence(own);
    diagnostics::order_diagnostics(project.diagnostics);

    project.is_application = is_application_directory(record);
    project.dependency_set.ecosystem = "python";
    project.dependency_set.package_manager = package_manager.name;
    project.dependency_set.manifests = manifests.discovery.manifests;
    project.dependency_set.declared = std::move(manifests.collected.declared);
    return project;
}

namespace {

struct Candidates {
    std::set<std::string> dirs;
    // The pyproject.toml of each directory holding one, read once.
    std::map<std::string, ApplicationPyProject, std::less<>> pyprojects;
};

// Every directory holding a pyproject.toml that is a project (not only
// configuration of tools), plus every directory holding a requirements.txt,
// Pipfile or setup.py that no such pyproject.toml absorbs; the root alone
// when there is none and some Python file exists.
Candidates candidate_directories(const fileset::FileSet& files) {
    Candidates out;
    std::vector<std::string> pyprojects;
    for (const std::string& d : files.dirs_containing("pyproject.toml")) {
        ApplicationPyProject read = read_application_pyproject(files, d);
        const bool configuration_only = read.pyproject && is_tool_configuration_only(*read.pyproject);
        if (!configuration_only) pyprojects.push_back(d);
        out.pyprojects.emplace(d, std::move(read));
    }
    const std::set<std::string, std::less<>> pyproject_dirs(pyprojects.begin(), pyprojects.end());
    // A directory is absorbed by a pyproject.toml in itself or in a proper
    // ancestor other than the root. Looking up each ancestor keeps this
    // linear in the number of directories, however many manifests there are.
    auto absorbed = [&](std::string_view d) {
        if (pyproject_dirs.count(d) != 0) return true;
        for (std::size_t slash = d.find('/'); slash != std::string_view::npos; slash = d.find('/', slash + 1)) {
            if (pyproject_dirs.count(d.substr(0, slash)) != 0) return true;
        }
        return false;
    };
    std::set<std::string>& candidates = out.dirs;
    candidates.insert(pyprojects.begin(), pyprojects.end());
    for (const char* name : {"requirements.txt", "Pipfile", "setup.py"}) {
        for (const std::string& d : files.dirs_containing(name)) {
            if (!absorbed(d)) candidates.insert(d);
        }
    }
    if (candidates.empty()) {
        const bool any_py = std::any_of(files.entries.begin(), files.entries.end(), [](const auto& e) {
            return e.first.size() >= 3 && e.first.compare(e.first.size() - 3, 3, ".py") == 0;
        });
        if (any_py) candidates.insert("");
    }
    return out;
}

// Whether the caller's entrypoint goes to `dir`: the chosen application
// directory, else the directory holding the scan origin (the root only when
// the scan origin is the root). `origin` is "" for the root.
bool receives_caller_entrypoint(std::string_view dir, const std::optional<std::string>& application_dir,
                                std::string_view origin) {
    if (application_dir) return dir == *application_dir;
    if (dir.empty()) return origin.empty();
    return origin == dir || (origin.starts_with(dir) && origin.size() > dir.size() && origin[dir.size()] == '/');
}

}  // namespace

std::vector<PythonProject> analyze_python(const fileset::FileSet& files,
                                          const std::optional<std::string>& application_dir,
                                          std::string_view scan_origin, const std::optional<std::string>& entrypoint,
                                          std::vector<Diagnostic>* diagnostics) {
    const std::string_view origin = scan_origin == "." ? std::string_view() : scan_origin;
    std::vector<PythonProject> out;
    PythonAnalysisBudget budget;
    Candidates candidates = candidate_directories(files);
    const std::vector<std::string> dirs(candidates.dirs.begin(), candidates.dirs.end());
    bool delivered = false;
    out.reserve(dirs.size());
    for (const std::string& dir : dirs) {
        const bool receives = receives_caller_entrypoint(dir, application_dir, origin);
        delivered = delivered || receives;
        std::optional<ApplicationPyProject> pyproject;
        if (auto it = candidates.pyprojects.find(dir); it != candidates.pyprojects.end()) {
            pyproject = std::move(it->second);
        }
        out.push_back(analyze_python_directory(files, dir, receives ? entrypoint : std::nullopt, &budget,
                                               std::move(pyproject), dirs));
    }
    // An entrypoint given for a scan root that is no Python application goes
    // to the one FastAPI application, if there is exactly one.
    if (entrypoint && !delivered && !application_dir) {
        std::vector<std::size_t> fastapi;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i].is_application && contains_name(out[i].framework_names, "fastapi")) fastapi.push_back(i);
        }
        if (fastapi.size() == 1) {
            const std::size_t i = fastapi.front();
            out[i] = analyze_python_directory(files, dirs[i], entrypoint, &budget, std::nullopt, dirs);
        } else if (diagnostics) {
            std::vector<std::string> names;
            names.reserve(fastapi.size());
            for (const std::size_t i : fastapi) names.push_back(out[i].dir);
            diagnostics->push_back(diagnostics::zr114(
                *entrypoint,
                names.empty() ? std::string("no FastAPI application")
                              : "more than one FastAPI application could take it: " + diagnostics::join_list(names)));
        }
    }
    return out;
}

}  // namespace zorvan::python
