/*
 * Exercises analyze_node and node_version_pins on in-memory inventory file sets built by
 * make_files, where each file is given as text, as unreadable, or as pending. Table-driven suites
 * check technology candidates per package, package manager findings per project directory, and
 * Node version pins. Single tests check which package owns which source files, how unreadable,
 * pending and malformed manifests become problems, and how workspace declarations from
 * package.json and pnpm-workspace.yaml are resolved, including a list of a hundred thousand
 * patterns. The helpers project and summary turn an analysis into values that compare directly
 * against the expectations.
 */
#include "ecosystems/node/node_analysis.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ecosystems/node/node_pins.hpp"

namespace zorvan::node {
namespace {

using Strings = std::vector<std::string>;

// Files of an inventory-mode file set: text, or kUnreadable for a file whose
// content the caller declared unavailable, or kPending for one whose content
// was not supplied (reading it records a file request).
const std::string kUnreadable = "\x01unreadable";
// Both sentinels start with a control byte, which no test text here contains; a file whose text
// equals one of them is treated as that sentinel, not as content.
const std::string kPending = "\x01pending";

// Every path gets an entry whose size is the length of its given text, sentinels included, so
// sizes here carry no meaning. Readable files get their text as content, unreadable ones map to
// nullopt, and pending ones get no content entry at all.
fileset::FileSet make_files(const std::map<std::string, std::string>& files) {
    fileset::FileSet fs;
    // The inventory source must be set before inventory() is used below, since the contents map is
    // reached through it.
    fs.source.emplace<fileset::InventorySource>();
    for (const auto& [path, text] : files) {
        fs.entries[path] = text.size();
        if (text == kUnreadable) {
            fs.inventory()->contents[path] = std::nullopt;
        } else if (text != kPending) {
            fs.inventory()->contents[path] = text;
        }
    }
    return fs;
}

// Matches dir exactly, so the root must be asked for as "."; a missing project throws, which gtest
// reports as a failure of the calling test.
const NodeProject& project(const NodeAnalysis& a, std::string_view dir) {
    for (const auto& p : a.projects) {
        if (p.dir == dir) return p;
    }
    throw std::runtime_error("no project " + std::string(dir));
}

// name -> "kind: evidence, evidence, ..."
std::map<std::string, std::string> summary(const NodeProject& p) {
    // Each evidence string is appended after a single space, in the candidate's own order; if two
    // candidates shared a name, the later would replace the earlier.
    std::map<std::string, std::string> out;
    for (const auto& c : p.candidates) {
        std::string s = c.kind + ":";
        for (const auto& e : c.evidence) s += " " + e;
        out[c.name] = s;
    }
    return out;
}

// The two flags default to false, so most rows leave them out and expect neither standalone Vite
// nor declared Inertia.
struct TechCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> expected;  // of the package in "app" (or "." when absent)
    bool vite_standalone = false;
    bool inertia_declared = false;
};

class Technologies : public ::testing::TestWithParam<TechCase> {};

TEST_P(Technologies, Detects) {
    const TechCase& c = GetParam();
    const fileset::FileSet fs = make_files(c.files);
    const NodeAnalysis a = analyze_node(fs);
    // Every row must analyse without problems, so each manifest text in the table is valid JSON of
    // the right shape.
    EXPECT_TRUE(a.problems.empty());
    // The package in app is checked when the set has app/package.json, otherwise the root, so a
    // row can place its files under app to test directory-relative rules.
    const NodeProject& p = project(a, fs.contains("app/package.json") ? "app" : ".");
    EXPECT_EQ(summary(p), c.expected);
    EXPECT_EQ(p.vite_standalone, c.vite_standalone);
    EXPECT_EQ(p.inertia_declared, c.inertia_declared);
}

// Rows show: dependency names match in any case and evidence keeps the declared spelling; source
// extensions match in any case, stylesheets count as neither language, and evidence paths are
// sorted bytewise. A Vite config counts only directly in the package directory, and standalone
// Vite needs the dependency plus index.html directly there too. Files under a nested package
// belong to it, not to the root. Either Inertia package sets the declared flag, and two TanStack
// Start packages merge into one candidate.
INSTANTIATE_TEST_SUITE_P(
    Table, Technologies,
    ::testing::Values(
        TechCase{"NextInDevDependencies",
                 {{"package.json", R"({"devDependencies": {"next": "14.1"}})"}},
                 {{"nextjs", "framework: devDependencies:next@14.1"}}},
        TechCase{"CapitalisedDependency",
                 {{"package.json", R"({"dependencies": {"React": "^18"}})"}},
                 {{"react", "ui-framework: dependencies:React@^18"}}},
        TechCase{"BothLanguages",
                 {{"package.json", "{}"}, {"src/a.TS", ""}, {"src/b.jsx", ""}, {"src/c.css", ""}, {"d.d.ts", ""}},
                 {{"javascript", "language: src/b.jsx"}, {"typescript", "language: d.d.ts src/a.TS"}}},
        TechCase{"TsconfigOnly",
                 {{"app/package.json", "{}"}, {"app/tsconfig.json", "{}"}},
                 {{"typescript", "language: app/tsconfig.json"}}},
        TechCase{"LanguageConfigsAndDependency",
                 {{"package.json", R"({"devDependencies": {"TypeScript": "5"}})"}, {"jsconfig.json", ""}},
                 {{"javascript", "language: jsconfig.json"}, {"typescript", "language: dependency:typescript"}}},
        TechCase{"ViteConfigWithoutDependency",
                 {{"app/package.json", "{}"}, {"app/vite.config.mts", ""}, {"app/index.html", ""}},
                 {{"typescript", "language: app/vite.config.mts"}, {"vite", "build-tool: config:app/vite.config.mts"}}},
        TechCase{"ViteConfigInSubdirectoryIgnored",
                 {{"package.json", "{}"}, {"web/vite.config.json", ""}, {"web/Vite.config.js", ""}},
                 {{"javascript", "language: web/Vite.config.js"}}},
        TechCase{"ViteStandalone",
                 {{"app/package.json", R"({"devDependencies": {"vite": "^5"}})"}, {"app/index.html", ""}},
                 {{"vite", "build-tool: devDependencies:vite@^5 marker:app/index.html qualification:standalone"}},
                 true},
        TechCase{"ViteIndexHtmlInSubdirectory",
                 {{"app/package.json", R"({"devDependencies": {"vite": "^5"}})"}, {"app/public/index.html", ""}},
                 {{"vite", "build-tool: devDependencies:vite@^5"}}},
        TechCase{"NestedPackageSourcesDoNotCount",
                 {{"package.json", "{}"}, {"web/package.json", "{}"}, {"web/src/main.ts", ""}, {"lib/x.js", ""}},
                 {{"javascript", "language: lib/x.js"}}},
        TechCase{"InertiaVue",
                 {{"package.json", R"({"dependencies": {"@inertiajs/vue3": "1"}})"}},
                 {{"inertia", "integration: dependencies:@inertiajs/vue3@1"}},
                 false,
                 true},
        TechCase{"InertiaVitePluginAlone",
                 {{"package.json", R"({"devDependencies": {"@inertiajs/vite": "1"}})"}},
                 {{"inertia", "integration: devDependencies:@inertiajs/vite@1"}},
                 false,
                 true},
        TechCase{
            "TanstackTwoPackages",
            {{"package.json", R"({"dependencies": {"@tanstack/react-start": "1", "@tanstack/start": "2"}})"}},
            {{"tanstack-start", "framework: dependencies:@tanstack/react-start@1 dependencies:@tanstack/start@2"}}},
        TechCase{"Frameworks",
                 {{"package.json",
                   R"({"dependencies": {"astro": "4", "nuxt": "3", "@sveltejs/kit": "2", "@solidjs/start": "1",
                      "@remix-run/dev": "2", "vue": "3", "svelte": "4", "solid-js": "1"}})"}},
                 {{"astro", "framework: dependencies:astro@4"},
                  {"nuxt", "framework: dependencies:nuxt@3"},
                  {"remix", "framework: dependencies:@remix-run/dev@2"},
                  {"solid", "ui-framework: dependencies:solid-js@1"},
                  {"solidstart", "framework: dependencies:@solidjs/start@1"},
                  {"svelte", "ui-framework: dependencies:svelte@4"},
                  {"sveltekit", "framework: dependencies:@sveltejs/kit@2"},
                  {"vue", "ui-framework: dependencies:vue@3"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// dir names the project whose finding is checked; manager and version are the expected chosen
// values, nullopt when none, and candidates lists every manager the evidence pointed at.
struct ManagerCase {
    const char* name;
    std::map<std::string, std::string> files;
    const char* dir;
    std::optional<std::string> manager;
    std::optional<std::string> version;
    Strings candidates;
};

class PackageManagers : public ::testing::TestWithParam<ManagerCase> {};

TEST_P(PackageManagers, Detects) {
    const ManagerCase& c = GetParam();
    const fileset::FileSet fs = make_files(c.files);
    const NodeAnalysis a = analyze_node(fs);
    const PackageManagerFinding& f = project(a, c.dir).package_manager;
    EXPECT_EQ(f.package_manager, c.manager);
    EXPECT_EQ(f.package_manager_version, c.version);
    EXPECT_EQ(f.candidates, c.candidates);
}

// Rows show: a packageManager field in any enclosing package.json outranks lock files, even one in
// the project's own directory, and a field naming an unknown manager is skipped so the search goes
// on upward. The name is trimmed and lowercased, and a version is kept only if something remains
// after the @ and the integrity suffix. Among file indicators the nearest directory wins, even one
// without a package.json. Two managers in one place leave the choice empty but list both, sorted;
// bun.lock with bun.lockb do not conflict.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageManagers,
    ::testing::Values(
        ManagerCase{"FieldBeatsNearerLockFile",
                    {{"package.json", R"({"packageManager": "pnpm@9.1.0"})"},
                     {"apps/web/package.json", "{}"},
                     {"apps/web/package-lock.json", "{}"}},
                    "apps/web",
                    "pnpm",
                    "9.1.0",
                    {"pnpm"}},
        ManagerCase{"CapitalisedName",
                    {{"package.json", R"({"packageManager": " Yarn@4.1.0+sha224.abc "})"}},
                    ".",
                    "yarn",
                    "4.1.0",
                    {"yarn"}},
        // The Corepack integrity suffix is no part of the version, for every manager.
        ManagerCase{"NpmIntegritySuffix",
                    {{"package.json", R"({"packageManager": "npm@10.8.2+sha512.c7f0"})"}},
                    ".",
                    "npm",
                    "10.8.2",
                    {"npm"}},
        ManagerCase{"PnpmIntegritySuffix",
                    {{"package.json", R"({"packageManager": "pnpm@9.12.1+sha256.91a"})"}},
                    ".",
                    "pnpm",
                    "9.12.1",
                    {"pnpm"}},
        ManagerCase{"BunIntegritySuffix",
                    {{"package.json", R"({"packageManager": "bun@1.1.30+sha1.00"})"}},
                    ".",
                    "bun",
                    "1.1.30",
                    {"bun"}},
        ManagerCase{"OnlyIntegritySuffix",
                    {{"package.json", R"({"packageManager": "yarn@+sha512.00"})"}},
                    ".",
                    "yarn",
                    std::nullopt,
                    {"yarn"}},
        // Build metadata that is not an integrity hash stays.
        ManagerCase{"BuildMetadataStays",
                    {{"package.json", R"({"packageManager": "yarn@4.0.0+git.1"})"}},
                    ".",
                    "yarn",
                    "4.0.0+git.1",
                    {"yarn"}},
        ManagerCase{"UnknownNameContinuesUpward",
                    {{"package.json", R"({"packageManager": "npm@10"})"},
                     {"a/package.json", R"({"packageManager": "deno@1"})"}},
                    "a",
                    "npm",
                    "10",
                    {"npm"}},
        ManagerCase{
            "NoVersion", {{"package.json", R"({"packageManager": "bun@"})"}}, ".", "bun", std::nullopt, {"bun"}},
        ManagerCase{
            "BareName", {{"package.json", R"({"packageManager": "pnpm"})"}}, ".", "pnpm", std::nullopt, {"pnpm"}},
        ManagerCase{"ConflictingLockFiles",
                    {{"package.json", "{}"}, {"yarn.lock", ""}, {"package-lock.json", ""}},
                    ".",
                    std::nullopt,
                    std::nullopt,
                    {"npm", "yarn"}},
        ManagerCase{"BunLockFiles",
                    {{"package.json", "{}"}, {"bun.lock", ""}, {"bun.lockb", ""}},
                    ".",
                    "bun",
                    std::nullopt,
                    {"bun"}},
        ManagerCase{"ShrinkwrapIsNpm",
                    {{"package.json", "{}"}, {"npm-shrinkwrap.json", ""}},
                    ".",
                    "npm",
                    std::nullopt,
                    {"npm"}},
        ManagerCase{"WorkspaceFileMeansPnpm",
                    {{"package.json", "{}"}, {"pnpm-workspace.yaml", "packages: []"}, {"libs/a/package.json", "{}"}},
                    "libs/a",
                    "pnpm",
                    std::nullopt,
                    {"pnpm"}},
        ManagerCase{"NearerIndicatorWins",
                    {{"package.json", "{}"},
                     {"pnpm-workspace.yaml", "packages: []"},
                     {"apps/web/yarn.lock", ""},
                     {"apps/web/package.json", "{}"},
                     {"apps/web/sub/package.json", "{}"}},
                    "apps/web/sub",
                    "yarn",
                    std::nullopt,
                    {"yarn"}},
        ManagerCase{"IndicatorInNonPackageAncestor",
                    {{"tools/pnpm-lock.yaml", ""}, {"tools/x/package.json", "{}"}},
                    "tools/x",
                    "pnpm",
                    std::nullopt,
                    {"pnpm"}},
        ManagerCase{"Nothing", {{"package.json", "{}"}}, ".", std::nullopt, std::nullopt, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// pins holds (source file path, value) pairs in the order node_version_pins returns them; dir is
// "" for the root here, not ".".
struct PinCase {
    const char* name;
    std::map<std::string, std::string> files;
    const char* dir;
    std::vector<std::pair<std::string, std::string>> pins;
};

class NodePins : public ::testing::TestWithParam<PinCase> {};

TEST_P(NodePins, Reads) {
    const PinCase& c = GetParam();
    const fileset::FileSet fs = make_files(c.files);
    std::vector<std::pair<std::string, std::string>> got;
    // Only source and value are compared, so any other field of a pin goes unchecked.
    for (const auto& p : node_version_pins(fs, c.dir)) got.emplace_back(p.source, p.value);
    EXPECT_EQ(got, c.pins);
}

// Rows show: pins come sorted by source path, then value, with duplicates removed. Each file kind
// is searched upward on its own, and the nearest file of a kind ends its search even when
// unreadable or yielding no pin. In .tool-versions a file with no node line is passed over, only
// the first line naming node or nodejs is read, the tool name is case-sensitive, and a name with
// no versions still ends the search. # starts a comment, CRLF is accepted, and the multibyte
// sequences around 16 split tokens as spaces do.
INSTANTIATE_TEST_SUITE_P(
    Table, NodePins,
    ::testing::Values(
        PinCase{"NodeVersionBeforeNvmrc",
                {{".nvmrc", "v20\n"}, {".node-version", "20.11.1\n"}},
                "",
                {{".node-version", "20.11.1"}, {".nvmrc", "v20"}}},
        PinCase{"NearestFileWinsEvenEmpty", {{"a/.nvmrc", "# none\n"}, {".nvmrc", "18"}}, "a", {}},
        PinCase{"NearestUnreadableFileStops", {{"a/.nvmrc", kUnreadable}, {".nvmrc", "18"}}, "a", {}},
        PinCase{"TokensCommentsCrLf",
                {{".node-version",
                  "20 18#x\r\n\xC2\xA0"
                  "16\xE3\x80\x80"
                  "14\r\n"}},
                "",
                {{".node-version", "14"}, {".node-version", "16"}, {".node-version", "18"}, {".node-version", "20"}}},
        PinCase{"ToolVersionsSkipsFilesWithoutNode",
                {{"a/.tool-versions", "python 3.12\n"}, {".tool-versions", "ruby 3\nnodejs 20.1 18\nnode 16\n"}},
                "a",
                {{".tool-versions", "18"}, {".tool-versions", "20.1"}}},
        PinCase{"ToolVersionsCaseSensitive", {{".tool-versions", "Node 20\n"}}, "", {}},
        PinCase{"ToolNameAloneEndsSearch", {{"a/.tool-versions", "node\n"}, {".tool-versions", "node 20"}}, "a", {}},
        PinCase{"AllSourcesSortedAndUnique",
                {{"a/.node-version", "20 20"}, {".nvmrc", "lts/*"}, {"a/.tool-versions", "  node 20 # c"}},
                "a",
                {{".nvmrc", "lts/*"}, {"a/.node-version", "20"}, {"a/.tool-versions", "20"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// Projects come sorted by directory with the root as "." and a source file belongs to the nearest
// enclosing directory with a package.json, so apps/api/main.js falls to the root while
// apps/web/src/main.ts goes to apps/web.
TEST(NodeAnalysis, OwnershipAndProjects) {
    const fileset::FileSet fs = make_files({{"package.json", R"({"name": "root", "engines": {"node": ">=20"}})"},
                                            {"apps/web/package.json", R"({"name": "web", "scripts": {"dev": "vite"}})"},
                                            {"apps/web/src/main.ts", ""},
                                            {"apps/api/main.js", ""},
                                            {"index.js", ""}});
    const NodeAnalysis a = analyze_node(fs);
    ASSERT_EQ(a.projects.size(), 2u);
    EXPECT_EQ(a.projects[0].dir, ".");
    EXPECT_EQ(a.projects[0].manifest_path, "package.json");
    EXPECT_EQ(a.projects[0].name, "root");
    // requires_node is taken from engines.node of the manifest.
    EXPECT_EQ(a.projects[0].requires_node, ">=20");
    EXPECT_EQ(summary(a.projects[0]),
              (std::map<std::string, std::string>{{"javascript", "language: apps/api/main.js index.js"}}));
    EXPECT_EQ(a.projects[1].dir, "apps/web");
    EXPECT_EQ(a.projects[1].manifest_path, "apps/web/package.json");
    EXPECT_EQ(a.projects[1].scripts, (StringMap{{"dev", "vite"}}));
    EXPECT_EQ(summary(a.projects[1]),
              (std::map<std::string, std::string>{{"typescript", "language: apps/web/src/main.ts"}}));
    EXPECT_TRUE(a.workspaces.empty());
    EXPECT_TRUE(a.problems.empty());
}

// Without a root package.json, scripts/x.js has no enclosing package and adds a candidate nowhere,
// while web/a.js still belongs to web.
TEST(NodeAnalysis, NoRootPackageLeavesOutsideFilesUnowned) {
    const fileset::FileSet fs = make_files({{"web/package.json", "{}"}, {"scripts/x.js", ""}, {"web/a.js", ""}});
    const NodeAnalysis a = analyze_node(fs);
    ASSERT_EQ(a.projects.size(), 1u);
    EXPECT_EQ(summary(a.projects[0]), (std::map<std::string, std::string>{{"javascript", "language: web/a.js"}}));
}

TEST(NodeAnalysis, UnreadableAndPendingManifests) {
    const fileset::FileSet fs = make_files({{"package.json", kPending},
                                            {"apps/api/package.json", kUnreadable},
                                            {"apps/bad/package.json", R"({"name": 1, "dependencies": {"a": 1}})"}});
    const NodeAnalysis a = analyze_node(fs);
    ASSERT_EQ(a.projects.size(), 3u);
    // A project exists for every manifest path even when its content cannot be read, with no name
    // and empty dependencies.
    EXPECT_FALSE(project(a, "apps/api").name.has_value());
    EXPECT_TRUE(project(a, "apps/api").dependencies.empty());
    EXPECT_TRUE(project(a, ".").dependencies.empty());
    // Reading the pending root manifest records a request for it on the file set, and the analysis
    // reports no problem for it.
    EXPECT_TRUE(fs.is_requested("package.json"));
    // Problems are ordered by path and, within one manifest, by field name, so dependencies.a
    // comes before name.
    EXPECT_EQ(a.problems, (std::vector<NodeProblem>{
                              {"apps/api/package.json", std::string(kManifestUnavailable)},
                              {"apps/bad/package.json", "`dependencies.a` must be a string"},
                              {"apps/bad/package.json", "`name` must be a string"},
                          }));
}

// The root declares workspaces in both package.json and pnpm-workspace.yaml and tools declares its
// own, while other and pending hold only a pnpm-workspace.yaml that is unreadable or was not
// supplied.
TEST(NodeAnalysis, WorkspaceDeclarations) {
    const fileset::FileSet fs = make_files({
        {"package.json", R"({"workspaces": ["packages/*", "!packages/legacy", "libs/*", "{a,b}/x**"]})"},
        {"pnpm-workspace.yaml", "packages:\n  - apps/*\n  - 'bad\n"},
        {"pnpm-lock.yaml", ""},
        {"apps/web/package.json", "{}"},
        {"packages/a/package.json", "{}"},
        {"packages/legacy/package.json", "{}"},
        {"tools/package.json", R"({"workspaces": ["tools/*"], "packageManager": "npm@10"})"},
        {"tools/cli/package.json", "{}"},
        {"other/pnpm-workspace.yaml", kUnreadable},
        {"pending/pnpm-workspace.yaml", kPending},
    });
    const NodeAnalysis a = analyze_node(fs);
    // Declarations are sorted by directory, and an unreadable or pending pnpm-workspace.yaml still
    // yields one.
    ASSERT_EQ(a.workspaces.size(), 4u);
    const NodeWorkspaceDeclaration& root = a.workspaces[0];
    EXPECT_EQ(root.dir, ".");
    // Members from both files are merged: apps/web from the YAML, packages/a from package.json;
    // the !packages/legacy pattern removes that package from the match.
    EXPECT_EQ(root.members, (Strings{"apps/web", "packages/a"}));
    EXPECT_EQ(root.unmatched_patterns, (Strings{"libs/*", "{a,b}/x**"}));
    // With no packageManager field at the root, the pnpm files there decide the manager.
    EXPECT_EQ(root.package_manager.package_manager, "pnpm");
    EXPECT_EQ(a.workspaces[1].dir, "other");
    EXPECT_TRUE(a.workspaces[1].members.empty());
    EXPECT_EQ(a.workspaces[2].dir, "pending");
    EXPECT_EQ(a.workspaces[3].dir, "tools");
    EXPECT_EQ(a.workspaces[3].members, Strings{"tools/cli"});
    // tools takes its manager and version from its own packageManager field.
    EXPECT_EQ(a.workspaces[3].package_manager.package_manager, "npm");
    EXPECT_EQ(a.workspaces[3].package_manager.package_manager_version, "10");
    // The two expansions of "{a,b}/x**" fail alike: reported once, against
    // the first declaring file in byte order.
    EXPECT_EQ(a.problems,
              (std::vector<NodeProblem>{
                  {"other/pnpm-workspace.yaml", std::string(kPnpmWorkspaceUnavailable)},
                  {"package.json",
                   "invalid workspace glob `{a,b}/x**`: Pattern syntax error near position 3: recursive wildcards "
                   "must form a single path component"},
                  {"pnpm-workspace.yaml", "line 3: unterminated single-quoted workspace glob"},
              }));
}

// A scale case: 100000 literal patterns but only 300 packages, at pkgs/p0, pkgs/p7, up to
// pkgs/p2093, so each package is matched by exactly one pattern and the other 99700 end up
// unmatched without any problem.
TEST(NodeAnalysis, WorkspacePatternsListOfHundredThousand) {
    std::string manifest = R"({"workspaces": [)";
    // The first element gets no leading comma, which keeps the JSON array valid.
    for (int i = 0; i < 100000; ++i) manifest += (i ? ",\"pkgs/p" : "\"pkgs/p") + std::to_string(i) + "\"";
    manifest += "]}";
    std::map<std::string, std::string> files{{"package.json", manifest}};
    // i*7 stays at or below 2093, inside the 0 to 99999 range of the patterns, so every package
    // has a matching pattern.
    for (int i = 0; i < 300; ++i) files["pkgs/p" + std::to_string(i * 7) + "/package.json"] = "{}";
    const fileset::FileSet fs = make_files(files);
    const NodeAnalysis a = analyze_node(fs);
    ASSERT_EQ(a.workspaces.size(), 1u);
    EXPECT_EQ(a.workspaces[0].members.size(), 300u);
    EXPECT_EQ(a.workspaces[0].unmatched_patterns.size(), 100000u - 300u);
    EXPECT_TRUE(a.problems.empty());
}

}  // namespace
}  // namespace zorvan::node
