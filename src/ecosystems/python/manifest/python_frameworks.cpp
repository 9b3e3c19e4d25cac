#include "ecosystems/python/manifest/python_frameworks.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ecosystems/catalogue/catalogue.hpp"
#include "fileset/test_data.hpp"

namespace zorvan::python {
namespace {

std::string joined(std::string_view dir, std::string_view name) {
    return dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name);
}

bool shows_django(const ApplicationView& app) { return app.files.contains(joined(app.dir, "manage.py")); }
bool shows_fastapi(const ApplicationView& app) { return app.fastapi_app_object; }
bool shows_flask(const ApplicationView& app) { return has_flask_app_object(app.files, app.dir); }

bool shows_nothing(const ApplicationView&) { return false; }

// What an application shows of a framework beyond declaring it; a framework
// without a recogniser here counts only when declared for the application.
bool (*recogniser_of(std::string_view name))(const ApplicationView&) {
    if (name == "django") return shows_django;
    if (name == "fastapi") return shows_fastapi;
    if (name == "flask") return shows_flask;
    return shows_nothing;
}

// The Python rows of the technology catalogue, with their distributions.
struct Rows {
    std::vector<std::vector<std::string_view>> distributions;
    std::vector<PythonFramework> frameworks;
};

const Rows& rows() {
    static const Rows built = [] {
        Rows r;
        for (const catalogue::Row& row : catalogue::rows()) {
            if (row.ecosystem == "python") r.distributions.push_back(catalogue::names_of(row.packages));
        }
        std::size_t i = 0;
        for (const catalogue::Row& row : catalogue::rows()) {
            if (row.ecosystem != "python") continue;
            r.frameworks.push_back({row.name, r.distributions[i++], recogniser_of(row.name), row.excluded_by});
        }
        std::sort(r.frameworks.begin(), r.frameworks.end(),
                  [](const PythonFramework& a, const PythonFramework& b) { return a.name < b.name; });
        return r;
    }();
    return built;
}

bool creates_flask_app(std::string_view text) {
    const bool imports =
        text.find("from flask import") != std::string_view::npos || text.find("import flask") != std::string_view::npos;
    return imports && text.find("Flask(") != std::string_view::npos;
}

// "x.py" directly in dir, or "pkg/__init__.py" / "pkg/app.py" of a package
// directly in dir that is not test data.
bool is_flask_candidate(std::string_view relative) {
    const std::size_t slash = relative.find('/');
    if (slash == std::string_view::npos) return relative.ends_with(".py");
    const std::string_view package = relative.substr(0, slash);
    const std::string_view rest = relative.substr(slash + 1);
    return (rest == "__init__.py" || rest == "app.py") && !fileset::is_test_data_dir(package);
}

}  // namespace

std::span<const PythonFramework> python_frameworks() { return rows().frameworks; }

const PythonFramework* framework_of_distribution(std::string_view name) {
    for (const PythonFramework& row : rows().frameworks) {
        for (std::string_view distribution : row.distributions) {
            if (distribution == name) return &row;
        }
    }
    return nullptr;
}

bool is_runtime_group(std::string_view group) { return group == "project" || group == "poetry:main"; }

bool has_flask_app_object(const fileset::FileSet& files, std::string_view dir) {
    const std::size_t prefix = dir.empty() ? 0 : dir.size() + 1;
    std::size_t read = 0;
    for (const auto& [path, size] : files.files_under(dir)) {
        const std::string_view relative = std::string_view(path).substr(prefix);
        if (!is_flask_candidate(relative)) continue;
        if (++read > kMaxFlaskModules) {
            files.incomplete = true;
            return false;
        }
        if (const auto text = files.read_text(path); text && creates_flask_app(*text)) return true;
    }
    return false;
}

}  // namespace zorvan::python
