// The rows of the technology catalogue, one line per technology. Fields:
// name, ecosystem, kind, role, packages, sections, with_packages, with_files,
// excluded_by, config_files, route_dirs, commands, dev_only, config_alone
// (see catalogue.hpp). scripts/catalogue_table.py renders the README's table
// from these lines, so every field stays a plain string literal.
#include "ecosystems/catalogue/catalogue.hpp"

namespace zorvan::catalogue {
namespace {

constexpr std::string_view kAllSections = "dependencies devDependencies optionalDependencies";

// clang-format off
constexpr Row kRows[] = {
    // Node frameworks.
    {"nextjs", "node", "framework", "primary", "next", kAllSections, "", "", "", "next.config.*", "app pages src/app src/pages", "next", "needs-sign", ""},
    {"astro", "node", "framework", "primary", "astro", kAllSections, "", "", "", "astro.config.*", "src/pages", "astro", "needs-sign", ""},
    {"nuxt", "node", "framework", "primary", "nuxt", kAllSections, "", "", "", "nuxt.config.*", "pages app/pages", "nuxt nuxi", "needs-sign", ""},
    {"sveltekit", "node", "framework", "primary", "@sveltejs/kit", kAllSections, "", "", "", "svelte.config.*", "src/routes", "svelte-kit", "needs-sign", ""},
    {"solidstart", "node", "framework", "primary", "@solidjs/start", kAllSections, "", "", "", "app.config.*", "src/routes", "vinxi", "needs-sign", ""},
    {"remix", "node", "framework", "primary", "@remix-run/dev", kAllSections, "", "", "", "remix.config.*", "app/routes", "remix", "needs-sign", ""},
    {"tanstack-start", "node", "framework", "primary", "@tanstack/react-start @tanstack/solid-start @tanstack/start", kAllSections, "", "", "", "app.config.*", "src/routes app/routes", "vinxi", "needs-sign", ""},
    // Node UI libraries.
    {"react", "node", "ui-framework", "supporting", "react", kAllSections, "", "", "", "", "", "", "", ""},
    {"vue", "node", "ui-framework", "supporting", "vue", kAllSections, "", "", "", "", "", "", "", ""},
    {"svelte", "node", "ui-framework", "supporting", "svelte", kAllSections, "", "", "", "", "", "", "", ""},
    {"solid", "node", "ui-framework", "supporting", "solid-js", kAllSections, "", "", "", "", "", "", "", ""},
    // Node build tools and integrations.
    {"vite", "node", "build-tool", "supporting", "vite", kAllSections, "", "", "", "vite.config.*", "", "vite", "", "detects"},
    {"inertia", "node", "integration", "supporting", "@inertiajs/react @inertiajs/vue3 @inertiajs/svelte @inertiajs/vite", kAllSections, "", "", "", "", "", "", "", ""},
    // Python frameworks.
    {"django", "python", "framework", "primary", "django", "", "", "", "", "", "", "", "", ""},
    {"fastapi", "python", "framework", "primary", "fastapi fastapi-slim", "", "", "", "", "", "", "", "", ""},
    {"flask", "python", "framework", "primary", "flask", "", "", "", "", "", "", "", "", ""},
};
// clang-format on

}  // namespace

std::span<const Row> rows() { return kRows; }

}  // namespace zorvan::catalogue
