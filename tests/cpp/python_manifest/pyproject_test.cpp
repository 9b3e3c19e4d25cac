/*
 * Exercises parse_pyproject and read_application_pyproject. parse_pyproject turns pyproject text
 * into either a PyProject record or an error string. read_application_pyproject looks up a
 * directory's pyproject.toml in a FileSet and returns an optional record together with an optional
 * diagnostic. The parse cases show that unknown or free-form content is accepted, while a typed
 * field of the wrong kind is rejected with a message naming the key path, the kind found and the
 * source position. The inventory cases map an empty file to ZR202 with a record kept, a parse
 * failure to ZR201 with no record, and unreadable or over-cap content to ZR801. A pending request
 * gives neither a record nor a diagnostic.
 */
#include "ecosystems/python/manifest/pyproject.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"

namespace zorvan::python {
namespace {

using testing_support::inventory;

struct ParseCase {
    const char* name;
    const char* text;
    const char* error;  // nullptr: valid; else a fragment of the message
};

class PyprojectParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PyprojectParse, AcceptsOrRejectsWithReadableMessage) {
    const ParseCase& c = GetParam();
    const auto r = parse_pyproject(c.text);
    if (!c.error) {
        // The streamed message is evaluated only when the check fails, which is exactly when r
        // holds the error string, so this std::get cannot throw on success.
        EXPECT_TRUE(std::holds_alternative<PyProject>(r)) << std::get<std::string>(r);
    } else {
        // A fatal assertion here keeps the std::get below from throwing bad_variant_access when
        // the parse unexpectedly succeeds.
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_NE(std::get<std::string>(r).find(c.error), std::string::npos) << std::get<std::string>(r);
    }
}

// The first five rows must parse, showing that unknown keys, a string tool.pdm, a string
// default-groups and non-array dependency-groups entries are all tolerated. Every later row is
// rejected. In dependency_number, the integer sits at column 22 because "dependencies = [" fills
// columns 1 to 16, 'a' fills 17 to 19, and ", " fills 20 to 21. The optional_element row shows a
// key with a space being quoted inside the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PyprojectParse,
    ::testing::Values(
        ParseCase{"empty", "", nullptr},
        ParseCase{"unknown_keys", "[project]\nversion = 1\nscripts = {a = 'b'}\n[tool.black]\nx = 1\n[other]\n",
                  nullptr},
        ParseCase{"pdm_string", "[tool]\npdm = 'x'\n", nullptr},
        ParseCase{"default_groups_any", "[tool.uv]\ndefault-groups = 'all'\n", nullptr},
        ParseCase{"dependency_groups_content_free", "[dependency-groups]\ndev = 3\n", nullptr},
        ParseCase{"poetry_string", "[tool]\npoetry = 'x'\n", "`tool.poetry` must be a table, found string (line 2"},
        ParseCase{"dependency_number", "[project]\ndependencies = ['a', 1]\n",
                  "`project.dependencies[1]` must be a string, found integer (line 2, column 22)"},
        ParseCase{"dependencies_string", "[project]\ndependencies = 'a'\n", "`project.dependencies` must be an array"},
        ParseCase{"name_int", "[project]\nname = 1\n", "`project.name` must be a string"},
        ParseCase{"requires_python_bool", "[project]\nrequires-python = true\n", "`project.requires-python`"},
        ParseCase{"optional_not_table", "[project]\noptional-dependencies = []\n",
                  "`project.optional-dependencies` must be a table"},
        ParseCase{"optional_element", "[project.optional-dependencies]\n\"web app\" = ['a', ['b']]\n",
                  "`project.optional-dependencies.\"web app\"[1]` must be a string, found array"},
        ParseCase{"project_not_table", "project = 'x'\n", "`project` must be a table"},
        ParseCase{"dependency_groups_array", "dependency-groups = []\n", "`dependency-groups` must be a table"},
        ParseCase{"uv_sources_array", "[tool.uv]\nsources = []\n", "`tool.uv.sources` must be a table"},
        ParseCase{"uv_dev_deps", "[tool.uv]\ndev-dependencies = [{a = 1}]\n", "`tool.uv.dev-dependencies[0]`"},
        ParseCase{"members", "[tool.uv.workspace]\nmembers = [1]\n", "`tool.uv.workspace.members[0]`"},
        ParseCase{"exclude", "[tool.uv.workspace]\nexclude = 'x'\n", "`tool.uv.workspace.exclude`"},
        ParseCase{"workspace_bool", "[tool.uv]\nworkspace = true\n", "`tool.uv.workspace` must be a table"},
        ParseCase{"fastapi_entry", "[tool.fastapi]\nentrypoint = 1\n", "`tool.fastapi.entrypoint`"},
        ParseCase{"build_backend", "[build-system]\nbuild-backend = ['x']\n", "`build-system.build-backend`"},
        ParseCase{"tool_string", "tool = 1\n", "`tool` must be a table"},
        ParseCase{"not_toml", "[project\n", "(line 1"}),
    [](const auto& p) { return std::string(p.param.name); });

