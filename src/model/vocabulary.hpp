// The closed sets of text values that result fields take, beside the ones
// owned by their own tables (diagnostic codes and severities, technology
// names and kinds). Callers of the module rely on these sets being closed:
// the type stub names them, and a value outside them is a schema change.
#pragma once

#include <array>
#include <string_view>

namespace zorvan::vocabulary {

inline constexpr std::array<std::string_view, 2> kStatuses{"complete", "needs_files"};
inline constexpr std::array<std::string_view, 2> kCompleteness{"complete", "partial"};
inline constexpr std::array<std::string_view, 2> kEcosystems{"python", "node"};
inline constexpr std::array<std::string_view, 2> kRoles{"primary", "supporting"};
inline constexpr std::array<std::string_view, 3> kConfidences{"low", "medium", "high"};
inline constexpr std::array<std::string_view, 10> kEvidenceKinds{
    "marker-file",  "dependency-declared", "build-script",        "config-entrypoint", "filename-convention",
    "app-instance", "factory-function",    "runner-up-candidate", "source-files",      "runner-command"};
inline constexpr std::array<std::string_view, 2> kEntrypointKinds{"asgi", "wsgi"};
inline constexpr std::array<std::string_view, 3> kEntrypointSources{"hint", "tool-fastapi", "inferred"};
inline constexpr std::array<std::string_view, 7> kManifestKinds{
    "pyproject", "setup-py", "setup-cfg", "pipfile", "requirements", "inline-script", "package-json"};
inline constexpr std::array<std::string_view, 5> kPythonPackageManagers{"uv", "poetry", "pdm", "pipenv", "pip"};
inline constexpr std::array<std::string_view, 4> kNodePackageManagers{"npm", "pnpm", "yarn", "bun"};
// "uv", "mixed", "node" (no package manager decided) or a Node package manager.
inline constexpr std::array<std::string_view, 3> kWorkspaceKindsBesideNodeManagers{"uv", "mixed", "node"};
inline constexpr std::array<std::string_view, 5> kRequestReasons{
    "ignore rules", "application manifest", "runtime metadata", "application configuration", "script discovery hint"};

}  // namespace zorvan::vocabulary
