/*
 * Turns analysed Python projects and Node packages into the final list of applications.
 * assemble_applications first makes one application per Python project flagged as an application.
 * It then merges each Node package into the application at the same directory, or starts a new
 * application for it. Finally it drops every application without a primary technology and sorts
 * the rest by directory. Technologies, dependency sets, build scripts, evidence and diagnostics
 * are kept in fixed sorted orders. add_technology and sort_evidence are the shared
 * merge-and-dedupe steps.
 */
#include "ecosystems/assembly/assembly.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::assembly {
namespace {

// These two markers recognise evidence of the form "workspace:<manifest> declares <declaration>".
// convert_evidence_string cuts the manifest path out from between them.
constexpr std::string_view kWorkspacePrefix = "workspace:";
constexpr std::string_view kDeclares = "package.json declares ";

// An absent string sorts before every present one.
int compare_optional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Both absent gives 0. One absent gives -1 or 1, so the absent side comes first.
    if (!a || !b) return static_cast<int>(a.has_value()) - static_cast<int>(b.has_value());
    return a->compare(*b);
}

void sort_technologies(std::vector<Technology>& technologies) {
    // Role is compared first, so "primary" technologies sort before "supporting" ones. Within a
    // role, entries are ordered by kind and then name.
    std::stable_sort(technologies.begin(), technologies.end(), [](const Technology& a, const Technology& b) {
        if (int c = a.role.compare(b.role)) return c < 0;
        if (int c = a.kind.compare(b.kind)) return c < 0;
        return a.name.compare(b.name) < 0;
    });
}

void sort_dependency_sets(std::vector<DependencySet>& sets) {
    std::stable_sort(sets.begin(), sets.end(), [](const DependencySet& a, const DependencySet& b) {
        if (int c = a.ecosystem.compare(b.ecosystem)) return c < 0;
        // Within an ecosystem, a set with no package manager sorts first.
        return compare_optional(a.package_manager, b.package_manager) < 0;
    });
}

bool has_primary(const Application& app) {
    return std::any_of(app.technologies.begin(), app.technologies.end(),
                       [](const Technology& t) { return t.role == "primary"; });
}

Application python_application(const python::PythonProject& project) {
    Application app;
    app.application_dir = project.dir;
    app.name = project.name;
    // The language entry is always supporting. A Python project without a framework therefore has
    // no primary technology, and assemble_applications drops it unless a Node package adds one.
    app.technologies.push_back({"python", "language", "supporting", "high", project.evidence});
    std::vector<std::string> names = project.framework_names;
    for (const auto& finding : project.framework_findings) names.push_back(finding.name);
    // Names from the project's own list and from its findings are sorted and deduplicated, so each
    // framework becomes exactly one technology.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
        const auto finding = std::find_if(project.framework_findings.begin(), project.framework_findings.end(),
                                          [&](const python::FrameworkFinding& f) { return f.name == name; });
        // A finding's confidence and evidence take precedence. A name known only from
        // framework_names gets "high" confidence and its recorded framework evidence, or none.
        if (finding != project.framework_findings.end()) {
            app.technologies.push_back({name, "framework", "primary", finding->confidence, finding->evidence});
        } else {
            const auto own = project.framework_evidence.find(name);
            app.technologies.push_back(
                {name, "framework", "primary", "high",
                 own != project.framework_evidence.end() ? own->second : std::vector<Evidence>{}});
        }
    }
    sort_technologies(app.technologies);
    // The first finding with an entrypoint wins, and the project's own entrypoint is only the
    // fallback.
    for (const auto& finding : project.framework_findings) {
        if (finding.entrypoint) {
            app.entrypoint = finding.entrypoint;
            break;
        }
    }
    if (!app.entrypoint) app.entrypoint = project.entrypoint;
    app.dependencies.push_back(project.dependency_set);
    app.env_vars = project.env_vars;
    app.python = PythonInfo{project.requires_python, project.version_pins};
    app.evidence = project.evidence;
    app.diagnostics = project.diagnostics;
    for (const auto& finding : project.framework_findings) {
        app.diagnostics.insert(app.diagnostics.end(), finding.diagnostics.begin(), finding.diagnostics.end());
    }
    // Project and finding diagnostics are concatenated first, so a diagnostic reported by both is
    // collapsed here.
    diagnostics::order_diagnostics(app.diagnostics);
    return app;
}

