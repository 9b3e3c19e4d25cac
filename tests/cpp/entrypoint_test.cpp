/*
 * Tests Python entrypoint discovery and validation over an inventory file set, whose contents are
 * supplied by the caller rather than read from disk. discover_entrypoint is expected to try
 * conventional filenames, then a static search, package re-exports and hinted scripts. It reports
 * the chosen module, attribute, import root, origin and evidence, together with diagnostics.
 * resolve_configured_entrypoint checks a "module:attribute" string against the files.
 * request_configured_entrypoint_files and discovery itself record paths in the file set that the
 * caller has yet to supply.
 */
#include "ecosystems/python/entrypoint/entrypoint.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ecosystems/python/entrypoint/entrypoint.hpp"

namespace zorvan::python {
namespace {

// Minimal module binding a FastAPI instance to "app" at module level.
constexpr const char* kApp = "from fastapi import FastAPI\napp = FastAPI()\n";

// An inventory-mode file set; a file mapped to nullopt is listed without
// content (its content is not available to the analysis).
fileset::FileSet inventory(const std::map<std::string, std::optional<std::string>>& files) {
    fileset::FileSet fs;
    fs.source.emplace<fileset::InventorySource>();
    for (const auto& [path, text] : files) {
        // A file without text still gets a listing entry but no contents entry, which leaves it
        // still to come. That is distinct from mapping its contents to nullopt.
        fs.entries[path] = text ? text->size() : 10;
        if (text) fs.inventory()->contents[path] = *text;
    }
    return fs;
}

// Codes only, in order, so whole diagnostic lists can be compared compactly.
std::vector<std::string> codes(const std::vector<Diagnostic>& ds) {
    std::vector<std::string> out;
    for (const auto& d : ds) out.push_back(d.code);
    return out;
}

std::vector<std::string> kinds(const std::vector<Evidence>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.kind);
    return out;
}

TEST(Discovery, PrefersAppAndListsRunnersUp) {
    const fileset::FileSet fs =
        inventory({{"main.py", "from fastapi import FastAPI\napi = FastAPI()\napp = FastAPI()\n"}});
    // An empty root behaves like the root itself: the import root comes out as ".".
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    ASSERT_TRUE(out.resolution);
    const EntrypointResolution& r = *out.resolution;
    EXPECT_EQ(r.attribute, "app");
    EXPECT_EQ(r.module, "main");
    EXPECT_EQ(r.import_root, ".");
    EXPECT_EQ(r.origin, EntrypointOrigin::FilenameConvention);
    EXPECT_FALSE(r.is_factory);
    // When two module-level names hold an app, "app" wins, and the other is recorded as runner-up
    // evidence after the app-instance entry.
    ASSERT_EQ(r.evidence.size(), 2u);
    EXPECT_EQ(r.evidence[0].kind, "app-instance");
    EXPECT_EQ(r.evidence[0].detail, "`app` bound at module level");
    EXPECT_EQ(r.evidence[1].kind, "runner-up-candidate");
    EXPECT_EQ(r.evidence[1].detail, "`api` also bound to a FastAPI instance");
    EXPECT_TRUE(out.diagnostics.empty());
    // Evidence about the winner lives on the resolution; the outcome's own evidence stays empty.
    EXPECT_TRUE(out.evidence.empty());
}

TEST(Discovery, OtherwiseTakesTheSmallestName) {
    const fileset::FileSet fs =
        inventory({{"svc/app.py", "import fastapi\nserver = fastapi.FastAPI()\nbackend = fastapi.FastAPI()\n"}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "svc");
    ASSERT_TRUE(out.resolution);
    // Without an "app" binding, the byte-smallest name wins: "backend" before "server".
    EXPECT_EQ(out.resolution->attribute, "backend");
    EXPECT_EQ(out.resolution->module_path, "svc/app.py");
    EXPECT_EQ(out.resolution->import_root, "svc");
}

TEST(Discovery, AppLessConventionalFileFallsBackToStaticSearch) {
    const fileset::FileSet fs = inventory({{"main.py", "print('hi')\n"}, {"app.py", kApp}});
    const DiscoveryOutcome out = discover_entrypoint(fs, ".");
    // main.py matches the filename convention but binds no app, so it is recorded as outcome
    // evidence. app.py is then found by static search rather than by convention, and ZR111
    // suggests pinning it in pyproject.toml.
    ASSERT_EQ(out.evidence.size(), 1u);
    EXPECT_EQ(out.evidence[0].kind, "filename-convention");
    EXPECT_EQ(out.evidence[0].path, "main.py");
    ASSERT_TRUE(out.resolution);
    EXPECT_EQ(out.resolution->module, "app");
    EXPECT_EQ(out.resolution->attribute, "app");
    EXPECT_EQ(out.resolution->origin, EntrypointOrigin::StaticSearch);
    ASSERT_EQ(codes(out.diagnostics), std::vector<std::string>{"ZR111"});
    EXPECT_NE(out.diagnostics[0].message.find("entrypoint = \"app:app\""), std::string::npos);
    EXPECT_EQ(out.diagnostics[0].path, std::optional<std::string>("app.py"));
}

TEST(Discovery, UnavailableConventionalFileIsSkippedInPhaseOne) {
    fileset::FileSet fs = inventory({{"main.py", std::nullopt}, {"app.py", kApp}});
    // Mapping to nullopt marks the file as unavailable rather than still to come. Phase one skips
    // it, and app.py then resolves by convention with no diagnostics.
    fs.inventory()->contents["main.py"] = std::nullopt;  // declared unavailable by the caller
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    ASSERT_TRUE(out.resolution);
    EXPECT_EQ(out.resolution->module_path, "app.py");
    EXPECT_EQ(out.resolution->origin, EntrypointOrigin::FilenameConvention);
    EXPECT_TRUE(out.diagnostics.empty());
    EXPECT_TRUE(out.evidence.empty());
}

// A module still to come from the caller is requested, and so are the next
// candidates in discovery order; nothing resolves before it arrives.
TEST(Discovery, ModuleStillToComeBlocksAndRequestsInSearchOrder) {
    // Every file but app.py lacks a contents entry. The requests are expected in search order:
    // main.py, then src/api.py, then the zeta package in path order. app.py already has content
    // and is not requested.
    const fileset::FileSet fs = inventory({{"main.py", std::nullopt},
                                           {"app.py", kApp},
                                           {"src/api.py", std::nullopt},
                                           {"zeta/__init__.py", std::nullopt},
                                           {"zeta/util.py", std::nullopt}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    EXPECT_FALSE(out.resolution);
    std::vector<std::string> requested;
    // Requests are read back from the file set itself, which discovery updates even though fs is
    // const.
    for (const FileRequest& r : fs.take_file_requests()) requested.push_back(r.path);
    EXPECT_EQ(requested, (std::vector<std::string>{"main.py", "src/api.py", "zeta/__init__.py", "zeta/util.py"}));
}

TEST(Discovery, FactoryOnlyAndFactoryCalledAtModuleLevel) {
    // A function annotated as returning FastAPI counts as a factory.
    const std::string factory = "from fastapi import FastAPI\ndef create_app() -> FastAPI:\n    return FastAPI()\n";
    const DiscoveryOutcome only = discover_entrypoint(inventory({{"main.py", factory}}), "");
    ASSERT_TRUE(only.resolution);
    EXPECT_TRUE(only.resolution->is_factory);
    EXPECT_EQ(only.resolution->attribute, "create_app");
    EXPECT_EQ(kinds(only.resolution->evidence), std::vector<std::string>{"factory-function"});
    // A factory-only module resolves with is_factory set and ZR112. Once the factory is called at
    // module level, the resulting binding wins and no diagnostic is raised.
    EXPECT_EQ(codes(only.diagnostics), std::vector<std::string>{"ZR112"});

    const DiscoveryOutcome called = discover_entrypoint(inventory({{"main.py", factory + "app = create_app()\n"}}), "");
    ASSERT_TRUE(called.resolution);
    EXPECT_FALSE(called.resolution->is_factory);
    EXPECT_EQ(called.resolution->attribute, "app");
    EXPECT_TRUE(called.diagnostics.empty());
}

TEST(Discovery, PackageReExportResolvesToThePackage) {
    const fileset::FileSet fs = inventory({{"shop/__init__.py", "from .main import app\n"}, {"shop/main.py", kApp}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    ASSERT_TRUE(out.resolution);
    // shop/main.py comes first in the queue of the package and binds the app.
    EXPECT_EQ(out.resolution->module, "shop.main");

    // When the binding lives in core.py instead, the resolution names the package "shop" itself.
    // Its evidence points at the re-exporting source, and ZR111 is raised.
    const fileset::FileSet reexport_only =
        inventory({{"shop/__init__.py", "from .core import app\n"}, {"shop/core.py", kApp}});
    const DiscoveryOutcome r = discover_entrypoint(reexport_only, "");
    ASSERT_TRUE(r.resolution);
    EXPECT_EQ(r.resolution->module, "shop");
    EXPECT_EQ(r.resolution->attribute, "app");
    EXPECT_EQ(r.resolution->import_root, ".");
    EXPECT_EQ(r.resolution->evidence[0].detail, "re-exported from shop/core.py");
    EXPECT_EQ(codes(r.diagnostics), std::vector<std::string>{"ZR111"});
}

// Only a package's own "__init__.py" re-exports: a hinted script whose name
// merely ends in "__init__.py" has no package directory to look into.
TEST(Discovery, ReExportsOnlyFromAPackageInit) {
    fileset::FileSet fs = inventory({{"tool__init__.py", "from .x import app\n"}, {"too/x.py", kApp}});
    // Script patterns take effect only once enable_script_discovery is called.
    fs.inventory()->script_patterns.push_back(fileset::ScriptPattern{*glob::compile("*__init__.py").pattern, true});
    fs.enable_script_discovery();
    EXPECT_FALSE(discover_entrypoint(fs, "").resolution);
}

TEST(Discovery, AbsoluteReExportUnderSrc) {
    // An absolute import under src resolves with import root src, and the alias becomes the
    // attribute.
    const fileset::FileSet fs =
        inventory({{"src/shop/__init__.py", "from shop.core import app as application\n"}, {"src/shop/core.py", kApp}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    ASSERT_TRUE(out.resolution);
    EXPECT_EQ(out.resolution->module, "shop");
    EXPECT_EQ(out.resolution->attribute, "application");
    EXPECT_EQ(out.resolution->import_root, "src");
}

TEST(Discovery, PackagesAreExaminedInByteOrder) {
    // alpha is expected to be examined before zeta although zeta is listed first; alpha.b has an
    // __init__.py but no app.
    const fileset::FileSet fs = inventory({{"zeta/__init__.py", ""},
                                           {"zeta/main.py", kApp},
                                           {"alpha/__init__.py", ""},
                                           {"alpha/main.py", kApp},
                                           {"alpha.b/__init__.py", ""},
                                           {"notpkg/main.py", kApp}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    ASSERT_TRUE(out.resolution);
    EXPECT_EQ(out.resolution->module_path, "alpha/main.py");
    EXPECT_EQ(out.resolution->module, "alpha.main");
}

TEST(Discovery, RouterOnlyModulesAndSyntaxErrors) {
    const fileset::FileSet fs =
        inventory({{"main.py", "from fastapi import APIRouter\nrouter = APIRouter()\nx = )\n"}});
    const DiscoveryOutcome out = discover_entrypoint(fs, "");
    EXPECT_FALSE(out.resolution);
    // A module with only an APIRouter yields no resolution but sets router_seen.
    EXPECT_TRUE(out.router_seen);
    // main.py is scanned in phase 1 and again in phase 3.
    ASSERT_EQ(codes(out.diagnostics), (std::vector<std::string>{"ZR200", "ZR200"}));
    EXPECT_EQ(out.diagnostics[0].message, "Python syntax error: unmatched ')'");
    EXPECT_EQ(out.diagnostics[0].span, (std::optional<Span>(Span{3, 5, 3, 6})));
}

TEST(Discovery, ScriptHintsJoinTheQueue) {
    fileset::FileSet fs = inventory({{"svc/tools/serve.py", kApp}, {"other/serve.py", kApp}});
    // The pattern matches serve.py in both directories, but only the one under the root svc is
    // found, and its import root is its own directory.
    fs.inventory()->script_patterns.push_back(fileset::ScriptPattern{*glob::compile("serve.py").pattern, true});
    EXPECT_FALSE(discover_entrypoint(fs, "svc").resolution);  // discovery switch off: no hints
    fs.enable_script_discovery();
    const DiscoveryOutcome out = discover_entrypoint(fs, "svc");
    ASSERT_TRUE(out.resolution);
    EXPECT_EQ(out.resolution->module_path, "svc/tools/serve.py");
    EXPECT_EQ(out.resolution->module, "serve");
    EXPECT_EQ(out.resolution->import_root, "svc/tools");
    EXPECT_EQ(out.resolution->origin, EntrypointOrigin::StaticSearch);
}

TEST(ModuleName, WalksUpThroughPackages) {
    const fileset::FileSet fs = inventory({{"backend/src/shop/api/__init__.py", ""},
                                           {"backend/src/shop/__init__.py", ""},
                                           {"backend/src/shop/api/main.py", kApp}});
    // The module path is given both from the file-set root and relative to the root. Packages are
    // walked up through their __init__.py files and stop at src, which has none, so backend/src
    // becomes the import root.
    const auto r = resolve_app_in_module(fs, "backend", "backend/src/shop/api/main.py", "src/shop/api/main.py",
                                         scan_module(kApp), EntrypointOrigin::StaticSearch);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->module, "shop.api.main");
    EXPECT_EQ(r->import_root, "backend/src");
}

// One configured string and its expected outcome: failures carry their codes on the outcome,
// successes carry them on the resolution.
struct ConfiguredCase {
    const char* name;
    std::map<std::string, std::optional<std::string>> files;
    const char* configured;
    bool resolves;
    const char* module_path;
    const char* import_root;
    std::vector<std::string> codes;
};

// Names each parameter by its case name in test output.
void PrintTo(const ConfiguredCase& c, std::ostream* os) { *os << c.name; }

class ConfiguredTest : public ::testing::TestWithParam<ConfiguredCase> {};

TEST_P(ConfiguredTest, ValidatesAgainstTheModule) {
    const ConfiguredCase& c = GetParam();
    const fileset::FileSet fs = inventory(c.files);
    const ConfiguredEntrypoint out = resolve_configured_entrypoint(fs, "", c.configured, "tool-fastapi");
    ASSERT_EQ(out.resolution.has_value(), c.resolves);
    if (c.resolves) {
        EXPECT_EQ(out.resolution->module_path, c.module_path);
        EXPECT_EQ(out.resolution->import_root, c.import_root);
        EXPECT_EQ(codes(out.resolution->diagnostics), c.codes);
        EXPECT_TRUE(out.diagnostics.empty());
    } else {
        EXPECT_EQ(codes(out.diagnostics), c.codes);
    }
}

// Malformed strings and missing or unavailable modules give ZR503. A bound name that is not an app
// gives ZR505 but still resolves. An unbound name gives ZR504, after any syntax errors. A
// root-level module wins over one under src, and mod.py wins over mod/__init__.py.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfiguredTest,
    ::testing::Values(
        ConfiguredCase{"no_colon", {{"main.py", kApp}}, "main", false, "", "", {"ZR503"}},
        ConfiguredCase{"dotted_attribute", {{"main.py", kApp}}, "main:app.router", false, "", "", {"ZR503"}},
        ConfiguredCase{"empty_component", {{"main.py", kApp}}, "pkg..main:app", false, "", "", {"ZR503"}},
        ConfiguredCase{"not_identifier", {{"main.py", kApp}}, "1main:app", false, "", "", {"ZR503"}},
        ConfiguredCase{"missing_module", {{"main.py", kApp}}, "other:app", false, "", "", {"ZR503"}},
        ConfiguredCase{"unavailable", {{"main.py", std::nullopt}}, "main:app", false, "", "", {"ZR503"}},
        ConfiguredCase{"under_src", {{"src/pkg/main.py", kApp}}, "pkg.main:app", true, "src/pkg/main.py", "src", {}},
        ConfiguredCase{"root_wins",
                       {{"src/pkg/main.py", kApp}, {"pkg/main.py", kApp}},
                       "pkg.main:app",
                       true,
                       "pkg/main.py",
                       ".",
                       {}},
        ConfiguredCase{"file_before_package",
                       {{"main.py", kApp}, {"main/__init__.py", kApp}},
                       "main:app",
                       true,
                       "main.py",
                       ".",
                       {}},
        ConfiguredCase{"package_init", {{"main/__init__.py", kApp}}, "main:app", true, "main/__init__.py", ".", {}},
        ConfiguredCase{"not_an_app", {{"main.py", "app = 3\n"}}, "main:app", true, "main.py", ".", {"ZR505"}},
        ConfiguredCase{"not_bound", {{"main.py", "x = 3\n"}}, "main:app", false, "", "", {"ZR504"}},
        ConfiguredCase{"syntax_errors_kept", {{"main.py", "x = )\n"}}, "main:app", false, "", "", {"ZR200", "ZR504"}},
        ConfiguredCase{"non_ascii",
                       {{"\xc3\xa9t\xc3\xa9.py", "\xc3\xa9 = 1\n"}},
                       "\xc3\xa9t\xc3\xa9:\xc3\xa9",
                       true,
                       "\xc3\xa9t\xc3\xa9.py",
                       ".",
                       {"ZR505"}}));

TEST(Configured, LabelSetsOriginAndEvidence) {
    const fileset::FileSet fs =
        inventory({{"api/main.py", "from fastapi import FastAPI\ndef make() -> FastAPI: ...\n"}});
    // The label picks the origin: "hint" gives Hint and "tool-fastapi" gives ToolFastapi. A
    // factory whose body is only ... still counts.
    const ConfiguredEntrypoint hint = resolve_configured_entrypoint(fs, "api", "main:make", "hint");
    ASSERT_TRUE(hint.resolution);
    EXPECT_EQ(hint.resolution->origin, EntrypointOrigin::Hint);
    EXPECT_TRUE(hint.resolution->is_factory);
    EXPECT_EQ(hint.resolution->import_root, "api");
    ASSERT_EQ(hint.resolution->evidence.size(), 1u);
    EXPECT_EQ(hint.resolution->evidence[0].kind, "config-entrypoint");
    EXPECT_EQ(hint.resolution->evidence[0].detail, "validated hint entrypoint `main:make`");
    const ConfiguredEntrypoint tool = resolve_configured_entrypoint(fs, "api", "main:make", "tool-fastapi");
    ASSERT_TRUE(tool.resolution);
    EXPECT_EQ(tool.resolution->origin, EntrypointOrigin::ToolFastapi);
}

TEST(Configured, RequestsEveryCandidateFileEvenWhenMalformed) {
    const fileset::FileSet fs = inventory({});
    // Paths are requested even for a malformed string with a dotted attribute. The module part
    // maps to a file path and a package-init path, both at the root and under src.
    request_configured_entrypoint_files(fs, "svc", "pkg.mod:app.x");
    const std::set<std::string, std::less<>> expected = {"svc/pkg/mod.py", "svc/pkg/mod/__init__.py",
                                                         "svc/src/pkg/mod.py", "svc/src/pkg/mod/__init__.py"};
    EXPECT_EQ(fs.inventory()->wanted_paths, expected);
    const fileset::FileSet root = inventory({});
    request_configured_entrypoint_files(root, ".", "m:a");
    // A root of "." adds no prefix to the requested paths.
    EXPECT_EQ(root.inventory()->wanted_paths,
              (std::set<std::string, std::less<>>{"m.py", "m/__init__.py", "src/m.py", "src/m/__init__.py"}));
    // A string without a colon requests nothing new, so the four earlier paths remain.
    request_configured_entrypoint_files(root, "", "no-colon");
    EXPECT_EQ(root.inventory()->wanted_paths.size(), 4u);
}

TEST(Configured, WantedModuleIsRequestedFromTheCaller) {
    fileset::FileSet fs = inventory({{"main.py", std::nullopt}});
    // Erasing the contents entry makes main.py still to come rather than unavailable. Resolving
    // therefore cannot succeed, and the file is recorded as requested.
    fs.inventory()->contents.erase("main.py");
    request_configured_entrypoint_files(fs, "", "main:app");
    const ConfiguredEntrypoint out = resolve_configured_entrypoint(fs, "", "main:app", "hint");
    EXPECT_FALSE(out.resolution);
    EXPECT_TRUE(fs.is_requested("main.py"));
}

}  // namespace
}  // namespace zorvan::python
