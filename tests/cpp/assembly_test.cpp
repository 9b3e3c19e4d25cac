/*
 * Tests for application assembly. assemble_applications merges Python projects and Node packages
 * into applications, add_technology merges repeated technologies, and convert_evidence_string and
 * build_script_argv turn evidence strings and build scripts into structured values. Two helpers
 * build the inputs: a Node package named web and a uv FastAPI project named api. Each test makes
 * its inputs, calls one function, and checks ordered fields or the exact diagnostic text.
 */
#include "ecosystems/assembly/assembly.hpp"

#include <gtest/gtest.h>

namespace zorvan::assembly {
namespace {

// The manifest path follows the directory: "." gives "package.json" and "ui" gives
// "ui/package.json", so evidence paths in the expectations depend on dir.
node::NodeProject package(const std::string& dir, std::vector<node::TechnologyCandidate> candidates) {
    node::NodeProject p;
    p.dir = dir;
    p.manifest_path = dir == "." ? "package.json" : dir + "/package.json";
    p.name = "web";
    p.candidates = std::move(candidates);
    return p;
}

// The cross-inertia declaration is inert on its own; SolidJsAndInertia expects it to surface as an
// integration once the Node package also sets inertia_declared.
python::PythonProject fastapi_project(const std::string& dir) {
    python::PythonProject p;
    p.dir = dir;
    p.name = "api";
    p.framework_names = {"fastapi"};
    p.evidence = {{"dependency-declared", "pyproject.toml", std::nullopt, "fastapi in `project`"}};
    p.dependency_set.ecosystem = "python";
    p.dependency_set.package_manager = "uv";
    p.dependency_set.declared.push_back(
        {"cross-inertia", "cross-inertia>=1", ">=1", {}, std::nullopt, "project", {"pyproject.toml", std::nullopt}});
    return p;
}

// Project and package both sit at ".", so they form one application. The expected order puts the
// primary technologies first (fastapi, nextjs) and then the supporting ones by name (python,
// react).
TEST(Assembly, PythonAndNextjsInOneDirectoryMerge) {
    auto pkg = package(".", {{"nextjs", "framework", {"dependencies:next@14"}, "primary"},
                             {"react", "ui-framework", {"dependencies:react@18"}}});
    pkg.package_manager.candidates = {"npm", "yarn"};
    const auto apps = assemble_applications({fastapi_project(".")}, {pkg});
    ASSERT_EQ(apps.size(), 1u);
    const Application& app = apps[0];
    ASSERT_GE(app.technologies.size(), 4u);
    EXPECT_EQ(app.technologies[0].name, "fastapi");
    EXPECT_EQ(app.technologies[1].name, "nextjs");
    EXPECT_EQ(app.technologies[2].name, "python");
    EXPECT_EQ(app.technologies[3].name, "react");
    EXPECT_EQ(app.technologies[3].kind, "ui-framework");
    EXPECT_TRUE(app.python && app.node);
    // The Node set comes before the Python one. Its package manager stays unset because npm and
    // yarn are both candidates, which is also reported as ZR308 below.
    ASSERT_EQ(app.dependencies.size(), 2u);
    EXPECT_EQ(app.dependencies[0].ecosystem, "node");
    EXPECT_FALSE(app.dependencies[0].package_manager.has_value());
    EXPECT_EQ(app.dependencies[1].ecosystem, "python");
    std::vector<std::string> codes;
    // Code, message and path are joined into one string, so a change to any of them fails the
    // comparison.
    for (const auto& d : app.diagnostics) codes.push_back(d.code + " " + d.message + " @" + d.path.value_or(""));
    EXPECT_EQ(codes, (std::vector<std::string>{
                         "ZR101 multiple primary technologies detected in one application: fastapi, nextjs @.",
                         "ZR308 Node package manager is ambiguous: npm, yarn @.",
                     }));
}

// A package whose only candidate is a ui-framework gives no application at all.
TEST(Assembly, UiOnlyPackageIsNoApplication) {
    EXPECT_TRUE(
        assemble_applications({}, {package("web", {{"react", "ui-framework", {"dependencies:react@18"}}})}).empty());
}

// A standalone vite is primary when it stands alone. Beside the FastAPI project it drops to
// supporting, and the application takes the Python project's name.
TEST(Assembly, ViteStandaloneIsPrimaryUnlessAFrameworkBacksIt) {
    auto pkg = package(".", {{"vite", "build-tool", {"config:vite.config.ts"}}});
    pkg.vite_standalone = true;
    auto apps = assemble_applications({}, {pkg});
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].technologies[0].name, "vite");
    EXPECT_EQ(apps[0].technologies[0].role, "primary");
    apps = assemble_applications({fastapi_project(".")}, {pkg});
    ASSERT_EQ(apps.size(), 1u);
    for (const auto& t : apps[0].technologies) {
        if (t.name == "vite") {
            EXPECT_EQ(t.role, "supporting");
        }
    }
    EXPECT_EQ(apps[0].name, std::optional<std::string>("api"));
}