void add_node_dependency_set(Application& app, const node::NodeProject& package) {
    DependencySet set;
    set.ecosystem = "node";
    if (package.package_manager.package_manager) {
        set.package_manager = package.package_manager.package_manager;
        set.package_manager_version = package.package_manager.package_manager_version;
    }
    set.manifests.push_back({package.manifest_path, "package-json"});
    // The later stable sort by group then name keeps the groups in this same order, since
    // "dependencies" < "devDependencies" < "optionalDependencies" lexicographically.
    const std::pair<const char*, const node::StringMap*> groups[] = {
        {"dependencies", &package.dependencies},
        {"devDependencies", &package.dev_dependencies},
        {"optionalDependencies", &package.optional_dependencies},
    };
    for (const auto& [group, map] : groups) {
        for (const auto& [name, spec] : *map) {
            // raw joins name and spec, so "react" with "^18.2.0" gives "react@^18.2.0". Only the
            // manifest path is recorded, with no span.
            set.declared.push_back(DeclaredDep{name,
                                               std::string(name).append("@").append(spec),
                                               spec,
                                               {},
                                               std::nullopt,
                                               group,
                                               SourceRef{package.manifest_path, std::nullopt}});
        }
    }
    std::stable_sort(set.declared.begin(), set.declared.end(), [](const DeclaredDep& a, const DeclaredDep& b) {
        if (int c = a.group.compare(b.group)) return c < 0;
        return a.name.compare(b.name) < 0;
    });
    app.dependencies.push_back(std::move(set));
}

void add_cross_inertia(Application& app, const node::NodeProject& package) {
    // The pointers into app.dependencies stay valid because the vector is not changed while they
    // are held. merge_node_package calls this before it appends the Node set.
    std::vector<const DeclaredDep*> declared;
    for (const DependencySet& set : app.dependencies) {
        if (set.ecosystem != "python") continue;
        for (const DeclaredDep& dep : set.declared) {
            if (dep.name == "cross-inertia") declared.push_back(&dep);
        }
    }
    // Both sides are required: a Python dependency named cross-inertia and a Node package that
    // declares inertia. Otherwise nothing is added.
    if (declared.empty() || !package.inertia_declared) return;
    Technology tech{"cross-inertia", "integration", "supporting", "high", {}};
    // Only the first candidate named inertia contributes evidence.
    for (const auto& candidate : package.candidates) {
        if (candidate.name != "inertia") continue;
        for (const std::string& e : candidate.evidence) {
            tech.evidence.push_back(convert_evidence_string(e, package.manifest_path));
        }
        break;
    }
    for (const DeclaredDep* dep : declared) {
        tech.evidence.push_back(
            {"dependency-declared", dep->source.path, dep->source.span, dep->raw + " in `" + dep->group + "`"});
    }
    add_technology(app.technologies, std::move(tech));
}

