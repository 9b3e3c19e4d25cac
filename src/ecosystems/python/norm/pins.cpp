#include "ecosystems/python/norm/pins.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/norm/text_util.hpp"
#include "platform/pep440/pep440.hpp"

namespace zorvan {
namespace {

std::string_view before_hash(std::string_view line) { return line.substr(0, line.find('#')); }

}  // namespace

std::vector<std::string> pin_search_dirs(std::string_view dir) {
    std::vector<std::string> out;
    std::string_view d = dir == "." ? std::string_view() : dir;
    while (!d.empty()) {
        out.emplace_back(d);
        const std::size_t slash = d.rfind('/');
        d = slash == std::string_view::npos ? std::string_view() : d.substr(0, slash);
    }
    out.emplace_back();
    return out;
}

std::vector<VersionPin> read_python_version_pins(const FileSet& files, std::string_view dir) {
    return read_nearest_pin_file(files, dir, ".python-version");
}

std::vector<VersionPin> read_nearest_pin_file(const FileSet& files, std::string_view dir, std::string_view name) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = pytext::join_dir(d, name);
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = files.read_text(path);
        if (!text) return out;
        for (const std::string_view line : pytext::split_lines(*text)) {
            for (const std::string_view token : pytext::split_whitespace(before_hash(line))) {
                out.push_back(VersionPin{path, std::string(token)});
            }
        }
        return out;
    }
    return out;
}

std::vector<VersionPin> read_tool_versions_pins(const FileSet& files, std::string_view dir,
                                                const std::vector<std::string>& tools) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = pytext::join_dir(d, ".tool-versions");
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = files.read_text(path);
        if (!text) return out;
        for (const std::string_view line : pytext::split_lines(*text)) {
            const std::vector<std::string_view> tokens = pytext::split_whitespace(before_hash(line));
            if (tokens.empty() || std::find(tools.begin(), tools.end(), tokens.front()) == tools.end()) continue;
            for (std::size_t i = 1; i < tokens.size(); ++i) out.push_back(VersionPin{path, std::string(tokens[i])});
            return out;
        }
    }
    return out;
}

std::vector<VersionPin> python_pins(const FileSet& files, std::string_view dir) {
    std::vector<VersionPin> out = read_python_version_pins(files, dir);
    for (VersionPin& pin : read_tool_versions_pins(files, dir, {"python"})) out.push_back(std::move(pin));
    std::stable_sort(out.begin(), out.end(), [](const VersionPin& a, const VersionPin& b) {
        if (a.source != b.source) return a.source < b.source;
        return a.value < b.value;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<Diagnostic> check_requires_python(std::string_view requires_python, const std::vector<VersionPin>& pins,
                                              std::string_view app_dir) {
    std::vector<Diagnostic> out;
    const pep440::SpecifierSetParse spec = pep440::parse_specifier_set(requires_python);
    if (!spec.set) return out;
    const std::string path = pytext::display_dir(app_dir);
    for (const VersionPin& pin : pins) {
        std::string_view value = pin.value;
        while (!value.empty() && (value.front() == 'v' || value.front() == 'V')) value.remove_prefix(1);
        const std::optional<pep440::Version> version = pep440::parse_version(value);
        if (!version) continue;
        if (!pep440::contains(*spec.set, *version, pep440::Prereleases::Allow)) {
            out.push_back(diag::zr700(pin.source, pin.value, requires_python, path));
        }
    }
    return out;
}

}  // namespace zorvan
