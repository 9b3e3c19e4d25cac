// The rows of the technology catalogue, one line per technology. Fields:
// name, ecosystem, kind, role, packages, sections, with_packages, with_files,
// excluded_by, config_files, route_dirs, commands, imports, dev_only,
// config_alone
// (see catalogue.hpp). scripts/catalogue_table.py renders the README's table
// from these lines, so every field stays a plain string literal.
#include "ecosystems/catalogue/catalogue.hpp"

namespace zorvan::catalogue {
namespace {

// The three Node manifest sections that most rows accept. Server-framework rows name only
// "dependencies" instead, so a server framework listed only under devDependencies does not match
// them. Python rows leave sections empty, which counts every dependency group of the project.
constexpr std::string_view kAllSections = "dependencies devDependencies optionalDependencies";

// clang-format off
constexpr Row kRows[] = {
    // Node frameworks.
    {"nextjs", "node", "framework", "primary", "next", kAllSections, "", "", "", "next.config.*", "app pages src/app src/pages", "next", "", "needs-sign", ""},
    {"astro", "node", "framework", "primary", "astro", kAllSections, "", "", "", "astro.config.*", "src/pages", "astro", "", "needs-sign", ""},
    {"nuxt", "node", "framework", "primary", "nuxt", kAllSections, "", "", "", "nuxt.config.*", "pages app/pages", "nuxt nuxi", "", "needs-sign", ""},
    {"sveltekit", "node", "framework", "primary", "@sveltejs/kit", kAllSections, "", "", "", "svelte.config.*", "src/routes", "svelte-kit", "", "needs-sign", ""},
    {"solidstart", "node", "framework", "primary", "@solidjs/start", kAllSections, "", "", "", "app.config.*", "src/routes", "vinxi", "", "needs-sign", ""},
    {"remix", "node", "framework", "primary", "@remix-run/dev", kAllSections, "", "", "", "remix.config.*", "app/routes", "remix", "", "needs-sign", ""},
    {"tanstack-start", "node", "framework", "primary", "@tanstack/react-start @tanstack/solid-start @tanstack/start", kAllSections, "", "", "", "app.config.*", "src/routes app/routes", "vinxi", "", "needs-sign", ""},
    {"angular", "node", "framework", "primary", "@angular/core", kAllSections, "@angular/build @angular-devkit/build-angular", "angular.json", "", "angular.json", "", "ng", "", "needs-sign", ""},
    {"react-router", "node", "framework", "primary", "@react-router/dev", kAllSections, "", "", "", "react-router.config.*", "app/routes", "react-router", "", "needs-sign", ""},
    {"gatsby", "node", "framework", "primary", "gatsby", kAllSections, "", "", "", "gatsby-config.*", "src/pages", "gatsby", "", "needs-sign", ""},
    {"docusaurus", "node", "framework", "primary", "@docusaurus/core", kAllSections, "", "", "", "docusaurus.config.*", "", "docusaurus", "", "needs-sign", ""},
    {"vitepress", "node", "framework", "primary", "vitepress", kAllSections, "", "", "", ".vitepress/config.*", "", "vitepress", "", "needs-sign", ""},
    {"eleventy", "node", "framework", "primary", "@11ty/eleventy", kAllSections, "", "", "", ".eleventy.js eleventy.config.*", "", "eleventy", "", "needs-sign", ""},
    {"qwik-city", "node", "framework", "primary", "@builder.io/qwik-city", kAllSections, "", "", "", "", "src/routes", "qwik", "", "needs-sign", ""},
    {"create-react-app", "node", "framework", "primary", "react-scripts", kAllSections, "", "", "", "", "", "react-scripts", "", "needs-sign", ""},
    {"vue-cli", "node", "framework", "primary", "@vue/cli-service", kAllSections, "", "", "", "vue.config.*", "", "vue-cli-service", "", "needs-sign", ""},
    {"expo", "node", "framework", "primary", "expo", kAllSections, "react-native-web", "", "", "app.json app.config.*", "app", "expo", "", "needs-sign", ""},
    // Node server frameworks: declared for the running package, not as a development mock.
    {"express", "node", "server-framework", "primary-alone", "express", "dependencies", "", "", "", "", "", "", "", "", ""},
    {"fastify", "node", "server-framework", "primary-alone", "fastify", "dependencies", "", "", "", "", "", "fastify", "", "", ""},
    {"nestjs", "node", "server-framework", "primary-alone", "@nestjs/core", "dependencies", "", "", "", "nest-cli.json", "", "nest", "", "", ""},
    {"hono", "node", "server-framework", "primary-alone", "hono", "dependencies", "", "", "", "", "", "", "", "", ""},
    {"koa", "node", "server-framework", "primary-alone", "koa", "dependencies", "", "", "", "", "", "", "", "", ""},
    {"elysia", "node", "server-framework", "primary-alone", "elysia", "dependencies", "", "", "", "", "", "", "", "", ""},
    // Node UI libraries.
    {"react", "node", "ui-framework", "supporting", "react", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"vue", "node", "ui-framework", "supporting", "vue", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"svelte", "node", "ui-framework", "supporting", "svelte", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"solid", "node", "ui-framework", "supporting", "solid-js", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"preact", "node", "ui-framework", "supporting", "preact", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"lit", "node", "ui-framework", "supporting", "lit", kAllSections, "", "", "", "", "", "", "", "", ""},
    {"qwik", "node", "ui-framework", "supporting", "@builder.io/qwik @qwik.dev/core", kAllSections, "", "", "", "", "", "", "", "", ""},
    // Node build tools and integrations.
    {"vite", "node", "build-tool", "supporting", "vite", kAllSections, "", "", "", "vite.config.*", "", "vite", "", "", "detects"},
    {"inertia", "node", "integration", "supporting", "@inertiajs/react @inertiajs/vue3 @inertiajs/svelte @inertiajs/vite", kAllSections, "", "", "", "", "", "", "", "", ""},
    // Python frameworks. FastAPI's app object is the one its entrypoint search finds.
    {"django", "python", "framework", "primary", "django", "", "", "", "", "manage.py", "", "", "", "needs-sign", ""},
    {"fastapi", "python", "framework", "primary", "fastapi fastapi-slim", "", "", "", "", "", "", "", "fastapi:FastAPI", "needs-sign", ""},
    {"flask", "python", "framework", "primary", "flask", "", "", "", "", "", "", "", "flask:Flask", "needs-sign", ""},
    {"litestar", "python", "framework", "primary", "litestar", "", "", "", "", "", "", "", "litestar:Litestar", "needs-sign", ""},
    {"starlette", "python", "framework", "primary", "starlette", "", "", "", "fastapi fastapi-slim", "", "", "", "starlette:Starlette", "needs-sign", ""},
    {"quart", "python", "framework", "primary", "quart", "", "", "", "", "", "", "", "quart:Quart", "needs-sign", ""},
    {"sanic", "python", "framework", "primary", "sanic", "", "", "", "", "", "", "", "sanic:Sanic", "needs-sign", ""},
    {"falcon", "python", "framework", "primary", "falcon", "", "", "", "", "", "", "", "falcon:App falcon:API", "needs-sign", ""},
    {"streamlit", "python", "framework", "primary", "streamlit", "", "", "", "", ".streamlit/config.toml", "", "", "streamlit", "needs-sign", ""},
    {"gradio", "python", "framework", "primary", "gradio", "", "", "", "", "", "", "", "gradio:Blocks gradio:Interface gradio:ChatInterface", "needs-sign", ""},
    {"dash", "python", "framework", "primary", "dash", "", "", "", "", "", "", "", "dash:Dash", "needs-sign", ""},
    {"fasthtml", "python", "framework", "primary", "python-fasthtml", "", "", "", "", "", "", "", "fasthtml:fast_app fasthtml:FastHTML", "needs-sign", ""},
    {"reflex", "python", "framework", "primary", "reflex", "", "", "", "", "rxconfig.py", "", "", "reflex:App", "needs-sign", ""},
};
// clang-format on

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run. It keeps the rows
// in the order they are written above, which is the order match_project reports its matches in;
// for example, nextjs is reported before react.
std::span<const Row> rows() { return kRows; }

}  // namespace zorvan::catalogue