void merge_node_package(Application& app, const node::NodeProject& package, std::size_t primary_count) {
    app.node = NodeInfo{package.requires_node, package.version_pins};
    const bool had_primary = has_primary(app);
    // If the application already had a primary technology, any existing name is kept. Otherwise it
    // is kept only when the package brings no primary and is not standalone Vite. When it is not
    // kept, the package name replaces it, but only if the package has one.
    const bool keep_name =
        had_primary ? app.name.has_value() : app.name.has_value() && primary_count == 0 && !package.vite_standalone;
    if (!keep_name && package.name) app.name = package.name;
    const bool framework_backed = primary_count > 0 || had_primary;
    for (const auto& candidate : package.candidates) {
        // Inertia candidates are handled by add_cross_inertia instead.
        if (candidate.name == "inertia") continue;
        Technology tech;
        tech.name = candidate.name;
        tech.kind = candidate.kind;
        // Vite becomes primary only for a standalone Vite package with no primary framework on
        // either side; next to a framework it stays supporting.
        const bool primary =
            candidate.role == "primary" || (candidate.name == "vite" && package.vite_standalone && !framework_backed);
        tech.role = primary ? "primary" : "supporting";
        tech.confidence = "high";
        for (const std::string& e : candidate.evidence) {
            tech.evidence.push_back(convert_evidence_string(e, package.manifest_path));
        }
        add_technology(app.technologies, std::move(tech));
    }
    add_cross_inertia(app, package);
    add_node_dependency_set(app, package);
    if (const auto build = package.scripts.find("build"); build != package.scripts.end()) {
        // back() is the Node set appended just above. This must run before sort_dependency_sets
        // reorders the sets.
        const DependencySet& set = app.dependencies.back();
        app.build_scripts.push_back(BuildScript{"build", build->second, set.package_manager,
                                                set.package_manager_version, build_script_argv(build->second),
                                                SourceRef{package.manifest_path, std::nullopt}});
    }
    // More than one package-manager candidate is reported as ZR308, listing all of them.
    if (package.package_manager.candidates.size() > 1) {
        app.diagnostics.push_back(diagnostics::zr308(package.package_manager.candidates, package.dir));
    }
    sort_technologies(app.technologies);
    sort_dependency_sets(app.dependencies);
    std::stable_sort(app.build_scripts.begin(), app.build_scripts.end(),
                     [](const BuildScript& a, const BuildScript& b) { return a.name.compare(b.name) < 0; });
    // Application evidence is rebuilt from every technology's evidence, then sorted and
    // deduplicated, so evidence shared by two technologies appears once.
    app.evidence.clear();
    for (const Technology& tech : app.technologies) {
        app.evidence.insert(app.evidence.end(), tech.evidence.begin(), tech.evidence.end());
    }
    sort_evidence(app.evidence);
    std::vector<std::string> primaries;
    for (const Technology& tech : app.technologies) {
        if (tech.role == "primary") primaries.push_back(tech.name);
    }
    // Two or more primaries, for example a Python framework plus a Node framework, give ZR101
    // naming all of them in technology order.
    if (primaries.size() >= 2) app.diagnostics.push_back(diagnostics::zr101(primaries, app.application_dir));
    diagnostics::order_diagnostics(app.diagnostics);
}

}  // namespace

void sort_evidence(std::vector<Evidence>& evidence) {
    // Sorting by path, kind and detail makes duplicates adjacent, so unique then removes every
    // repeat and keeps the first.
    std::stable_sort(evidence.begin(), evidence.end(), [](const Evidence& a, const Evidence& b) {
        if (int c = a.path.compare(b.path)) return c < 0;
        if (int c = a.kind.compare(b.kind)) return c < 0;
        return a.detail.compare(b.detail) < 0;
    });
    evidence.erase(std::unique(evidence.begin(), evidence.end(),
                               [](const Evidence& a, const Evidence& b) {
                                   return a.kind == b.kind && a.path == b.path && a.detail == b.detail;
                               }),
                   evidence.end());
}

void add_technology(std::vector<Technology>& technologies, Technology technology) {
    // Identity is name plus kind; role and confidence do not distinguish entries.
    auto existing = std::find_if(technologies.begin(), technologies.end(), [&](const Technology& t) {
        return t.name == technology.name && t.kind == technology.kind;
    });
    if (existing == technologies.end()) {
        technologies.push_back(std::move(technology));
        return;
    }
    // A role can be raised to primary but never lowered. The existing confidence is kept.
    if (technology.role == "primary") existing->role = "primary";
    existing->evidence.insert(existing->evidence.end(), std::make_move_iterator(technology.evidence.begin()),
                              std::make_move_iterator(technology.evidence.end()));
    sort_evidence(existing->evidence);
}