// One document sets every field the record models, so each accessor can be checked against a known
// value.
TEST(Pyproject, ReadsTheNamedFields) {
    const auto r = parse_pyproject(R"(
[project]
name = "app"
dependencies = ["fastapi>=0.100", "uvicorn"]
requires-python = ">=3.10"
[project.optional-dependencies]
web = ["a"]
cli = []
[dependency-groups]
dev = ["pytest"]
[tool.uv]
dev-dependencies = ["ruff"]
sources = {x = {path = "x"}}
default-groups = ["dev"]
[tool.uv.workspace]
members = ["libs/*"]
exclude = ["libs/old"]
[tool.poetry]
name = "p"
[tool.pdm]
x = 1
[tool.fastapi]
entrypoint = "app.main:app"
[build-system]
build-backend = "hatchling.build"
)");
    ASSERT_TRUE(std::holds_alternative<PyProject>(r)) << std::get<std::string>(r);
    const PyProject& p = std::get<PyProject>(r);
    ASSERT_TRUE(p.project);
    EXPECT_EQ(p.project->name, "app");
    EXPECT_EQ(p.project->dependencies, (std::vector<std::string>{"fastapi>=0.100", "uvicorn"}));
    EXPECT_EQ(p.project->requires_python, ">=3.10");
    ASSERT_TRUE(p.project->optional_dependencies);
    // The empty cli array still counts as an entry, which gives two.
    EXPECT_EQ(p.project->optional_dependencies->size(), 2u);
    // Entries iterate in key order, not declaration order, so "cli" comes before the
    // earlier-declared "web".
    EXPECT_EQ(p.project->optional_dependencies->begin()->first, "cli");
    // dependency-groups, like uv sources and default-groups below, is kept as a raw TOML value and
    // checked by kind instead of being converted to a typed field.
    ASSERT_TRUE(p.dependency_groups && p.dependency_groups->is_table());
    ASSERT_TRUE(p.tool && p.tool->uv && p.tool->uv->workspace);
    EXPECT_EQ(p.tool->uv->workspace->members, (std::vector<std::string>{"libs/*"}));
    EXPECT_EQ(p.tool->uv->workspace->exclude, (std::vector<std::string>{"libs/old"}));
    EXPECT_EQ(p.tool->uv->dev_dependencies, (std::vector<std::string>{"ruff"}));
    EXPECT_TRUE(p.tool->uv->sources && p.tool->uv->sources->is_table());
    EXPECT_TRUE(p.tool->uv->default_groups && p.tool->uv->default_groups->is_array());
    // tool.poetry is likewise kept as the raw table, so its inner keys stay reachable through
    // find.
    EXPECT_TRUE(p.tool->poetry && p.tool->poetry->find("name"));
    EXPECT_TRUE(p.tool->pdm);
    EXPECT_EQ(p.tool->fastapi->entrypoint, "app.main:app");
    EXPECT_EQ(p.build_system->build_backend, "hatchling.build");
    EXPECT_TRUE(is_workspace_root(p));
    EXPECT_TRUE(declares_project_dependencies(p));
}

// The get helper calls std::get directly, so every input here must parse or the test throws.
TEST(Pyproject, DerivedFacts) {
    auto get = [](const char* text) { return std::get<PyProject>(parse_pyproject(text)); };
    EXPECT_FALSE(has_project_table(get("")));
    EXPECT_TRUE(has_project_table(get("[project]\n")));
    // An absent dependencies key and an empty array both count as declaring no dependencies.
    EXPECT_FALSE(declares_project_dependencies(get("[project]\n")));
    EXPECT_FALSE(declares_project_dependencies(get("[project]\ndependencies = []\n")));
    // An empty tool.uv.workspace table is enough to make a workspace root, while tool.uv without
    // it is not.
    EXPECT_TRUE(is_workspace_root(get("[tool.uv.workspace]\n")));
    EXPECT_FALSE(is_workspace_root(get("[tool.uv]\n")));
}

// A nullopt content means the path is listed in the inventory with no bytes supplied. code is the
// expected diagnostic code, or nullptr for none.
struct AppCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: listed, not supplied
    bool record;
    const char* code;  // nullptr: no diagnostic
};

class ApplicationPyprojectInventory : public ::testing::TestWithParam<AppCase> {};

TEST_P(ApplicationPyprojectInventory, OutcomeAndDiagnostic) {
    const AppCase& c = GetParam();
    const fileset::FileSet fs = inventory({{"svc/pyproject.toml", c.content}});
    const ApplicationPyProject r = read_application_pyproject(fs, "svc");
    EXPECT_EQ(r.pyproject.has_value(), c.record);
    if (!c.code) {
        // The message is streamed only on failure, which is when a diagnostic exists, so the
        // dereference does not touch an empty optional.
        EXPECT_FALSE(r.diagnostic) << r.diagnostic->message;
        return;
    }
    ASSERT_TRUE(r.diagnostic);
    EXPECT_EQ(r.diagnostic->code, c.code);
    EXPECT_EQ(r.diagnostic->path, "svc/pyproject.toml");
    // These diagnostics carry only a path and never a source span.
    EXPECT_FALSE(r.diagnostic->span);
}

