/*
 * Gathers a Python application's runtime pins from ".python-version" and the "python" entries of
 * ".tool-versions", using the shared pin-file readers. Each pin is then checked against a
 * requires-python specifier set.
 */
#include "ecosystems/python/norm/pins.hpp"

#include <algorithm>

#include "diagnostics/diagnostics.hpp"
#include "platform/pep440/pep440.hpp"
#include "platform/repo_path/repo_path.hpp"
#include "platform/text/text.hpp"

namespace zorvan::python {
std::vector<VersionPin> read_python_version_pins(const fileset::FileSet& files, std::string_view dir,
                                                 pins::PinBudget* budget) {
    return pins::read_nearest_pin_file(files, dir, ".python-version", budget);
}

std::vector<VersionPin> python_pins(const fileset::FileSet& files, std::string_view dir, pins::PinBudget* budget) {
    std::vector<VersionPin> out = read_python_version_pins(files, dir, budget);
    // The same budget is charged by both reads before the merged list is sorted and deduplicated.
    for (VersionPin& pin : pins::read_tool_versions_pins(files, dir, {"python"}, budget)) out.push_back(std::move(pin));
    pins::sort_unique(out);
    return out;
}

std::vector<Diagnostic> check_requires_python(std::string_view requires_python, const std::vector<VersionPin>& pins,
                                              std::string_view app_dir) {
    std::vector<Diagnostic> out;
    const pep440::SpecifierSetParse spec = pep440::parse_specifier_set(requires_python);
    if (!spec.set) return out;
    const std::string path = repo_path::display(app_dir);
    for (const VersionPin& pin : pins) {
        std::string_view value = pin.value;
        while (!value.empty() && (value.front() == 'v' || value.front() == 'V')) value.remove_prefix(1);
        const std::optional<pep440::Version> version = pep440::parse_version(value);
        if (!version) continue;
        // Example: requires-python ">=3.10" with pin "3.9" produces one ZR700.
        if (!pep440::contains(*spec.set, *version, pep440::Prereleases::Allow)) {
            // The diagnostic reports the pin's value as written, prefix included.
            out.push_back(diagnostics::zr700(pin.source, pin.value, requires_python, path));
        }
    }
    return out;
}

}  // namespace zorvan::python
