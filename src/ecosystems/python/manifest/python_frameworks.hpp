// The Python web frameworks the analysis recognises: which distributions
// declare each one, and what an application shows of it beyond declaring it.
//
// A framework declared in a group the application installs ("project", or
// "poetry:main") is a technology of the application. Declared only in
// development or optional groups (dependency groups, uv and Poetry dev
// groups, pdm dev groups, extras, development requirements files), it is one
// only when the application shows the framework itself: a library's test
// dependencies do not make it an application.
#pragma once

#include <span>
#include <string_view>

#include "fileset/fileset.hpp"

namespace zorvan::python {

// What is known of one application directory when its frameworks are decided.
struct ApplicationView {
    const fileset::FileSet& files;
    std::string_view dir;             // "" for the root
    bool fastapi_app_object = false;  // entrypoint resolution found the app object
};

struct PythonFramework {
    std::string_view name;
    std::span<const std::string_view> distributions;  // normalised names
    // Whether the application shows the framework itself.
    bool (*shown_by)(const ApplicationView&);
    // Distributions whose declaration rules the framework out (starlette
    // beside fastapi, which depends on it), space-separated.
    std::string_view excluded_by;
};

// The rows (the technology catalogue's Python frameworks), ascending by name.
std::span<const PythonFramework> python_frameworks();

// The row of the framework a normalised distribution name declares, or null.
const PythonFramework* framework_of_distribution(std::string_view name);

// Whether a dependency group is installed with the application itself.
bool is_runtime_group(std::string_view group);

// A Flask application object: a module of the directory's top level, or the
// __init__.py or app.py of a top-level package (test data aside), that
// imports flask and calls Flask(. At most kMaxFlaskModules modules are read.
inline constexpr std::size_t kMaxFlaskModules = 64;
bool has_flask_app_object(const fileset::FileSet& files, std::string_view dir);

}  // namespace zorvan::python
