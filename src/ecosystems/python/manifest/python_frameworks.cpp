#include "ecosystems/python/manifest/python_frameworks.hpp"

#include <algorithm>
#include <memory>

#include "ecosystems/catalogue/catalogue.hpp"
#include "fileset/test_data.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::python {
namespace {

// At most this many modules are read for the signs of one directory.
constexpr std::size_t kMaxSignModules = 64;

// "x.py" directly in dir (tests aside), or "pkg/__init__.py" / "pkg/app.py"
// of a package directly in dir that is not test data.
bool is_sign_module(std::string_view relative) {
    const std::size_t slash = relative.find('/');
    if (slash == std::string_view::npos) return relative.ends_with(".py") && !fileset::is_test_module(relative);
    const std::string_view package = relative.substr(0, slash);
    const std::string_view rest = relative.substr(slash + 1);
    return (rest == "__init__.py" || rest == "app.py") && !fileset::is_test_data_dir(package);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A textual test: an import statement naming module, and callee( anywhere.
bool imports_and_calls(std::string_view text, std::string_view module, std::string_view callee) {
    const std::string name(module);
    const bool imports = contains(text, "from " + name + " import") || contains(text, "from " + name + ".") ||
                         contains(text, "import " + name);
    return imports && (callee.empty() || contains(text, std::string(callee) + "("));
}

// The modules that may show a framework, listed when first asked for and
// read once each (wanted first), in path order, as the signs ask for them.
class SignModules {
public:
    SignModules(const fileset::FileSet& files, std::string_view dir) : files_(files), dir_(dir) {}

    std::optional<std::string> first_importing(std::string_view module, std::string_view callee) {
        if (!paths_) paths_ = list_paths();
        for (std::size_t i = 0; i < paths_->size(); ++i) {
            if (i == texts_.size()) {
                if (i == kMaxSignModules) {
                    files_.incomplete = true;
                    return std::nullopt;
                }
                files_.want((*paths_)[i]);  // an inventory caller is asked for it
                texts_.push_back(files_.read_text((*paths_)[i]));
            }
            const std::optional<std::string>& text = texts_[i];
            if (text && imports_and_calls(*text, module, callee)) return (*paths_)[i];
        }
        return std::nullopt;
    }

private:
    std::vector<std::string> list_paths() const {
        std::vector<std::string> out;
        const std::size_t prefix = dir_.empty() ? 0 : dir_.size() + 1;
        for (auto& [path, size] : files_.files_under(dir_)) {
            if (is_sign_module(std::string_view(path).substr(prefix))) out.push_back(std::move(path));
        }
        return out;
    }

    const fileset::FileSet& files_;
    std::string dir_;
    std::optional<std::vector<std::string>> paths_;
    std::vector<std::optional<std::string>> texts_;
};

// The declarations of the matcher's ProjectView: every declared dependency of
// that normalised name, whatever its group.
std::vector<catalogue::Declaration> declarations_of(std::span<const DeclaredDep> declared, std::string_view package) {
    std::vector<catalogue::Declaration> out;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        if (declared[i].name != package) continue;
        catalogue::Declaration d;
        d.package = package;
        d.section = declared[i].group;
        d.for_development = !is_runtime_group(declared[i].group);
        d.handle = i;
        out.push_back(std::move(d));
    }
    return out;
}

catalogue::ProjectView application_signs(const ApplicationView& app) {
    catalogue::ProjectView view;
    view.config_files = [&app](std::string_view name) {
        std::vector<std::string> out;
        if (std::string path = repo_path::join(app.dir, name); app.files.contains(path)) out.push_back(std::move(path));
        return out;
    };
    auto modules = std::make_shared<SignModules>(app.files, app.dir);
    view.module_importing = [&app, modules](std::string_view module,
                                            std::string_view callee) -> std::optional<std::string> {
        // FastAPI's app object is what its entrypoint search found: it follows
        // configuration, start commands and the wider search.
        if (module == "fastapi") {
            if (app.fastapi_app_object) return std::string(app.dir);
            return std::nullopt;
        }
        return modules->first_importing(module, callee);
    };
    return view;
}

}  // namespace

std::vector<DeclaredFramework> declared_frameworks(std::span<const DeclaredDep> declared, const ApplicationView* app) {
    catalogue::ProjectView view = app ? application_signs(*app) : catalogue::ProjectView{};
    view.declared = [declared](std::string_view package, std::string_view) {
        return declarations_of(declared, package);
    };
    std::vector<DeclaredFramework> out;
    for (const catalogue::Match& match : catalogue::match_project("python", view)) {
        if (!match.declared) continue;
        DeclaredFramework framework{match.row->name, {}, !match.development_only, match.role == "primary"};
        for (const catalogue::Declaration& d : match.declarations) framework.declarations.push_back(d.handle);
        std::sort(framework.declarations.begin(), framework.declarations.end());
        out.push_back(std::move(framework));
    }
    return out;
}

const DeclaredFramework* find_framework(std::span<const DeclaredFramework> frameworks, std::string_view name) {
    for (const DeclaredFramework& f : frameworks) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

bool is_runtime_group(std::string_view group) { return group == "project" || group == "poetry:main"; }

}  // namespace zorvan::python