Evidence convert_evidence_string(const std::string& text, const std::string& manifest_path) {
    Evidence e;
    e.detail = text;
    const bool prefixed = text.size() >= 7;
    if (prefixed && (text.starts_with("config:") || text.starts_with("marker:"))) {
        e.kind = "marker-file";
        // "config:" and "marker:" are seven characters, so substr(7) leaves just the path.
        e.path = text.substr(7);
    } else if (text.starts_with(kWorkspacePrefix) && text.find(kDeclares) != std::string::npos) {
        // "workspace:" + the declaring manifest + " declares " + the declaration.
        e.kind = "dependency-declared";
        // end falls just after "package.json" inside the declares marker. For example,
        // "workspace:apps/web/package.json declares x" yields the path "apps/web/package.json".
        const std::size_t end = text.find(kDeclares) + std::string_view("package.json").size();
        e.path = text.substr(kWorkspacePrefix.size(), end - kWorkspacePrefix.size());
    } else if (prefixed && text.starts_with("script:")) {
        e.kind = "build-script";
        e.path = manifest_path;
    } else if (text.starts_with("source-files:")) {
        // Source files of the package left out of the list: the package
        // directory and how many there are.
        e.kind = "source-files";
        const auto slash = manifest_path.rfind('/');
        // The package directory is the manifest's parent, or "." for a manifest at the root.
        // substr(13) drops the "source-files:" prefix from the detail.
        e.path = slash == std::string::npos ? "." : manifest_path.substr(0, slash);
        e.detail = text.substr(13);
    } else if (text.find("Dependencies:") != std::string::npos ||
               (prefixed && (text.starts_with("dependency:") || text.starts_with("dependencies:")))) {
        e.kind = "dependency-declared";
        e.path = manifest_path;
    } else if (text.find_first_of("/.") != std::string::npos) {
        e.kind = "marker-file";
        e.path = text;
    } else {
        e.kind = "marker-file";
        e.path = manifest_path;
    }
    return e;
}

std::optional<std::vector<std::string>> build_script_argv(std::string_view command) {
    // Commands with pipes, redirection, quoting, escapes, substitution or line breaks get no argv.
    // For example, "vite build --mode prod" gives four words, while "tsc && vite build" gives
    // none.
    if (command.empty() || command.find_first_of("|&;<>()$\\`\"'\n\r") != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> words;
    for (std::string_view word : text::split_whitespace(command)) words.emplace_back(word);
    // An all-whitespace command splits into no words and so gets no argv.
    if (words.empty()) return std::nullopt;
    return words;
}

std::vector<Application> assemble_applications(const std::vector<python::PythonProject>& python_projects,
                                               const std::vector<node::NodeProject>& node_projects) {
    std::vector<Application> apps;
    // Python applications are made first, so a Node package in the same directory merges into them
    // instead of creating a second application.
    for (const auto& project : python_projects) {
        if (project.is_application) apps.push_back(python_application(project));
    }
    for (const auto& package : node_projects) {
        // A primary framework or server framework makes the package an application.
        const auto primary_count = static_cast<std::size_t>(
            std::count_if(package.candidates.begin(), package.candidates.end(),
                          [](const node::TechnologyCandidate& c) { return c.role == "primary"; }));
        auto app = std::find_if(apps.begin(), apps.end(),
                                [&](const Application& a) { return a.application_dir == package.dir; });
        if (app == apps.end()) {
            // A Node package without a primary candidate that is not standalone Vite is skipped
            // when no application exists at its directory.
            if (primary_count == 0 && !package.vite_standalone) continue;
            Application fresh;
            fresh.application_dir = package.dir;
            fresh.name = package.name;
            apps.push_back(std::move(fresh));
            // app is reassigned after push_back, since growing apps can invalidate the earlier
            // iterator.
            app = apps.end() - 1;
        }
        merge_node_package(*app, package, primary_count);
    }
    // Only applications whose technologies ended up with a primary role survive.
    std::erase_if(apps, [](const Application& a) { return !has_primary(a); });
    // Sorted by directory. The stable sort keeps entries with equal directories in creation order.
    std::stable_sort(apps.begin(), apps.end(), [](const Application& a, const Application& b) {
        return a.application_dir.compare(b.application_dir) < 0;
    });
    return apps;
}

}  // namespace zorvan::assembly
