/*
 * Turns a catalogue code and its text arguments into a Diagnostic, and puts collected lists of
 * diagnostics into one canonical order with duplicates removed. make looks up the code's catalogue
 * entry, copies its name and severity name, and fills the entry's message template through fill.
 * Each zrNNN constructor is a thin call to make that fixes which argument goes into which
 * placeholder and which path the diagnostic points at. order_diagnostics is applied to collected
 * lists, so the final order does not depend on the order in which producers appended.
 */
#include "diagnostics/diagnostics.hpp"

#include <algorithm>

namespace zorvan::diagnostics {
namespace {

// Fills each "{}" of the template with the next argument.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(tmpl.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        // Placeholders are filled left to right. Once the args run out, each further "{}" is
        // copied literally, and extra args are ignored. For example, "{} needs {}" with args
        // {"app"} gives "app needs {}". A lone "{", or a "{" at the very end, is copied as is.
        if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
            out.append(*arg++);
            // Skips the closing brace so it is not copied after the argument.
            ++i;
        } else {
            out.push_back(tmpl[i]);
        }
    }
    return out;
}

}  // namespace

// Severity comes only from the catalogue entry, never from the caller. path is set only when
// given, so a diagnostic made without one keeps an absent path, which order_diagnostics sorts like
// the empty string.
Diagnostic make(Code code, std::initializer_list<std::string_view> args, std::optional<std::string_view> path) {
    const CodeEntry& e = entry(code);
    Diagnostic d;
    d.code = e.name;
    d.severity = severity_name(e.severity);
    d.message = fill(e.message, args);
    if (path) d.path = std::string(*path);
    return d;
}

// Compares by the code's name string, the same value make stores in Diagnostic::code.
bool has_code(const Diagnostic& diagnostic, Code code) { return diagnostic.code == code_name(code); }

// An empty list gives an empty string, and {"a", "b"} gives "a, b".
std::string join_list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

Diagnostic zr100() { return make(Code::ZR100, {}); }
Diagnostic zr101(const std::vector<std::string>& technologies, std::string_view app_dir) {
    return make(Code::ZR101, {join_list(technologies)}, app_dir);
}
Diagnostic zr102() { return make(Code::ZR102, {}); }
Diagnostic zr103(std::string_view framework, std::string_view app_dir) {
    return make(Code::ZR103, {framework}, app_dir);
}
Diagnostic zr104(std::string_view app_dir) { return make(Code::ZR104, {}, app_dir); }
Diagnostic zr111(std::string_view entrypoint, std::string_view module_file) {
    // The same entrypoint fills both the first and the second placeholder of the template.
    return make(Code::ZR111, {entrypoint, entrypoint}, module_file);
}
Diagnostic zr112(std::string_view attribute, std::string_view module_file) {
    return make(Code::ZR112, {attribute}, module_file);
}
Diagnostic zr113(std::string_view command, std::string_view declaring_file, std::string_view reason) {
    return make(Code::ZR113, {command, declaring_file, reason}, declaring_file);
}
Diagnostic zr114(std::string_view entrypoint, std::string_view reason) {
    return make(Code::ZR114, {entrypoint, reason});
}
Diagnostic zr200(std::string_view parser_message, std::string_view module_file, const Span& span) {
    Diagnostic d = make(Code::ZR200, {parser_message}, module_file);
    // make never sets a span, so ZR200 attaches its span afterwards; it is the only constructor
    // here that carries one.
    d.span = span;
    return d;
}
Diagnostic zr201(std::string_view toml_message, std::string_view pyproject_path) {
    return make(Code::ZR201, {toml_message}, pyproject_path);
}
Diagnostic zr202(std::string_view pyproject_path) { return make(Code::ZR202, {}, pyproject_path); }
Diagnostic zr203(std::string_view node_message, std::string_view path) {
    return make(Code::ZR203, {node_message}, path);
}
Diagnostic zr300(std::string_view app_dir) { return make(Code::ZR300, {}, app_dir); }
Diagnostic zr301(std::string_view framework, std::string_view group, std::string_view app_dir) {
    return make(Code::ZR301, {framework, group}, app_dir);
}
Diagnostic zr306(std::string_view package_manager, std::string_view app_dir) {
    return make(Code::ZR306, {package_manager}, app_dir);
}
Diagnostic zr307(std::string_view framework, std::string_view app_dir) {
    return make(Code::ZR307, {framework}, app_dir);
}
Diagnostic zr308(const std::vector<std::string>& managers, std::string_view project_dir) {
    return make(Code::ZR308, {join_list(managers)}, project_dir);
}
// ZR400 and ZR402 put the member directory or glob into the message and point at "." instead.
// ZR401 points at the member directory itself.
Diagnostic zr400(std::string_view member_dir) { return make(Code::ZR400, {member_dir}, "."); }
Diagnostic zr401(std::string_view member_dir) { return make(Code::ZR401, {}, member_dir); }
Diagnostic zr402(std::string_view glob) { return make(Code::ZR402, {glob}, "."); }
// These option diagnostics carry no path, so they sort ahead of every diagnostic that has a
// non-empty path.
Diagnostic zr500(std::string_view option_text) { return make(Code::ZR500, {option_text}); }
Diagnostic zr501(std::string_view option_text) { return make(Code::ZR501, {option_text}); }
Diagnostic zr502(std::string_view option_text) { return make(Code::ZR502, {option_text}); }
Diagnostic zr503(std::string_view entrypoint) { return make(Code::ZR503, {entrypoint}); }
Diagnostic zr504(std::string_view entrypoint) { return make(Code::ZR504, {entrypoint}); }
Diagnostic zr505(std::string_view attribute, std::string_view module_file) {
    return make(Code::ZR505, {attribute}, module_file);
}
Diagnostic zr700(std::string_view pin_source, std::string_view pin_value, std::string_view requires_python,
                 std::string_view app_dir) {
    return make(Code::ZR700, {pin_source, pin_value, requires_python}, app_dir);
}
Diagnostic zr800(std::string_view problem_message, std::string_view path) {
    return make(Code::ZR800, {problem_message}, path);
}
Diagnostic zr801(std::string_view problem_message, std::string_view path) {
    return make(Code::ZR801, {problem_message}, path);
}
Diagnostic zr801_pyproject_unreadable(std::uint64_t max_file_bytes, std::string_view pyproject_path) {
    // The byte cap is written into the inner message, so a cap of 1048576 reads "exceeds the
    // 1048576-byte parse cap". That text is then filled into ZR801's template like any other
    // problem message.
    const std::string inner =
        "pyproject.toml is unreadable, non-UTF-8, or exceeds the " + std::to_string(max_file_bytes) + "-byte parse cap";
    return zr801(inner, pyproject_path);
}
// The file budget is rendered as a decimal string, and the diagnostic has no path.
Diagnostic zr802(std::uint64_t max_files) { return make(Code::ZR802, {std::to_string(max_files)}); }