// poetry_string_loses_project shows that a type error anywhere in the document drops the whole
// record, valid project table included. non_utf8 shows that invalid bytes give ZR801, not the
// ZR201 parse code.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationPyprojectInventory,
    ::testing::Values(AppCase{"empty_is_zr202", std::string(""), true, "ZR202"},
                      AppCase{"workspace_root", std::string("[tool.uv.workspace]\n"), true, nullptr},
                      AppCase{"empty_project", std::string("[project]\n"), true, nullptr},
                      AppCase{"number_dependency", std::string("[project]\ndependencies = ['a', 1]\n"), false, "ZR201"},
                      AppCase{"poetry_string_loses_project",
                              std::string("[project]\nname = 'a'\n[tool]\npoetry = 'x'\n"), false, "ZR201"},
                      AppCase{"pending_request", std::nullopt, false, nullptr},
                      AppCase{"non_utf8", std::string("a = '\xff'\n"), false, "ZR801"}),
    [](const auto& p) { return std::string(p.param.name); });

// The ZR201 message is the fixed "pyproject.toml is not valid TOML: " prefix followed by the
// parser's message unchanged; the empty directory yields a path with no leading separator.
TEST(ApplicationPyproject, Zr201MessageHasFixedPrefix) {
    const fileset::FileSet fs = inventory({{"pyproject.toml", std::string("[project]\ndependencies = [1]\n")}});
    const auto r = read_application_pyproject(fs, "");
    ASSERT_TRUE(r.diagnostic);
    EXPECT_EQ(r.diagnostic->message,
              "pyproject.toml is not valid TOML: `project.dependencies[0]` must be a string, found integer "
              "(line 2, column 17)");
    EXPECT_EQ(r.diagnostic->severity, "error");
    EXPECT_EQ(r.diagnostic->path, "pyproject.toml");
}

// The listed entry's contents are set to an explicit nullopt, and the message is expected to quote
// the inventory's own max_file_bytes of 4096 rather than a default; "." resolves to the root path.
TEST(ApplicationPyproject, InventoryDeclaredUnavailableQuotesCallerCap) {
    fileset::FileSet fs = inventory({});
    fs.entries["pyproject.toml"] = 10;
    fs.inventory()->contents["pyproject.toml"] = std::nullopt;
    fs.inventory()->max_file_bytes = 4096;
    const auto r = read_application_pyproject(fs, ".");
    ASSERT_TRUE(r.diagnostic);
    EXPECT_EQ(r.diagnostic->code, "ZR801");
    EXPECT_EQ(r.diagnostic->message,
              "filesystem entry was omitted: pyproject.toml is unreadable, non-UTF-8, or exceeds the 4096-byte "
              "parse cap");
    EXPECT_EQ(r.diagnostic->path, "pyproject.toml");
}

// After a read of a listed file with no content, the path is reported as requested, even though
// the FileSet is const.
TEST(ApplicationPyproject, PendingRequestGivesNoDiagnostic) {
    const fileset::FileSet fs = inventory({{"pyproject.toml", std::nullopt}});
    const auto r = read_application_pyproject(fs, "");
    EXPECT_FALSE(r.pyproject);
    EXPECT_FALSE(r.diagnostic);
    EXPECT_TRUE(fs.is_requested("pyproject.toml"));
}

// 3 MiB of '#' would be one valid comment if it were read, so ZR801 here can only come from size:
// 3145728 bytes exceeds the default cap of 2097152, and the set is flagged incomplete.
TEST(ApplicationPyproject, DiskFileOverCapIsZr801WithDefaultCap) {
    testing_support::TempDir dir;
    const fileset::FileSet fs = testing_support::on_disk(dir, {{"pyproject.toml", std::string(3 * 1024 * 1024, '#')}});
    const auto r = read_application_pyproject(fs, "");
    ASSERT_TRUE(r.diagnostic);
    EXPECT_EQ(r.diagnostic->code, "ZR801");
    EXPECT_NE(r.diagnostic->message.find("exceeds the 2097152-byte parse cap"), std::string::npos);
    EXPECT_TRUE(fs.incomplete);
}

// Covers the on-disk path end to end, with a subdirectory argument resolved to "a/pyproject.toml".
TEST(ApplicationPyproject, DiskValidFile) {
    testing_support::TempDir dir;
    const fileset::FileSet fs = testing_support::on_disk(dir, {{"a/pyproject.toml", "[project]\nname = 'x'\n"}});
    const auto r = read_application_pyproject(fs, "a");
    ASSERT_TRUE(r.pyproject);
    EXPECT_EQ(r.pyproject->project->name, "x");
    EXPECT_FALSE(r.diagnostic);
}

}  // namespace
}  // namespace zorvan::python
