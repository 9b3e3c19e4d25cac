#include "driver.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/assembly/assembly.hpp"
#include "ecosystems/node/node_analysis.hpp"
#include "ecosystems/python/manifest/python_analysis.hpp"
#include "ecosystems/python/manifest/workspace_detection.hpp"
#include "fileset/walk.hpp"

namespace zorvan {
namespace {

bool has_prefix(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool has_application_at(const std::vector<Application>& apps, std::string_view dir) {
    return std::any_of(apps.begin(), apps.end(), [&](const Application& a) { return a.application_dir == dir; });
}

}  // namespace

std::optional<std::string> resolve_application_dir(const std::string& option, const std::string& scan_origin,
                                                   const FileSet& files, std::vector<Diagnostic>& diagnostics) {
    std::string text = option;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::vector<std::string_view> kept;
    bool escaped = false;
    std::string_view rest = text;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view comp = rest.substr(0, slash);
        if (comp == "..") {
            if (kept.empty()) {
                escaped = true;
            } else {
                kept.pop_back();
            }
        } else if (!comp.empty() && comp != ".") {
            kept.push_back(comp);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string normalised;
    if (escaped) {
        normalised = "..";
    } else {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i) normalised.push_back('/');
            normalised.append(kept[i]);
        }
        if (normalised.empty()) normalised = ".";
    }
    const bool drive = text.size() >= 3 && text[1] == ':' && text[2] == '/';
    if (has_prefix(text, "/") || drive || normalised == "..") {
        diagnostics.push_back(diag::zr501(option));
        return std::nullopt;
    }
    const bool origin_is_root = scan_origin.empty() || scan_origin == ".";
    std::string effective;
    if (origin_is_root) {
        effective = normalised == "." ? "" : normalised;
    } else if (normalised == ".") {
        effective = scan_origin;
    } else {
        effective = scan_origin + "/" + normalised;
    }
    if (effective.empty()) return effective;
    const std::string prefix = effective + "/";
    const auto it = files.entries.lower_bound(prefix);
    if (it == files.entries.end() || !has_prefix(it->first, prefix)) {
        diagnostics.push_back(diag::zr500(option));
        return std::nullopt;
    }
    return effective;
}

ScanResult run_driver(const FileSet& files, const ScanOptions& options, const std::string& root_text,
                      const std::string& upload_root, const std::string& scan_origin) {
    std::vector<Diagnostic> diagnostics;
    // Phase 1: what went wrong while the file set was built.
    for (const FileProblem& p : files.problems) {
        if (p.message.find("scan root") != std::string::npos) {
            diagnostics.push_back(diag::zr800(p.message, p.path));
        } else {
            diagnostics.push_back(diag::zr801(p.message, p.path));
        }
    }
    // Phase 2: the walk budget.
    if (files.budget_exceeded) diagnostics.push_back(diag::zr802(options.max_files.value_or(0)));
    // Phase 3: Node analysis; its problems are reported as ZR203.
    node::NodeAnalysis node_analysis;
    if (options.node) {
        node_analysis = node::analyze_node(files);
        for (const node::NodeProblem& p : node_analysis.problems) diagnostics.push_back(diag::zr203(p.message, p.path));
    }
    // Phase 4: the workspace declared at the root.
    WorkspaceDetection detection = detect_workspace(files, node_analysis.workspaces, options.python, options.node);
    diagnostics.insert(diagnostics.end(), detection.diagnostics.begin(), detection.diagnostics.end());
    std::optional<Workspace> workspace = std::move(detection.workspace);
    // Phase 5: the application_dir option.
    std::optional<std::string> effective_dir;
    if (options.application_dir) {
        effective_dir = resolve_application_dir(*options.application_dir, scan_origin, files, diagnostics);
    }
    // Phase 6: Python analysis.
    std::vector<python::PythonProject> python_projects;
    if (options.python) {
        python_projects = python::analyze_python(files, effective_dir, scan_origin, options.entrypoint);
    }
    // Phase 7: assembly.
    std::vector<Application> applications = assembly::assemble_applications(python_projects, node_analysis.projects);
    // Phase 8: whether the workspace root is itself an application.
    if (workspace) workspace->virtual_root = !has_application_at(applications, ".");
    // Phase 9.
    if (effective_dir) {
        const std::string dir = effective_dir->empty() ? "." : *effective_dir;
        if (!has_application_at(applications, dir)) diagnostics.push_back(diag::zr502(*options.application_dir));
    }
    // Phase 10: collect and order.
    for (const python::PythonProject& project : python_projects) {
        diagnostics.insert(diagnostics.end(), project.diagnostics.begin(), project.diagnostics.end());
        for (const python::FrameworkFinding& finding : project.framework_findings) {
            diagnostics.insert(diagnostics.end(), finding.diagnostics.begin(), finding.diagnostics.end());
        }
    }
    for (const Application& app : applications) {
        diagnostics.insert(diagnostics.end(), app.diagnostics.begin(), app.diagnostics.end());
    }
    diag::order_diagnostics(diagnostics);
    // Phase 11.
    if (applications.empty()) {
        const bool found_projects = !python_projects.empty() || !node_analysis.projects.empty();
        diagnostics.push_back(found_projects ? diag::zr102() : diag::zr100());
        diag::order_diagnostics(diagnostics);
    }
    ScanResult result;
    result.root = root_text;
    result.upload_root = upload_root;
    result.scan_origin = scan_origin;
    result.workspace = std::move(workspace);
    result.applications = std::move(applications);
    result.diagnostics = std::move(diagnostics);
    return result;
}

namespace {

// One rule for both entry functions: a result is partial exactly when some
// entry or content was not seen or not read — an unreadable or omitted
// entry, an unsupplied content, a budget that cut the walk or a reading.
// A file read whole that does not parse is a diagnostic, not a gap.
std::string completeness(const FileSet& files, bool inventory_complete, const std::vector<FileRequest>& requests) {
    const bool gap = !inventory_complete || files.budget_exceeded || files.incomplete || !files.problems.empty() ||
                     !requests.empty();
    return gap ? "partial" : "complete";
}

}  // namespace

ScanResult run_scan(const std::string& root, const ScanOptions& options) {
    const UploadRoot upload = resolve_upload_root(root, options.python, options.node);
    FileSet files = walk_directory(upload.walk_root, options.max_files, options.follow_symlinks,
                                   options.extra_ignore_files, options.max_depth);
    ScanResult result = run_driver(files, options, root, upload.upload_root, upload.scan_origin);
    result.completeness = completeness(files, true, result.file_requests);
    return result;
}

ScanResult run_inventory_analysis(const FileSet& files, bool python, bool node, bool inventory_complete) {
    ScanResult result;
    if (files.has_pending_ignore_requests()) {
        result.root = ".";
    } else {
        ScanOptions options;
        options.python = python;
        options.node = node;
        result = run_driver(files, options, ".", ".", ".");
    }
    result.file_requests = files.take_file_requests();
    result.status = result.file_requests.empty() ? "complete" : "needs_files";
    result.completeness = completeness(files, inventory_complete, result.file_requests);
    return result;
}

}  // namespace zorvan
