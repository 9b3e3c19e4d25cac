// Start targets of the Python web frameworks besides FastAPI: the object a
// server loads for a Flask, Quart, Starlette, Litestar, Sanic, Falcon or
// Django application, with the interface it speaks ("asgi" or "wsgi").
// Modules are only parsed, never executed; every module read is wanted
// first, so an inventory caller is asked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecosystems/commands/start_commands.hpp"
#include "fileset/fileset.hpp"
#include "model/records.hpp"

namespace zorvan::python {

// A call that builds an app object: the framework, the callee's qualified
// name ("flask.Flask") and the interface of what it returns.
struct AppConstructor {
    std::string_view framework;
    std::string_view qualified;
    std::string_view kind;  // "asgi" or "wsgi"
};

// Every constructor recognised, in the catalogue's framework order.
std::span<const AppConstructor> app_constructors();

// The app objects one module builds at module level: instances bound to a
// constructor's call, and functions that return one (annotated with the
// class, returning its call, or returning a local name bound to its call
// directly in the body), and calls of from-imported names that may be
// factories of other modules.
struct FrameworkBinding {
    std::string name;
    const AppConstructor* constructor = nullptr;
    bool operator==(const FrameworkBinding&) const = default;
};
// A module-level "target = name(...)" where name is from-imported
// ("from module import name", level 0 or 1): maybe an imported factory.
struct ImportedCall {
    std::string module;
    std::string name;
    std::uint32_t level = 0;
    std::string target;
    bool operator==(const ImportedCall&) const = default;
};
struct FrameworkApps {
    std::vector<FrameworkBinding> instances;   // source order
    std::vector<FrameworkBinding> factories;   // source order
    std::vector<ImportedCall> imported_calls;  // source order; the search follows them one hop
    bool operator==(const FrameworkApps&) const = default;
};
FrameworkApps scan_framework_apps(std::string_view source);

// The Django settings' application string ("mysite.wsgi.application") a
// settings module assigns to name ("WSGI_APPLICATION" or
// "ASGI_APPLICATION") at module level, as a plain string literal.
std::optional<std::string> settings_string(std::string_view source, std::string_view name);

// The start target of an application whose framework technologies are
// frameworks (any order): the first of the start commands' targets that
// names an app object of a known constructor, else, for each framework in
// the catalogue's order, its own object (Flask and Quart: FLASK_APP or
// QUART_APP in .flaskenv or .env, then the conventional modules; Django: the
// application the settings module names, else wsgi.py beside the settings;
// Litestar, Starlette, Sanic and Falcon: the conventional modules, then the
// wider search of walk_wider_search, outside the applications nested in
// this one). Source "inferred". Nothing when no
// target is found or a module it needs is still to come. A target of the
// application's own start commands whose module or attribute does not exist
// is a ZR113 ("start command ... names no app object"), as the FastAPI
// search reports it.
struct FrameworkTargetOutcome {
    std::optional<Entrypoint> entrypoint;
    std::vector<Diagnostic> diagnostics;  // ZR113 for start commands that name nothing
};
FrameworkTargetOutcome find_framework_target(const fileset::FileSet& files, std::string_view app_dir,
                                             std::span<const std::string> frameworks,
                                             std::span<const commands::StartTarget> start_targets,
                                             std::span<const std::string> nested_application_dirs = {});

// A configured "module:attribute" (the caller's entrypoint, or a
// [tool.fastapi] entrypoint where FastAPI is not declared) when it names an
// app object of a known constructor (module looked up under the application
// directory, then its src): source "hint" (the caller of a [tool.fastapi]
// one says "tool-fastapi"), kind by the constructor. Nothing otherwise (the
// FastAPI validation then reports what is wrong with it).
std::optional<Entrypoint> framework_hint(const fileset::FileSet& files, std::string_view app_dir,
                                         std::string_view configured);

}  // namespace zorvan::python