void order_diagnostics(std::vector<Diagnostic>& diagnostics) {
    static const std::string kEmpty;
    const auto before = [](const Diagnostic& a, const Diagnostic& b) {
        const std::string& pa = a.path ? *a.path : kEmpty;
        const std::string& pb = b.path ? *b.path : kEmpty;
        if (int c = pa.compare(pb)) return c < 0;
        const std::uint32_t la = a.span ? a.span->start_line : 0, lb = b.span ? b.span->start_line : 0;
        if (la != lb) return la < lb;
        const std::uint32_t ca = a.span ? a.span->start_col : 0, cb = b.span ? b.span->start_col : 0;
        if (ca != cb) return ca < cb;
        if (int c = a.code.compare(b.code)) return c < 0;
        return a.message.compare(b.message) < 0;
    };
    // Lists arrive mostly in order (a producer's own diagnostics, then a few
    // more): the part already in order is merged with the rest sorted, which
    // gives the same order as sorting the whole list stably.
    const auto unordered = std::is_sorted_until(diagnostics.begin(), diagnostics.end(), before);
    // When the whole list is already ordered, nothing is moved.
    if (unordered != diagnostics.end()) {
        std::stable_sort(unordered, diagnostics.end(), before);
        // inplace_merge keeps elements of the first range ahead of equal ones from the second,
        // which keeps the overall result stable.
        std::inplace_merge(diagnostics.begin(), unordered, diagnostics.end(), before);
    }
    auto same = [](const Diagnostic& a, const Diagnostic& b) {
        // Paths compare as optionals here, so an absent path and an empty one count as different
        // even though they sort together. Severity and span ends are not compared.
        if (a.code != b.code || a.message != b.message || a.path != b.path) return false;
        if (a.span.has_value() != b.span.has_value()) return false;
        return !a.span || (a.span->start_line == b.span->start_line && a.span->start_col == b.span->start_col);
    };
    // Only neighbours in the sorted order are compared, and the first of each run is kept.
    diagnostics.erase(std::unique(diagnostics.begin(), diagnostics.end(), same), diagnostics.end());
}

}  // namespace zorvan::diagnostics
