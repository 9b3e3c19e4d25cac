#include "ecosystems/python/manifest/python_analysis.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/entrypoint/entrypoint.hpp"
#include "ecosystems/python/manifest/dependency_sources.hpp"
#include "ecosystems/python/manifest/discovery.hpp"
#include "ecosystems/python/manifest/pyproject.hpp"
#include "ecosystems/python/manifest/requirement.hpp"
#include "ecosystems/python/norm/pins.hpp"

namespace zorvan::python {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string display(std::string_view dir) { return dir.empty() ? std::string(".") : std::string(dir); }

Evidence evidence(std::string kind, std::string path, std::string detail) {
    return Evidence{std::move(kind), std::move(path), std::nullopt, std::move(detail)};
}

// Package manager and whether it earns ZR306.
std::pair<std::optional<std::string>, bool> decide_package_manager(const std::optional<PyProject>& record,
                                                                   const ManifestDiscovery& discovery) {
    if (record) {
        const std::string backend =
            record->build_system && record->build_system->build_backend ? *record->build_system->build_backend : "";
        const bool poetry_table = record->tool && record->tool->poetry;
        if (poetry_table || (backend.size() >= 6 && starts_with(backend, "poetry"))) return {"poetry", true};
        if ((record->tool && record->tool->pdm) || starts_with(backend, "pdm")) return {"pdm", true};
    }
    auto has_kind = [&](std::string_view kind) {
        return std::any_of(discovery.manifests.begin(), discovery.manifests.end(),
                           [&](const ManifestRef& m) { return m.kind == kind; });
    };
    if (has_kind("pipfile")) return {"pipenv", true};
    if (discovery.pyproject_path) return {"uv", false};
    if (has_kind("inline-script")) return {"uv", false};
    if (!discovery.requirements_files.empty()) return {"pip", false};
    return {std::nullopt, false};
}

std::optional<std::string> poetry_name(const PyProject& record) {
    if (!record.tool || !record.tool->poetry) return std::nullopt;
    const TomlValue* name = record.tool->poetry->find("name");
    if (!name || !name->is_string()) return std::nullopt;
    return name->text;
}

Entrypoint entrypoint_of(const EntrypointResolution& r) {
    Entrypoint e;
    e.kind = "asgi";
    e.module = r.module;
    e.attribute = r.attribute;
    e.is_factory = r.is_factory;
    e.import_root = r.import_root;
    switch (r.origin) {
        case EntrypointOrigin::Hint: e.source = "hint"; break;
        case EntrypointOrigin::ToolFastapi: e.source = "tool-fastapi"; break;
        default: e.source = "inferred"; break;
    }
    e.as_string = r.module + ":" + r.attribute;
    return e;
}

void append(std::vector<Diagnostic>& to, const std::vector<Diagnostic>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

PythonProject analyze_python_directory(const FileSet& files, std::string_view dir,
                                       const std::optional<std::string>& entrypoint_option,
                                       PythonAnalysisBudget* budget) {
    PythonProject project;
    project.dir = display(dir);

    const ManifestDiscovery discovery = discover_python_manifests(files, dir);
    std::optional<PyProject> record;
    if (discovery.pyproject_path) {
        ApplicationPyProject read = read_application_pyproject(files, dir);
        if (read.diagnostic) project.diagnostics.push_back(std::move(*read.diagnostic));
        record = std::move(read.pyproject);
    }

    CollectedDependencies collected = collect_python_dependencies(files, dir, discovery, record, budget ? &budget->requirements : nullptr);
    if (collected.zr300) project.diagnostics.push_back(std::move(*collected.zr300));

    const auto [package_manager, non_uv] = decide_package_manager(record, discovery);
    if (non_uv) project.diagnostics.push_back(diag::zr306(*package_manager, project.dir));

    std::vector<std::string> fastapi_groups;
    for (const DeclaredDep& dep : collected.declared) {
        std::string framework;
        if (dep.name == "fastapi" || dep.name == "fastapi-slim") {
            framework = "fastapi";
            fastapi_groups.push_back(dep.group);
        } else if (dep.name == "flask" || dep.name == "django") {
            framework = dep.name;
        } else {
            continue;
        }
        if (std::find(project.framework_names.begin(), project.framework_names.end(), framework) ==
            project.framework_names.end()) {
            project.framework_names.push_back(framework);
        }
        project.evidence.push_back(evidence("dependency-declared", dep.source.path, dep.raw + " in `" + dep.group + "`"));
    }

    const std::string manage_py = join_repo_path(dir, "manage.py");
    if (files.contains(manage_py)) {
        const auto text = files.read_text(manage_py);
        const bool has_django =
            std::find(project.framework_names.begin(), project.framework_names.end(), "django") !=
            project.framework_names.end();
        if (text && text->find("DJANGO_SETTINGS_MODULE") != std::string::npos && !has_django) {
            project.framework_names.push_back("django");
            project.evidence.push_back(evidence("marker-file", manage_py, "manage.py sets DJANGO_SETTINGS_MODULE"));
        }
    }
    const std::string setup_py = join_repo_path(dir, "setup.py");
    if (files.contains(setup_py)) {
        if (const auto text = files.read_text(setup_py)) {
            for (const std::string& name : scan_setup_py(*text)) {
                project.evidence.push_back(
                    evidence("marker-file", setup_py, "setup.py mentions " + name + " (string scan; not executed)"));
            }
        }
    }

    std::sort(project.framework_names.begin(), project.framework_names.end());
    if (project.framework_names.size() >= 2) {
        project.diagnostics.push_back(diag::zr101(project.framework_names, project.dir));
    }

    const bool fastapi_declared = !fastapi_groups.empty();
    bool installable = true;
    if (fastapi_declared) {
        FastapiInstallCheck check = check_fastapi_install_path(fastapi_groups, package_manager, project.dir);
        installable = check.installable;
        append(project.diagnostics, check.diagnostics);
    }

    if (record && record->project && record->project->name) {
        project.name = record->project->name;
    } else if (record) {
        project.name = poetry_name(*record);
    }

    if (record && record->project && record->project->requires_python) {
        project.requires_python = record->project->requires_python;
    } else {
        project.requires_python = collected.inline_requires_python;
    }

    project.version_pins = python_pins(files, dir, budget ? &budget->pins : nullptr);
    if (project.requires_python) {
        append(project.diagnostics, check_requires_python(*project.requires_python, project.version_pins, project.dir));
    }

    // The FastAPI application object.
    const std::optional<std::string> tool_entrypoint =
        record && record->tool && record->tool->fastapi ? record->tool->fastapi->entrypoint : std::nullopt;
    const bool resolve = entrypoint_option || fastapi_declared || files.mode == FileSetMode::Disk;
    if (fastapi_declared && files.mode == FileSetMode::Inventory) files.enable_script_discovery();
    std::optional<EntrypointResolution> resolution;
    bool router_seen = false;
    bool discovered = false;
    auto try_configured = [&](const std::string& configured, const char* label) {
        request_configured_entrypoint_files(files, dir, configured);
        auto outcome = resolve_configured_entrypoint(files, dir, configured, label);
        if (outcome.resolution) {
            resolution = std::move(outcome.resolution);
        } else {
            append(project.diagnostics, outcome.diagnostics);
        }
    };
    auto discover = [&] {
        DiscoveryOutcome outcome = discover_entrypoint(files, dir);
        append(project.diagnostics, outcome.diagnostics);
        project.evidence.insert(project.evidence.end(), outcome.evidence.begin(), outcome.evidence.end());
        router_seen = outcome.router_seen;
        resolution = std::move(outcome.resolution);
        discovered = true;
    };
    if (resolve) {
        if (entrypoint_option) try_configured(*entrypoint_option, "hint");
        if (!resolution && tool_entrypoint) try_configured(*tool_entrypoint, "tool-fastapi");
        if (!resolution) discover();
    } else if (tool_entrypoint) {
        try_configured(*tool_entrypoint, "tool-fastapi");
        if (!resolution) discover();
    }
    if (resolution) {
        FrameworkFinding finding;
        finding.name = "fastapi";
        if (!fastapi_declared) {
            finding.confidence = "low";
        } else {
            const int penalties = (resolution->origin == EntrypointOrigin::StaticSearch) +
                                  static_cast<int>(resolution->is_factory) + static_cast<int>(!installable);
            finding.confidence = penalties == 0 ? "high" : penalties == 1 ? "medium" : "low";
        }
        finding.entrypoint = entrypoint_of(*resolution);
        finding.evidence = std::move(resolution->evidence);
        finding.diagnostics = std::move(resolution->diagnostics);
        project.framework_findings.push_back(std::move(finding));
    } else if (discovered || fastapi_declared) {
        if (fastapi_declared) {
            FrameworkFinding finding;
            finding.name = "fastapi";
            finding.confidence = installable ? "medium" : "low";
            finding.diagnostics.push_back(diag::zr103("fastapi", project.dir));
            project.framework_findings.push_back(std::move(finding));
        }
        if (router_seen) project.diagnostics.push_back(diag::zr104(project.dir));
    }

    std::stable_sort(project.evidence.begin(), project.evidence.end(), [](const Evidence& a, const Evidence& b) {
        if (int c = a.path.compare(b.path)) return c < 0;
        return a.kind.compare(b.kind) < 0;
    });
    diag::order_diagnostics(project.diagnostics);

    project.is_application = !(record && is_workspace_root(*record) && !has_project_table(*record));
    project.dependency_set.ecosystem = "python";
    project.dependency_set.package_manager = package_manager;
    project.dependency_set.manifests = discovery.manifests;
    project.dependency_set.declared = std::move(collected.declared);
    return project;
}

std::vector<PythonProject> analyze_python(const FileSet& files, const std::optional<std::string>& application_dir,
                                          std::string_view scan_origin, const std::optional<std::string>& entrypoint) {
    const std::vector<std::string> pyprojects = files.dirs_containing("pyproject.toml");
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
    std::set<std::string> candidates(pyprojects.begin(), pyprojects.end());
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
    const std::string origin = scan_origin == "." ? "" : std::string(scan_origin);
    std::vector<PythonProject> out;
    PythonAnalysisBudget budget;
    for (const std::string& dir : candidates) {
        bool receives;
        if (application_dir) {
            receives = dir == *application_dir;
        } else if (dir.empty()) {
            receives = origin.empty();
        } else {
            receives = origin == dir || starts_with(origin, dir + "/");
        }
        out.push_back(analyze_python_directory(files, dir, receives ? entrypoint : std::nullopt, &budget));
    }
    return out;
}

}  // namespace zorvan::python
