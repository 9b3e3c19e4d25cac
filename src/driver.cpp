#include "driver.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/assembly/assembly.hpp"
#include "ecosystems/assembly/candidate_scope.hpp"
#include "ecosystems/assembly/workspace_detection.hpp"
#include "ecosystems/node/node_analysis.hpp"
#include "ecosystems/python/manifest/python_analysis.hpp"
#include "fileset/walk.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "upload_root.hpp"

namespace zorvan {
namespace {

bool has_application_at(const std::vector<Application>& apps, std::string_view dir) {
    return std::any_of(apps.begin(), apps.end(), [&](const Application& a) { return a.application_dir == dir; });
}

}  // namespace

std::optional<std::string> resolve_application_dir(const std::string& option, const std::string& scan_origin,
                                                   const fileset::FileSet& files,
                                                   std::vector<Diagnostic>& diagnostics) {
    std::string text = option;
    std::replace(text.begin(), text.end(), '\\', '/');
    const repo_path::Normalised normalised = repo_path::normalise(text);
    const bool drive = text.size() >= 3 && text[1] == ':' && text[2] == '/';
    if (text.starts_with('/') || drive || normalised.escapes) {
        diagnostics.push_back(diagnostics::zr501(option));
        return std::nullopt;
    }
    std::string effective = normalised.path.empty() ? std::string(repo_path::internal(scan_origin))
                                                    : repo_path::join(scan_origin, normalised.path);
    if (effective.empty()) return effective;
    const std::string prefix = effective + "/";
    const auto it = files.entries.lower_bound(prefix);
    if (it == files.entries.end() || !it->first.starts_with(prefix)) {
        diagnostics.push_back(diagnostics::zr500(option));
        return std::nullopt;
    }
    return effective;
}

namespace {

// What went wrong while the file set was built: ZR800 when the scan root
// itself could not be had, ZR801 for each entry left out, ZR802 when the walk
// ran out of its file budget.
void report_file_set_problems(const fileset::FileSet& files, const ScanOptions& options,
                              std::vector<Diagnostic>& diagnostics) {
    for (const fileset::FileProblem& p : files.problems) {
        if (p.kind == fileset::FileProblemKind::ScanRootUnavailable) {
            diagnostics.push_back(diagnostics::zr800(p.message, p.path));
        } else {
            diagnostics.push_back(diagnostics::zr801(p.message, p.path));
        }
    }
    if (files.budget_exceeded) diagnostics.push_back(diagnostics::zr802(options.max_files.value_or(0)));
}

// The Node projects and workspaces; their problems are reported as ZR203,
// except those of files in test-data directories.
node::NodeAnalysis analyse_node(const fileset::FileSet& files, const ScanOptions& options,
                                const std::string& scan_origin, const std::optional<std::string>& effective_dir,
                                std::vector<Diagnostic>& diagnostics) {
    if (!options.node) return {};
    node::NodeAnalysis analysis = node::analyze_node(files);
    for (const node::NodeProblem& p : analysis.problems) {
        if (assembly::is_test_data_candidate(repo_path::parent(p.path), scan_origin, effective_dir)) continue;
        diagnostics.push_back(diagnostics::zr203(p.message, p.path));
    }
    return analysis;
}

// The candidates that may become applications. Test data is dropped whole (it
// stays a workspace member where a workspace declares it); what an enclosing
// workspace excludes without a lock file of its own stays a Python project
// but no application, and no Node project. Returns whether any candidate
// other than test data was found.
bool keep_application_candidates(const fileset::FileSet& files, const std::string& scan_origin,
                                 const std::optional<std::string>& effective_dir,
                                 const std::vector<node::NodeWorkspaceDeclaration>& node_workspaces,
                                 const std::vector<std::string>& uv_exclude,
                                 std::vector<python::PythonProject>& python_projects,
                                 std::vector<node::NodeProject>& node_projects) {
    const auto test_data = [&](std::string_view dir) {
        return assembly::is_test_data_candidate(dir, scan_origin, effective_dir);
    };
    std::erase_if(python_projects, [&](const python::PythonProject& p) { return test_data(p.dir); });
    std::erase_if(node_projects, [&](const node::NodeProject& p) { return test_data(p.dir); });
    const bool found_projects = !python_projects.empty() || !node_projects.empty();
    std::vector<std::string> candidates;
    candidates.reserve(python_projects.size() + node_projects.size());
    for (const python::PythonProject& p : python_projects) candidates.push_back(p.dir);
    for (const node::NodeProject& p : node_projects) candidates.push_back(p.dir);
    const std::vector<std::string> excluded =
        assembly::excluded_candidates(files, candidates, node_workspaces, uv_exclude);
    const auto is_excluded = [&](const std::string& dir) {
        return std::binary_search(excluded.begin(), excluded.end(), dir);
    };
    for (python::PythonProject& p : python_projects) {
        if (is_excluded(p.dir)) p.is_application = false;
    }
    std::erase_if(node_projects, [&](const node::NodeProject& p) { return is_excluded(p.dir); });
    return found_projects;
}

// ZR502 when the application_dir option names a directory that holds no
// detected application.
void check_requested_application(const ScanOptions& options, const std::optional<std::string>& effective_dir,
                                 const std::vector<Application>& applications, std::vector<Diagnostic>& diagnostics) {
    if (!effective_dir || !options.application_dir) return;
    if (!has_application_at(applications, repo_path::display(*effective_dir))) {
        diagnostics.push_back(diagnostics::zr502(*options.application_dir));
    }
}

// The scan-level diagnostics plus those of every project and application,
// in canonical order; ZR100 or ZR102 when no application was found. A
// project that did not become an application keeps only what is worth
// knowing without one.
std::vector<Diagnostic> collect_diagnostics(std::vector<Diagnostic> diagnostics,
                                            const std::vector<python::PythonProject>& python_projects,
                                            bool found_projects, const std::vector<Application>& applications) {
    for (const python::PythonProject& project : python_projects) {
        const bool application = has_application_at(applications, project.dir);
        const auto add = [&](const std::vector<Diagnostic>& found) {
            for (const Diagnostic& d : found) {
                if (application || assembly::reported_without_application(d)) diagnostics.push_back(d);
            }
        };
        add(project.diagnostics);
        for (const python::FrameworkFinding& finding : project.framework_findings) add(finding.diagnostics);
    }
    for (const Application& app : applications) {
        diagnostics.insert(diagnostics.end(), app.diagnostics.begin(), app.diagnostics.end());
    }
    diagnostics::order_diagnostics(diagnostics);
    if (applications.empty()) {
        diagnostics.push_back(found_projects ? diagnostics::zr102() : diagnostics::zr100());
        diagnostics::order_diagnostics(diagnostics);
    }
    return diagnostics;
}

}  // namespace

ScanResult run_driver(const fileset::FileSet& files, const ScanOptions& options, const std::string& root_text,
                      const std::string& upload_root, const std::string& scan_origin) {
    std::vector<Diagnostic> diagnostics;
    report_file_set_problems(files, options, diagnostics);
    // The application_dir option is resolved first, because test data it
    // names is analysed like any other directory; its diagnostics follow the
    // workspace's.
    std::vector<Diagnostic> application_dir_diagnostics;
    std::optional<std::string> effective_dir;
    if (options.application_dir) {
        effective_dir =
            resolve_application_dir(*options.application_dir, scan_origin, files, application_dir_diagnostics);
    }
    node::NodeAnalysis node_analysis = analyse_node(files, options, scan_origin, effective_dir, diagnostics);
    assembly::WorkspaceDetection detection =
        assembly::detect_workspace(files, node_analysis.workspaces, options.python, options.node);
    diagnostics.insert(diagnostics.end(), detection.diagnostics.begin(), detection.diagnostics.end());
    diagnostics.insert(diagnostics.end(), application_dir_diagnostics.begin(), application_dir_diagnostics.end());
    std::vector<python::PythonProject> python_projects;
    if (options.python) {
        python_projects = python::analyze_python(files, effective_dir, scan_origin, options.entrypoint, &diagnostics);
    }
    std::vector<node::NodeProject> node_projects = std::move(node_analysis.projects);
    const bool found_projects = keep_application_candidates(files, scan_origin, effective_dir, node_analysis.workspaces,
                                                            detection.uv_exclude, python_projects, node_projects);
    std::vector<Application> applications = assembly::assemble_applications(python_projects, node_projects);
    std::optional<Workspace> workspace = std::move(detection.workspace);
    // The workspace root is virtual unless it is itself an application.
    if (workspace) workspace->virtual_root = !has_application_at(applications, ".");
    check_requested_application(options, effective_dir, applications, diagnostics);
    // Files found unavailable only when an analyser read them.
    for (const fileset::FileProblem& p : files.read_problems) {
        diagnostics.push_back(diagnostics::zr801(p.message, p.path));
    }

    ScanResult result;
    result.root = root_text;
    result.upload_root = upload_root;
    result.scan_origin = scan_origin;
    result.workspace = std::move(workspace);
    result.diagnostics = collect_diagnostics(std::move(diagnostics), python_projects, found_projects, applications);
    result.applications = std::move(applications);
    return result;
}

namespace {

// One rule for both entry functions: a result is partial exactly when some
// entry or content was not seen or not read — an unreadable or omitted
// entry, an unsupplied content, a budget that cut the walk or a reading.
// A file read whole that does not parse is a diagnostic, not a gap.
std::string completeness(const fileset::FileSet& files, bool inventory_complete,
                         const std::vector<FileRequest>& requests) {
    const bool gap = !inventory_complete || files.budget_exceeded || files.incomplete || !files.problems.empty() ||
                     !files.read_problems.empty() || !requests.empty();
    return gap ? "partial" : "complete";
}

}  // namespace

ScanResult run_scan(const std::string& root, const ScanOptions& options) {
    const UploadRoot upload = resolve_upload_root(root, options.python, options.node);
    fileset::FileSet files = fileset::walk_directory(upload.walk_root, options.max_files, options.follow_symlinks,
                                                     options.extra_ignore_files, options.max_depth);
    ScanResult result = run_driver(files, options, root, upload.upload_root, upload.scan_origin);
    result.completeness = completeness(files, true, result.file_requests);
    return result;
}

ScanResult run_inventory_analysis(const fileset::FileSet& files, bool python, bool node, bool inventory_complete) {
    ScanResult result;
    if (files.has_pending_ignore_requests()) {
        result.root = ".";
    } else {
        result = run_driver(files, ScanOptions{.python = python, .node = node}, ".", ".", ".");
    }
    result.file_requests = files.take_file_requests();
    result.status = result.file_requests.empty() ? "complete" : "needs_files";
    result.completeness = completeness(files, inventory_complete, result.file_requests);
    return result;
}

}  // namespace zorvan
