#include "diagnostics/diagnostics.hpp"

#include <algorithm>

namespace zorvan::diag {
namespace {

constexpr std::string_view kInfo = "info";
constexpr std::string_view kWarning = "warning";
constexpr std::string_view kError = "error";

// Fills each "{}" of the template with the next argument.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(tmpl.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
            out.append(*arg++);
            ++i;
        } else {
            out.push_back(tmpl[i]);
        }
    }
    return out;
}

Diagnostic make(std::string_view code, std::string_view severity, std::string message,
                std::optional<std::string_view> path = std::nullopt) {
    Diagnostic d;
    d.code = code;
    d.severity = severity;
    d.message = std::move(message);
    if (path) d.path = std::string(*path);
    return d;
}

}  // namespace

std::string join_list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

Diagnostic zr100() {
    return make("ZR100", kInfo, "no recognizable application manifest found in scan root");
}
Diagnostic zr101(const std::vector<std::string>& technologies, std::string_view app_dir) {
    return make("ZR101", kWarning,
                fill("multiple primary technologies detected in one application: {}", {join_list(technologies)}),
                app_dir);
}
Diagnostic zr102() {
    return make("ZR102", kInfo, "project manifests found, but no supported application was detected");
}
Diagnostic zr103(std::string_view framework, std::string_view app_dir) {
    return make("ZR103", kError, fill("{} dependency declared but no app object found", {framework}), app_dir);
}
Diagnostic zr104(std::string_view app_dir) {
    return make("ZR104", kInfo, "APIRouter usage found but no FastAPI app (router-only)", app_dir);
}
Diagnostic zr111(std::string_view entrypoint, std::string_view module_file) {
    return make("ZR111", kInfo,
                fill("entrypoint {} is resolvable statically but not discoverable by runtime conventions; "
                     "suggest adding `[tool.fastapi] entrypoint = \"{}\"` to pyproject.toml",
                     {entrypoint, entrypoint}),
                module_file);
}
Diagnostic zr112(std::string_view attribute, std::string_view module_file) {
    return make("ZR112", kWarning,
                fill("factory-only entrypoint `{}`: convention-based runners (fastapi run) call instances, "
                     "not factories",
                     {attribute}),
                module_file);
}
Diagnostic zr200(std::string_view parser_message, std::string_view module_file, const Span& span) {
    Diagnostic d = make("ZR200", kError, fill("Python syntax error: {}", {parser_message}), module_file);
    d.span = span;
    return d;
}
Diagnostic zr201(std::string_view toml_message, std::string_view pyproject_path) {
    return make("ZR201", kError, fill("pyproject.toml is not valid TOML: {}", {toml_message}), pyproject_path);
}
Diagnostic zr202(std::string_view pyproject_path) {
    return make("ZR202", kWarning, "pyproject.toml has no [project] table (and is not a workspace root)",
                pyproject_path);
}
Diagnostic zr203(std::string_view node_message, std::string_view path) {
    return make("ZR203", kWarning,
                fill("Node manifest or workspace metadata could not be parsed: {}", {node_message}), path);
}
Diagnostic zr300(std::string_view app_dir) {
    return make("ZR300", kWarning, "both pyproject.toml and requirements.txt declare dependencies at the same root",
                app_dir);
}
Diagnostic zr301(std::string_view framework, std::string_view group, std::string_view app_dir) {
    return make("ZR301", kWarning,
                fill("{} is declared only in `{}`, which is not on the evident install path", {framework, group}),
                app_dir);
}
Diagnostic zr306(std::string_view package_manager, std::string_view app_dir) {
    return make("ZR306", kInfo, fill("non-uv package manager detected ({})", {package_manager}), app_dir);
}
Diagnostic zr307(std::string_view framework, std::string_view app_dir) {
    return make("ZR307", kError,
                fill("no installable dependency source for this application: {} is declared only in sources "
                     "standard installers do not read",
                     {framework}),
                app_dir);
}
Diagnostic zr308(const std::vector<std::string>& managers, std::string_view project_dir) {
    return make("ZR308", kWarning, fill("Node package manager is ambiguous: {}", {join_list(managers)}),
                project_dir);
}
Diagnostic zr400(std::string_view member_dir) {
    return make("ZR400", kError, fill("workspace member `{}` is missing a pyproject.toml", {member_dir}), ".");
}
Diagnostic zr401(std::string_view member_dir) {
    return make("ZR401", kError, "nested workspace: member declares its own [tool.uv.workspace]", member_dir);
}
Diagnostic zr402(std::string_view glob) {
    return make("ZR402", kWarning, fill("workspace members glob `{}` matched nothing", {glob}), ".");
}
Diagnostic zr500(std::string_view option_text) {
    return make("ZR500", kError, fill("application_dir `{}` does not exist", {option_text}));
}
Diagnostic zr501(std::string_view option_text) {
    return make("ZR501", kError, fill("application_dir `{}` escapes the scan root", {option_text}));
}
Diagnostic zr502(std::string_view option_text) {
    return make("ZR502", kError, fill("application_dir `{}` is not a detected application", {option_text}));
}
Diagnostic zr503(std::string_view entrypoint) {
    return make("ZR503", kError, fill("entrypoint module `{}` not found under any computed import root", {entrypoint}));
}
Diagnostic zr504(std::string_view entrypoint) {
    return make("ZR504", kError, fill("entrypoint attribute in `{}` not found at module level", {entrypoint}));
}
Diagnostic zr505(std::string_view attribute, std::string_view module_file) {
    return make("ZR505", kWarning,
                fill("entrypoint attribute `{}` exists but does not look like an app object", {attribute}),
                module_file);
}
Diagnostic zr700(std::string_view pin_source, std::string_view pin_value, std::string_view requires_python,
                 std::string_view app_dir) {
    std::string detail = fill("{} pins {} but requires-python is {}", {pin_source, pin_value, requires_python});
    return make("ZR700", kWarning, fill("contradictory Python version pins: {}", {detail}), app_dir);
}
Diagnostic zr800(std::string_view problem_message, std::string_view path) {
    return make("ZR800", kError, fill("scan root is unavailable: {}", {problem_message}), path);
}
Diagnostic zr801(std::string_view problem_message, std::string_view path) {
    return make("ZR801", kWarning, fill("filesystem entry was omitted: {}", {problem_message}), path);
}
Diagnostic zr801_pyproject_unreadable(std::uint64_t max_file_bytes, std::string_view pyproject_path) {
    std::string inner = fill("pyproject.toml is unreadable, non-UTF-8, or exceeds the {}-byte parse cap",
                             {std::to_string(max_file_bytes)});
    return zr801(inner, pyproject_path);
}
Diagnostic zr802(std::uint64_t max_files) {
    return make("ZR802", kWarning,
                fill("scan budget exceeded (max_files={}); result is partial", {std::to_string(max_files)}));
}

void order_diagnostics(std::vector<Diagnostic>& diagnostics) {
    static const std::string kEmpty;
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        const std::string& pa = a.path ? *a.path : kEmpty;
        const std::string& pb = b.path ? *b.path : kEmpty;
        if (int c = pa.compare(pb)) return c < 0;
        const std::uint32_t la = a.span ? a.span->start_line : 0, lb = b.span ? b.span->start_line : 0;
        if (la != lb) return la < lb;
        const std::uint32_t ca = a.span ? a.span->start_col : 0, cb = b.span ? b.span->start_col : 0;
        if (ca != cb) return ca < cb;
        if (int c = a.code.compare(b.code)) return c < 0;
        return a.message.compare(b.message) < 0;
    });
    auto same = [](const Diagnostic& a, const Diagnostic& b) {
        if (a.code != b.code || a.message != b.message || a.path != b.path) return false;
        if (a.span.has_value() != b.span.has_value()) return false;
        return !a.span || (a.span->start_line == b.span->start_line && a.span->start_col == b.span->start_col);
    };
    diagnostics.erase(std::unique(diagnostics.begin(), diagnostics.end(), same), diagnostics.end());
}

}  // namespace zorvan::diag
