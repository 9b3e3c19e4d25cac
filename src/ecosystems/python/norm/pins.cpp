#include "ecosystems/python/norm/pins.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "ecosystems/python/norm/text_util.hpp"
#include "platform/pep440/pep440.hpp"

namespace zorvan {
namespace {

std::string_view before_hash(std::string_view line) { return line.substr(0, line.find('#')); }

void exhaust(const FileSet& files, PinBudget& budget) {
    budget.exhausted = true;
    files.incomplete = true;
}

// The text of a pin file, after charging its size to the budget; nothing
// when it cannot be had or the budget cannot pay for it.
std::optional<std::string> read_pin_file(const FileSet& files, const std::string& path, PinBudget* budget) {
    if (budget) {
        const auto entry = files.entries.find(path);
        if (entry == files.entries.end()) return std::nullopt;
        if (budget->exhausted || entry->second > budget->bytes) {
            exhaust(files, *budget);
            return std::nullopt;
        }
        budget->bytes -= static_cast<std::size_t>(entry->second);
    }
    return files.read_text(path);
}

// Appends a pin unless the budget is spent; false when it is.
bool add_pin(std::vector<VersionPin>& out, const FileSet& files, const std::string& path, std::string_view value,
             PinBudget* budget) {
    if (budget) {
        if (budget->pins == 0) {
            exhaust(files, *budget);
            return false;
        }
        --budget->pins;
    }
    out.push_back(VersionPin{path, std::string(value)});
    return true;
}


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

std::vector<VersionPin> read_python_version_pins(const FileSet& files, std::string_view dir, PinBudget* budget) {
    return read_nearest_pin_file(files, dir, ".python-version", budget);
}

std::vector<VersionPin> read_nearest_pin_file(const FileSet& files, std::string_view dir, std::string_view name,
                                              PinBudget* budget) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = pytext::join_dir(d, name);
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = read_pin_file(files, path, budget);
        if (!text) return out;
        pytext::for_each_line(*text, [&](std::string_view line) {
            for (const std::string_view token : pytext::split_whitespace(before_hash(line))) {
                if (!add_pin(out, files, path, token, budget)) return false;
            }
            return true;
        });
        return out;
    }
    return out;
}

std::vector<VersionPin> read_tool_versions_pins(const FileSet& files, std::string_view dir,
                                                const std::vector<std::string>& tools, PinBudget* budget) {
    std::vector<VersionPin> out;
    for (const std::string& d : pin_search_dirs(dir)) {
        const std::string path = pytext::join_dir(d, ".tool-versions");
        if (!files.contains(path)) continue;
        const std::optional<std::string> text = read_pin_file(files, path, budget);
        if (!text) return out;
        bool found = false;
        pytext::for_each_line(*text, [&](std::string_view line) {
            const std::vector<std::string_view> tokens = pytext::split_whitespace(before_hash(line));
            if (tokens.empty() || std::find(tools.begin(), tools.end(), tokens.front()) == tools.end()) return true;
            found = true;
            for (std::size_t i = 1; i < tokens.size(); ++i) {
                if (!add_pin(out, files, path, tokens[i], budget)) break;
            }
            return false;
        });
        if (found) return out;
    }
    return out;
}

std::vector<VersionPin> python_pins(const FileSet& files, std::string_view dir, PinBudget* budget) {
    std::vector<VersionPin> out = read_python_version_pins(files, dir, budget);
    for (VersionPin& pin : read_tool_versions_pins(files, dir, {"python"}, budget)) out.push_back(std::move(pin));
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