TEST(Assembly, SolidJsAndInertia) {
    auto pkg = package("ui", {{"inertia", "integration", {"dependencies:@inertiajs/react@1"}},
                              {"solid", "ui-framework", {"dependencies:solid-js@1"}},
                              {"solidstart", "framework", {"dependencies:@solidjs/start@1"}, "primary"}});
    pkg.inertia_declared = true;
    auto apps = assemble_applications({fastapi_project("ui")}, {pkg});
    ASSERT_EQ(apps.size(), 1u);
    std::vector<std::string> names;
    for (const auto& t : apps[0].technologies) names.push_back(t.name + "/" + t.kind + "/" + t.role);
    // This uses the same order as the first test: the two primaries, then cross-inertia, python
    // and solid by name.
    EXPECT_EQ(names, (std::vector<std::string>{"fastapi/framework/primary", "solidstart/framework/primary",
                                               "cross-inertia/integration/supporting", "python/language/supporting",
                                               "solid/ui-framework/supporting"}));
    // Index 2 is cross-inertia given the order above. Its evidence joins the Node dependency and
    // the Python declaration, which points at pyproject.toml.
    const Technology& cross = apps[0].technologies[2];
    ASSERT_EQ(cross.evidence.size(), 2u);
    EXPECT_EQ(cross.evidence[0].detail, "dependencies:@inertiajs/react@1");
    EXPECT_EQ(cross.evidence[1].detail, "cross-inertia>=1 in `project`");
    EXPECT_EQ(cross.evidence[1].path, "pyproject.toml");
}

// With is_application false the Python side is dropped entirely, leaving only the Node dependency
// set.
TEST(Assembly, NotApplicationPythonProjectLeavesNodeOnly) {
    auto project = fastapi_project(".");
    project.is_application = false;
    auto pkg = package(".", {{"vite", "build-tool", {"config:vite.config.ts"}}});
    pkg.vite_standalone = true;
    const auto apps = assemble_applications({project}, {pkg});
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_FALSE(apps[0].python.has_value());
    ASSERT_EQ(apps[0].dependencies.size(), 1u);
    EXPECT_EQ(apps[0].dependencies[0].ecosystem, "node");
}

// The merge keeps primary over supporting and high over low. The second "b" item differs only by
// its span and is not added, so two items remain, with "a" first and the "b" without a span
// second.
TEST(Assembly, AddTechnologyMergesRoleAndEvidence) {
    std::vector<Technology> techs;
    add_technology(techs, {"vite", "build-tool", "supporting", "high", {{"marker-file", "b", std::nullopt, "x"}}});
    add_technology(techs, {"vite",
                           "build-tool",
                           "primary",
                           "low",
                           {{"marker-file", "a", std::nullopt, "y"}, {"marker-file", "b", Span{1, 1, 1, 1}, "x"}}});
    ASSERT_EQ(techs.size(), 1u);
    EXPECT_EQ(techs[0].role, "primary");
    EXPECT_EQ(techs[0].confidence, "high");
    ASSERT_EQ(techs[0].evidence.size(), 2u);
    EXPECT_EQ(techs[0].evidence[0].path, "a");
    EXPECT_FALSE(techs[0].evidence[1].span.has_value());
}

// Known prefixes map to a kind; config: and marker: take their path from the text, and the other
// prefixes point at the manifest given. A bare path stands for itself. An unknown prefix or a
// missing colon falls back to a marker-file at the manifest, and "config:" yields an empty path.
// The detail is always the whole text.
TEST(Assembly, EvidenceStrings) {
    struct Case {
        const char* text;
        const char* kind;
        const char* path;
    } cases[] = {
        {"config:vite.config.ts", "marker-file", "vite.config.ts"},
        {"marker:index.html", "marker-file", "index.html"},
        {"script:build", "build-script", "web/package.json"},
        {"devDependencies:vite@5", "dependency-declared", "web/package.json"},
        {"dependency:typescript", "dependency-declared", "web/package.json"},
        {"src/main.tsx", "marker-file", "src/main.tsx"},
        {"qualification:standalone", "marker-file", "web/package.json"},
        {"config:", "marker-file", ""},
        {"confi:x", "marker-file", "web/package.json"},
        {"script", "marker-file", "web/package.json"},
    };
    for (const auto& c : cases) {
        const Evidence e = convert_evidence_string(c.text, "web/package.json");
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.path, c.path) << c.text;
        EXPECT_EQ(e.detail, c.text);
    }
}

// Only plain word lists give an argv. Shell operators, quoting, variables, escapes, newlines, and
// empty or blank text give nullopt.
TEST(Assembly, BuildScriptWords) {
    using Words = std::optional<std::vector<std::string>>;
    EXPECT_EQ(build_script_argv("vite build"), (Words{{"vite", "build"}}));
    // The two multibyte sequences separate words just as the tab and the ASCII spaces do, and the
    // trailing space adds no empty word.
    EXPECT_EQ(build_script_argv("  tsc\t-b \xc2\xa0 x\xe3\x80\x80y "), (Words{{"tsc", "-b", "x", "y"}}));
    EXPECT_EQ(build_script_argv("npm run build && vite build"), std::nullopt);
    EXPECT_EQ(build_script_argv("   "), std::nullopt);
    EXPECT_EQ(build_script_argv(""), std::nullopt);
    for (const char* shell : {"a|b", "a;b", "a>b", "$X", "a\\b", "`a`", "\"a\"", "'a'", "a\nb", "(a)"}) {
        EXPECT_EQ(build_script_argv(shell), std::nullopt) << shell;
    }
}

}  // namespace
}  // namespace zorvan::assembly
