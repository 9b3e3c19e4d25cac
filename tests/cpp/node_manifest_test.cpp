/*
 * Tests read_package_manifest, which parses package.json text into a PackageManifest and appends a
 * NodeProblem for each field of the wrong type, and lookup_dependency, which finds a dependency
 * across the dependency sections. The table of problem cases fixes the message wording and order.
 * Other tests cover field values, invalid and hostile JSON, the nesting limit of parse_json, and
 * lookup ignoring ASCII case. Each call gets a fresh problems vector, so a count or order check
 * sees only that call's output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/node/package_manifest.hpp"
#include "platform/json/json.hpp"

namespace zorvan::node {
namespace {

// Returns the messages in order and also expects every problem to name pkg/package.json, so it is
// only used with that path.
std::vector<std::string> messages(const std::vector<NodeProblem>& problems) {
    std::vector<std::string> out;
    for (const auto& p : problems) {
        EXPECT_EQ(p.path, "pkg/package.json");
        out.push_back(p.message);
    }
    return out;
}

struct ProblemCase {
    const char* json;
    std::vector<std::string> expected;
};

class ManifestProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ManifestProblems, ReportsInFieldOrder) {
    std::vector<NodeProblem> problems;
    read_package_manifest("pkg/package.json", GetParam().json, problems);
    EXPECT_EQ(messages(problems), GetParam().expected) << GetParam().json;
}

// Rows show: a null name raises nothing, while a null dependencies does. A non-object root gives
// one problem. Several faults are listed by field name, not by position in the document. Workspace
// array indexes count from 0 over all entries, a blank-only pattern counts as empty, and the
// object form needs a packages array.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestProblems,
    ::testing::Values(
        ProblemCase{R"({"name": null})", {}}, ProblemCase{R"({"name": 3})", {"`name` must be a string"}},
        ProblemCase{R"({"packageManager": ["pnpm"]})", {"`packageManager` must be a string"}},
        ProblemCase{R"({"dependencies": null})", {"`dependencies` must be an object"}},
        ProblemCase{R"({"devDependencies": "x"})", {"`devDependencies` must be an object"}},
        ProblemCase{R"({"scripts": {"build": "vite build", "lint": 1}})", {"`scripts.lint` must be a string"}},
        ProblemCase{R"({"engines": {"node": ">=20", "npm": 10}})", {"`engines.npm` must be a string"}},
        ProblemCase{R"([1, 2])", {"package.json root must be an object"}},
        ProblemCase{R"("text")", {"package.json root must be an object"}},
        ProblemCase{R"({"workspaces": null, "scripts": 1, "name": 2, "optionalDependencies": []})",
                    {"`name` must be a string", "`optionalDependencies` must be an object",
                     "`scripts` must be an object", "`workspaces` must be an array or an object with `packages`"}},
        ProblemCase{R"({"workspaces": ["a", " ", 3, "b"]})",
                    {"`workspaces` pattern at index 1 is empty", "`workspaces` pattern at index 2 must be a string"}},
        ProblemCase{R"({"workspaces": {"packages": "a"}})", {"`workspaces.packages` must be an array"}},
        ProblemCase{R"({"workspaces": {"nohoist": []}})", {"`workspaces` object must contain a `packages` array"}}));

TEST(Manifest, ReadsFields) {
    std::vector<NodeProblem> problems;
    const PackageManifest m = read_package_manifest("package.json", R"({
        "name": " web ", "packageManager": "pnpm@9.1.0",
        "engines": {"node": ">=20", "npm": ">=10"},
        "dependencies": {"react": "^18", "Next": "14"}, "devDependencies": {"vite": "^5"},
        "optionalDependencies": {"fsevents": "*"}, "scripts": {"build": "vite build"},
        "workspaces": {"packages": [" packages/* ", "apps/*", "packages/*"]}
    })",
                                                    problems);
    EXPECT_TRUE(problems.empty());
    // name is kept exactly as written, spaces included, unlike workspace patterns.
    EXPECT_EQ(m.name, " web ");
    EXPECT_EQ(m.package_manager, "pnpm@9.1.0");
    EXPECT_EQ(m.requires_node, ">=20");
    // Dependency keys keep their case and sort bytewise, so Next precedes react.
    EXPECT_EQ(m.dependencies, (StringMap{{"Next", "14"}, {"react", "^18"}}));
    EXPECT_EQ(m.dev_dependencies, (StringMap{{"vite", "^5"}}));
    EXPECT_EQ(m.optional_dependencies, (StringMap{{"fsevents", "*"}}));
    EXPECT_EQ(m.scripts, (StringMap{{"build", "vite build"}}));
    EXPECT_TRUE(m.workspaces_declared);
    // Workspace patterns are trimmed, deduplicated and sorted, so the three entries become two.
    EXPECT_EQ(m.workspace_patterns, (std::vector<std::string>{"apps/*", "packages/*"}));
}

TEST(Manifest, EnginesNodeOfAnotherTypeIsNotKept) {
    std::vector<NodeProblem> problems;
    // A non-string engines.node is dropped and reported rather than converted.
    const PackageManifest m = read_package_manifest("pkg/package.json", R"({"engines": {"node": 20}})", problems);
    EXPECT_FALSE(m.requires_node.has_value());
    EXPECT_EQ(messages(problems), std::vector<std::string>{"`engines.node` must be a string"});
}

TEST(Manifest, InvalidJsonGivesOneProblemAndAnEmptyManifest) {
    // Empty input, truncation, a trailing comma, trailing text, single quotes, a comment and NaN
    // are all rejected.
    for (const char* text : {"", "{", "{\"name\": \"a\",}", "{\"a\": 1} x", "{'a': 1}", "// c\n{}", "NaN"}) {
        std::vector<NodeProblem> problems;
        const PackageManifest m = read_package_manifest("pkg/package.json", text, problems);
        ASSERT_EQ(problems.size(), 1u) << text;
        // rfind with position 0 checks for a prefix: it returns 0 only when the message starts
        // with the text.
        EXPECT_EQ(problems[0].message.rfind("invalid JSON: ", 0), 0u) << problems[0].message;
        // The message must not carry a raw exception tag from the parser.
        EXPECT_EQ(problems[0].message.find("[json.exception"), std::string::npos) << problems[0].message;
        // On a parse failure no field is filled, so the manifest equals a default one.
        EXPECT_EQ(m, PackageManifest{});
    }
}

TEST(Manifest, HostileDocumentsGiveAResultOrAProblem) {
    // Nesting far beyond any real manifest is refused before parsing.
    {
        // Counting the outer object, the depth is 200001, far above 512.
        const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
        std::vector<NodeProblem> problems;
        read_package_manifest("pkg/package.json", deep, problems);
        EXPECT_EQ(messages(problems), std::vector<std::string>{"invalid JSON: nesting depth exceeds 512"});
    }
    // Brackets inside strings do not count; moderate nesting is fine.
    {
        // The outer object plus 500 nested arrays gives depth 501, within 512, and the 5000
        // brackets sit inside a string.
        const std::string text = "{\"name\": \"" + std::string(5000, '[') + "\", \"x\": " + std::string(500, '[') +
                                 std::string(500, ']') + "}";
        std::vector<NodeProblem> problems;
        const PackageManifest m = read_package_manifest("pkg/package.json", text, problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(m.name, std::string(5000, '['));
    }
    // Duplicate keys: the last value wins.
    {
        std::vector<NodeProblem> problems;
        const PackageManifest m = read_package_manifest(
            "pkg/package.json", R"({"name": "a", "name": "b", "scripts": {"x": "1", "x": "2"}})", problems);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(m.name, "b");
        EXPECT_EQ(m.scripts, (StringMap{{"x", "2"}}));
    }
    // A lone surrogate escape cannot become UTF-8 text: the document is refused.
    {
        std::vector<NodeProblem> problems;
        read_package_manifest("pkg/package.json", R"({"name": "a\ud800b"})", problems);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].message.rfind("invalid JSON: ", 0), 0u);
    }
    // A paired surrogate escape is a valid character.
    {
        std::vector<NodeProblem> problems;
        const PackageManifest m = read_package_manifest("pkg/package.json", R"({"name": "\ud83d\ude00"})", problems);
        EXPECT_TRUE(problems.empty());
        // The expected name is the four-byte UTF-8 encoding of the pair.
        EXPECT_EQ(m.name, "\xF0\x9F\x98\x80");
    }
    // A big manifest near the size cap with many members of the wrong type.
    {
        std::string text = "{\"scripts\": {";
        // Every one of the 100000 scripts has a numeric value, so each yields its own problem and
        // none is kept.
        for (int i = 0; i < 100000; ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i) + "\": " + std::to_string(i);
        text += "}}";
        std::vector<NodeProblem> problems;
        const PackageManifest m = read_package_manifest("pkg/package.json", text, problems);
        EXPECT_EQ(problems.size(), 100000u);
        EXPECT_TRUE(m.scripts.empty());
    }
}

TEST(Manifest, ParseJsonReportsDepthAndSyntax) {
    // Depth 512 is accepted and 513 refused; parse_json's error lacks the invalid JSON prefix that
    // appears in read_package_manifest's message for the same fault.
    EXPECT_TRUE(json::parse_json(std::string(512, '[') + std::string(512, ']')).value.has_value());
    EXPECT_EQ(json::parse_json(std::string(513, '[') + std::string(513, ']')).error, "nesting depth exceeds 512");
    // Whitespace around a scalar root is allowed, but a second token is not.
    EXPECT_TRUE(json::parse_json(" \"a\" \r\n\t").value.has_value());
    EXPECT_FALSE(json::parse_json("\"a\" b").value.has_value());
}

// expected is section:declared-name@version, or nullopt when the name is not declared.
struct LookupCase {
    const char* json;
    const char* name;
    std::optional<std::string> expected;
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FindsFirstSectionIgnoringAsciiCase) {
    std::vector<NodeProblem> problems;
    const PackageManifest m = read_package_manifest("package.json", GetParam().json, problems);
    ASSERT_TRUE(problems.empty());
    EXPECT_EQ(lookup_dependency(m, GetParam().name), GetParam().expected);
}

// Rows show: a name matches ignoring ASCII case, but whole, not as a prefix. The result keeps the
// declared spelling and version, an empty version leaving a bare @. dependencies wins over
// devDependencies whatever the case, and among spellings in one section the bytewise first wins,
// so React beats react.
INSTANTIATE_TEST_SUITE_P(
    Table, Lookup,
    ::testing::Values(LookupCase{R"({"dependencies": {"react": "^18"}})", "React", "dependencies:react@^18"},
                      LookupCase{R"({"dependencies": {"React": "^18"}})", "react", "dependencies:React@^18"},
                      LookupCase{R"({"devDependencies": {"next": "14"}, "dependencies": {"next": "13"}})", "next",
                                 "dependencies:next@13"},
                      LookupCase{R"({"devDependencies": {"next": "14"}})", "next", "devDependencies:next@14"},
                      LookupCase{R"({"optionalDependencies": {"vite": ""}})", "vite", "optionalDependencies:vite@"},
                      LookupCase{R"({"dependencies": {"reactx": "1", "reac": "1"}})", "react", std::nullopt},
                      // Of two spellings, the first in byte order; a section before case.
                      LookupCase{R"({"dependencies": {"react": "2", "React": "1"}})", "REACT", "dependencies:React@1"},
                      LookupCase{R"({"devDependencies": {"vite": "5"}, "dependencies": {"Vite": "4"}})", "vite",
                                 "dependencies:Vite@4"},
                      LookupCase{R"({"dependencies": {"@Inertiajs/Vue3": "1"}})", "@inertiajs/vue3",
                                 "dependencies:@Inertiajs/Vue3@1"}));

// Many names across the sections: every declared one is found (in its
// section, whatever the case asked for), no other one is.
TEST(Manifest, EveryDeclaredNameIsFoundAndNoOther) {
    // Names 0 to 99 go to dependencies, 100 to 199 to devDependencies and 200 to 299 to
    // optionalDependencies; each section's first entry, where i%100 is 0, takes no comma.
    std::string json = R"({"dependencies": {)";
    for (int i = 0; i < 300; ++i) {
        if (i == 100) json += R"(}, "devDependencies": {)";
        if (i == 200) json += R"(}, "optionalDependencies": {)";
        json += (i % 100 ? ", " : "") + ("\"@scope/pkg-" + std::to_string(i) + "\": \"1\"");
    }
    json += "}}";
    std::vector<NodeProblem> problems;
    const PackageManifest m = read_package_manifest("package.json", json, problems);
    ASSERT_TRUE(problems.empty());
    for (int i = 0; i < 300; ++i) {
        const std::string name = "@scope/pkg-" + std::to_string(i);
        const std::string section = i < 100 ? "dependencies" : i < 200 ? "devDependencies" : "optionalDependencies";
        EXPECT_EQ(lookup_dependency(m, name), section + ":" + name + "@1");
        // A mixed-case query must still return the lowercase declared spelling.
        EXPECT_EQ(lookup_dependency(m, "@Scope/PKG-" + std::to_string(i)), section + ":" + name + "@1");
        // Indexes 300 to 599 were never declared, so the lookup finds nothing.
        EXPECT_EQ(lookup_dependency(m, "@scope/pkg-" + std::to_string(i + 300)), std::nullopt);
    }
}

}  // namespace
}  // namespace zorvan::node
