// The Python web frameworks of one application directory: the technology
// catalogue's Python rows, matched by the catalogue's matcher against the
// declared dependencies.
//
// A framework declared in a group the application installs ("project", or
// "poetry:main") is a technology of the application. Declared only in
// development or optional groups (dependency groups, uv and Poetry dev
// groups, pdm dev groups, extras, development requirements files), it is one
// only with one of its row's signs (a configuration file such as Django's
// manage.py, or a module building its app object): a library's test
// dependencies do not make it an application.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

// What is known of one application directory when its frameworks are decided.
struct ApplicationView {
    const fileset::FileSet& files;
    std::string_view dir;             // "" for the root
    bool fastapi_app_object = false;  // entrypoint resolution found the app object
};

// One framework the declared dependencies name.
struct DeclaredFramework {
    std::string_view name;                  // the catalogue row's name
    std::vector<std::size_t> declarations;  // indexes into the declared dependencies, ascending
    bool runtime = false;                   // some declaration is installed with the application
    bool technology = false;                // installed with it, or shown by one of its signs
};

// The frameworks the declared dependencies name, in catalogue order; a
// framework another declared one depends on (starlette beside fastapi) is
// left out. Without an application view no sign is looked for, and a
// framework is a technology only when installed with the application.
std::vector<DeclaredFramework> declared_frameworks(std::span<const DeclaredDep> declared, const ApplicationView* app);

const DeclaredFramework* find_framework(std::span<const DeclaredFramework> frameworks, std::string_view name);

// Whether a dependency group is installed with the application itself.
bool is_runtime_group(std::string_view group);

}  // namespace zorvan::python
