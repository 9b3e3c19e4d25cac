/*
 * Tests the Python manifest readers against file sets built in memory with `inventory`. The
 * readers covered are discovery of manifest kinds under an application directory, pyproject table
 * reading, requirements-file lines and includes, inline script blocks and Pipfiles, plus the step
 * that merges all sources into one sorted list. Most expectations compare the output of `summary`,
 * which flattens each DeclaredDep into a single string, so one vector comparison checks names,
 * groups, source paths, specifiers and order together. The requirements tests also pass a shared
 * RequirementsBudget across calls to show that what one call spends is gone for the next. The
 * FastAPI install-path and ZR300 cases check diagnostic codes, messages and the path each
 * diagnostic reports.
 */
#include "ecosystems/python/manifest/dependency_sources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecosystems/python/manifest/requirements_files.hpp"
#include "fixtures.hpp"
#include "platform/repo_path/repo_path.hpp"

namespace zorvan::python {
namespace {

using testing_support::inventory;

// "name|group|source|specifier" per dependency, for compact expectations.
std::vector<std::string> summary(const std::vector<DeclaredDep>& deps) {
    std::vector<std::string> out;
    // Fields are joined with '|', so a dependency without a specifier ends in a bare '|', as in
    // "a|project|pyproject.toml|".
    for (const DeclaredDep& d : deps) out.push_back(d.name + "|" + d.group + "|" + d.source.path + "|" + d.specifier);
    return out;
}

PyProject pyproject(const char* text) {
    // parse_pyproject returns a variant holding either a PyProject or an error string.
    auto r = parse_pyproject(text);
    // ADD_FAILURE only records a non-fatal failure; std::get below then throws
    // std::bad_variant_access on the error alternative, which ends the test.
    if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
    return std::get<PyProject>(r);
}

using Strings = std::vector<std::string>;

TEST(Discovery, FindsEveryManifestKind) {
    // Exclusions below: a capitalised Requirements.txt, a .txt two levels under requirements/, a
    // .in file, "# ///script" without a space, a .py below the root's top level, a path with no
    // content and anything outside app/.
    const fileset::FileSet fs = inventory({
        {"app/pyproject.toml", std::string("")},
        {"app/setup.py", std::string("")},
        {"app/setup.cfg", std::string("")},
        {"app/Pipfile", std::string("")},
        {"app/requirements.txt", std::string("")},
        {"app/requirements-dev.txt", std::string("")},
        {"app/requirements_test.txt", std::string("")},
        {"app/Requirements.txt", std::string("")},
        {"app/requirements/base.txt", std::string("")},
        {"app/requirements/deep/x.txt", std::string("")},
        {"app/requirements.in", std::string("")},
        {"app/tool.py", std::string("x = 1\n  # /// script  \r\n# ///\n")},
        {"app/plain.py", std::string("# ///script\n")},
        {"app/pkg/nested.py", std::string("# /// script\n")},
        {"app/missing.py", std::nullopt},
        {"other/requirements.txt", std::string("")},
    });
    const ManifestDiscovery d = discover_python_manifests(fs, "app");
    std::vector<std::string> got;
    for (const ManifestRef& m : d.manifests) got.push_back(m.path + ":" + m.kind);
    // Paths come out in byte order: "app/Pipfile" precedes "app/pyproject.toml" because 'P' sorts
    // before 'p'. tool.py counts although its marker follows code, is indented and ends in spaces
    // and CRLF.
    EXPECT_EQ(got, (Strings{"app/Pipfile:pipfile", "app/pyproject.toml:pyproject",
                            "app/requirements-dev.txt:requirements", "app/requirements.txt:requirements",
                            "app/requirements/base.txt:requirements", "app/requirements_test.txt:requirements",
                            "app/setup.cfg:setup-cfg", "app/setup.py:setup-py", "app/tool.py:inline-script"}));
    // Byte order again: '-' (0x2D) < '.' (0x2E) < '/' (0x2F) < '_' (0x5F) puts
    // requirements-dev.txt, requirements.txt, requirements/base.txt and requirements_test.txt in
    // that order.
    EXPECT_EQ(d.requirements_files, (Strings{"app/requirements-dev.txt", "app/requirements.txt",
                                             "app/requirements/base.txt", "app/requirements_test.txt"}));
    EXPECT_EQ(d.inline_scripts, (Strings{"app/tool.py"}));
    // pyproject_path is optional; here it names the one pyproject.toml found directly under the
    // root.
    EXPECT_EQ(d.pyproject_path, "app/pyproject.toml");
}

TEST(Discovery, RootDirectoryTakesEveryTopLevelFile) {
    const fileset::FileSet fs =
        inventory({{"requirements.txt", std::string("")}, {"sub/requirements.txt", std::string("")}});
    // Both the empty string and "." stand for the repository root, and each must give the same
    // result.
    for (const char* root : {"", "."}) {
        const ManifestDiscovery d = discover_python_manifests(fs, root);
        // Only the top-level file is taken; sub/requirements.txt lies below the root and is left
        // out.
        EXPECT_EQ(d.requirements_files, (Strings{"requirements.txt"}));
        EXPECT_FALSE(d.pyproject_path);
    }
}

TEST(PyprojectDependencies, VisitsTablesInOrder) {
    const PyProject p = pyproject(R"(
[project]
dependencies = ["B>=1", "-bad", "a"]
[project.optional-dependencies]
Web = ["fastapi"]
cli = ["typer"]
[dependency-groups]
dev = ["pytest", {include-group = "lint"}, 3, {other = "x"}]
lint = ["pylint", {include-group = "dev"}]
[tool.uv]
dev-dependencies = ["ruff"]
[tool.poetry.dependencies]
python = "^3.10"
Python = "x"
fastapi = "^0.100"
[tool.poetry.dev-dependencies]
black = "*"
[tool.poetry.group.test.dependencies]
pytest-cov = "*"
[tool.poetry.group.bad]
dependencies = 1
[tool.pdm]
dependencies = ["httpx", 1]
[tool.pdm.dev-dependencies]
lint = ["mypy"]
skip = "x"
)");
    // Trace: "B>=1" becomes name "b" with specifier ">=1", "-bad" is dropped, and extras keep
    // their key's case ("optional:Web"). dev includes lint, giving pytest then pylint; lint's
    // include back to dev is not expanded again, and the entries 3 and {other} are skipped. The uv
    // dev list goes to "dev". Poetry skips python in either case and carries no "^0.100"
    // specifier; group.bad and a non-array pdm entry are ignored, and pdm's own dependencies count
    // as "project".
    EXPECT_EQ(
        summary(read_pyproject_dependencies(p, "pyproject.toml")),
        (Strings{"b|project|pyproject.toml|>=1", "a|project|pyproject.toml|", "fastapi|optional:Web|pyproject.toml|",
                 "typer|optional:cli|pyproject.toml|", "pytest|group:dev|pyproject.toml|",
                 "pylint|group:dev|pyproject.toml|", "pylint|group:lint|pyproject.toml|",
                 "pytest|group:lint|pyproject.toml|", "ruff|dev|pyproject.toml|", "fastapi|poetry:main|pyproject.toml|",
                 "black|poetry:dev|pyproject.toml|", "pytest-cov|poetry:group:test|pyproject.toml|",
                 "httpx|project|pyproject.toml|", "mypy|pdm:group:lint|pyproject.toml|"}));
}

TEST(PyprojectDependencies, PdmThatIsNotATableIsIgnored) {
    // A pdm key that is an array rather than a table yields no dependencies at all.
    EXPECT_TRUE(read_pyproject_dependencies(pyproject("[tool]\npdm = ['x']\n"), "p").empty());
}

TEST(PyprojectDependencies, ChainedGroupIncludesAreBounded) {
    // 2000 groups, each including the next: expanding every top-level group
    // would read ~2 million elements; the include budget caps it.
    std::string text = "[dependency-groups]\n";
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        // Names run g10000 to g11999, so each has five digits. The last group includes g12000,
        // which is never defined.
        text.append("g").append(std::to_string(10000 + i)).append(" = [\"a\", {include-group = \"g");
        text.append(std::to_string(10001 + i)).append("\"}]\n");
    }
    const auto deps = read_pyproject_dependencies(pyproject(text.c_str()), "p");
    // Each group's own "a" is read at least once, which gives the lower bound of n entries.
    EXPECT_GE(deps.size(), static_cast<std::size_t>(n));
    // The upper bound allows two entries per group plus whatever the capped include reads add.
    EXPECT_LE(deps.size(), static_cast<std::size_t>(2 * n) + kMaxDependencyGroupIncludeReads);
}

TEST(RequirementsFiles, LineRules) {
    const fileset::FileSet fs =
        inventory({{"requirements.txt", std::string("requests==2.31.0  # pinned\n"
                                                    "flask==2.0# pinned\n"
                                                    "  # comment\n"
                                                    "\n"
                                                    "django\\\n>=4\n"
                                                    "uvicorn\\\r\n"
                                                    "-e git+https://x/y.git#egg=mypkg&subdirectory=z\n"
                                                    "-e ./local\n"
                                                    "--index-url https://x\n"
                                                    "-rnospace.txt\n"
                                                    "--requirement=other.txt\n"
                                                    "git+https://x/y\n"
                                                    "last")}});
    // The double space before "# pinned" makes it a comment, but on the flask line '#' directly
    // follows "2.0" and stays in the specifier. The backslash joins "django" with ">=4". The
    // uvicorn line ending in backslash-CRLF gives no entry, while the following -e line gives
    // mypkg from its egg fragment. "-e ./local", options, includes of absent files and a URL
    // without egg give nothing, and "last" is read despite having no final newline.
    EXPECT_EQ(summary(read_requirements_files(fs, {"requirements.txt"})),
              (Strings{"requests|project|requirements.txt|==2.31.0", "flask|project|requirements.txt|==2.0# pinned",
                       "django|project|requirements.txt|>=4", "mypkg|project|requirements.txt|",
                       "last|project|requirements.txt|"}));
}

TEST(RequirementsFiles, EggRawIsTheName) {
    const fileset::FileSet fs =
        inventory({{"requirements.txt", std::string("-e git+https://h/r.git#egg=mypkg&x=1\n")}});
    const auto deps = read_requirements_files(fs, {"requirements.txt"});
    ASSERT_EQ(deps.size(), 1u);
    // raw holds the egg name alone, cut at the '&' that starts the next fragment parameter.
    EXPECT_EQ(deps[0].raw, "mypkg");
}

TEST(RequirementsFiles, IncludesGroupsAndCycles) {
    const fileset::FileSet fs = inventory({
        {"requirements/dev.txt", std::string("-r common.txt\npytest\n--requirement ../requirements.txt\n")},
        {"requirements/common.txt", std::string("requests\n-r dev.txt\n")},
        {"requirements.txt", std::string("-r requirements/common.txt\nflask\n")},
    });
    // Includes resolve against the including file's directory (dev.txt inside common.txt means
    // requirements/dev.txt) and are read at the include's position. Each file's lines appear once
    // despite the cycles and the second root. The group follows the file a line sits in, so pytest
    // gets dev.txt's group even when reached from requirements.txt.
    EXPECT_EQ(summary(read_requirements_files(fs, {"requirements.txt", "requirements/dev.txt"})),
              (Strings{"requests|project|requirements/common.txt|",
                       "pytest|group:requirements/dev.txt|requirements/dev.txt|", "flask|project|requirements.txt|"}));
}

TEST(RequirementsFiles, IncludeDepthIsLimited) {
    // r0 includes r1 includes ... r9; only r0..r5 are read.
    std::map<std::string, std::optional<std::string>> files;
    for (int i = 0; i < 10; ++i) {
        // Each file includes the next before listing its own package, so deeper packages are
        // emitted first.
        files["r" + std::to_string(i) + ".txt"] =
            "-r r" + std::to_string(i + 1) + ".txt\npkg" + std::to_string(i) + "\n";
    }
    const fileset::FileSet fs = inventory(files);
    const auto deps = read_requirements_files(fs, {"r0.txt"});
    // r0 through r5 make six files read; the assertion ties that count to kMaxRequirementsDepth.
    ASSERT_EQ(deps.size(), static_cast<std::size_t>(kMaxRequirementsDepth));
    EXPECT_EQ(deps.back().name, "pkg0");
    // pkg5, from the deepest file read, comes first; pkg0 comes last because r0's package line
    // follows its include.
    EXPECT_EQ(deps.front().name, "pkg5");
}

TEST(RequirementsFiles, HugeAndOddInputs) {
    std::string million;
    million.reserve(2000000);
    // A million "a\n" lines make 2,000,000 bytes, matching the reserve above.
    for (int i = 0; i < 1000000; ++i) million += "a\n";
    // The long line is 1,048,560 bytes and the longest is 2,097,136 bytes.
    const std::string long_line(1024 * 1024 - 16, 'x');
    const std::string longest_line(2 * 1024 * 1024 - 16, 'y');
    const fileset::FileSet fs = inventory({
        {"requirements.txt", million},
        {"requirements-long.txt", "-r " + long_line + "\n" + long_line},
        {"requirements-one-line.txt", longest_line},
        {"requirements-nul.txt", std::string("a\0b\nc\n", 6)},
        {"requirements-self.txt", std::string("-r requirements-self.txt\n-r ./requirements-self.txt\nz\n")},
    });
    // A million one-letter lines: reading stops at the per-application cap.
    EXPECT_EQ(read_requirements_files(fs, {"requirements.txt"}).size(), kMaxDeclaredDependencies);
    const auto long_deps = read_requirements_files(fs, {"requirements-long.txt"});
    ASSERT_EQ(long_deps.size(), 1u);
    // The "-r" to a huge, absent file name gives nothing, while the same text on its own line is
    // kept whole as a name.
    EXPECT_EQ(long_deps[0].name.size(), long_line.size());
    const auto one_line = read_requirements_files(fs, {"requirements-one-line.txt"});
    ASSERT_EQ(one_line.size(), 1u);
    // A single 2 MiB line with no newline is kept intact in raw.
    EXPECT_EQ(one_line[0].raw, longest_line);
    // The six bytes are "a", NUL, "b", newline, "c", newline; the line holding the NUL is dropped
    // and only c survives.
    EXPECT_EQ(summary(read_requirements_files(fs, {"requirements-nul.txt"})),
              (Strings{"c|project|requirements-nul.txt|"}));
    // Both self-includes, one with a "./" prefix, refer to the file already being read, so only z
    // is produced.
    EXPECT_EQ(read_requirements_files(fs, {"requirements-self.txt"}).size(), 1u);
}

// One budget is shared by every application of an analysis: what one call
// spends, the next cannot; running out stops the reading and marks the file
// set incomplete, while a budget spent exactly to zero does not.
TEST(RequirementsFiles, SharedBudgetBoundsRepeatedIncludes) {
    // big.txt holds five one-letter lines and is included once from x and once from y.
    const fileset::FileSet fs = inventory({
        {"big.txt", std::string("a\nb\nc\nd\ne\n")},
        {"x/requirements.txt", std::string("-r ../big.txt\n")},
        {"y/requirements.txt", std::string("-r ../big.txt\n")},
    });
    {
        RequirementsBudget budget;
        budget.dependencies = 7;
        // x spends 5 of the 7 dependencies, leaving 2, so the budget is not yet exhausted.
        EXPECT_EQ(read_requirements_files(fs, {"x/requirements.txt"}, kMaxDeclaredDependencies, &budget).size(), 5u);
        EXPECT_FALSE(budget.exhausted);
        EXPECT_FALSE(fs.incomplete);
        // y's include of big.txt affords only a and b before the budget hits zero with lines left.
        // That sets exhausted and marks the file set incomplete.
        EXPECT_EQ(read_requirements_files(fs, {"y/requirements.txt"}, kMaxDeclaredDependencies, &budget).size(), 2u);
        EXPECT_TRUE(budget.exhausted);
        EXPECT_TRUE(fs.incomplete);
        // Once exhausted, any further call reads nothing.
        EXPECT_TRUE(read_requirements_files(fs, {"x/requirements.txt"}, kMaxDeclaredDependencies, &budget).empty());
    }
    {
        const fileset::FileSet exact = inventory({{"requirements.txt", std::string("a\nb\n")}});
        RequirementsBudget budget;
        budget.dependencies = 2;
        // "a\nb\n" is exactly 4 bytes and 2 dependencies, so both limits reach zero with nothing
        // left unread.
        budget.bytes = 4;
        EXPECT_EQ(read_requirements_files(exact, {"requirements.txt"}, kMaxDeclaredDependencies, &budget).size(), 2u);
        EXPECT_FALSE(budget.exhausted);
        EXPECT_FALSE(exact.incomplete);
    }
    {
        // A file larger than what is left is not read at all, and the
        // reading stops there.
        const fileset::FileSet bytes = inventory({
            {"requirements.txt", std::string("y\n-r big.txt\nz\n")},
            {"big.txt", std::string("a\nb\nc\nd\ne\n")},
        });
        RequirementsBudget budget;
        // requirements.txt is 15 bytes ("y\n", "-r big.txt\n", "z\n"), leaving 5. big.txt needs
        // 10, so it is skipped and z after it is never reached.
        budget.bytes = 20;
        EXPECT_EQ(summary(read_requirements_files(bytes, {"requirements.txt"}, kMaxDeclaredDependencies, &budget)),
                  (Strings{"y|project|requirements.txt|"}));
        EXPECT_TRUE(budget.exhausted);
        EXPECT_TRUE(bytes.incomplete);
    }
}

struct GroupCase {
    const char* path;
    const char* group;
};
class RequirementsGroup : public ::testing::TestWithParam<GroupCase> {};
// The group comes from the file name: a development word in any case (dev, test, development,
// testing, DOCS, lint) gives "group:" plus the path. A dev directory above requirements.txt or a
// production file gives "project".
TEST_P(RequirementsGroup, ByDevelopmentWord) { EXPECT_EQ(requirements_group(GetParam().path), GetParam().group); }
INSTANTIATE_TEST_SUITE_P(Cases, RequirementsGroup,
                         ::testing::Values(GroupCase{"requirements.txt", "project"},
                                           GroupCase{"requirements-dev.txt", "group:requirements-dev.txt"},
                                           GroupCase{"requirements/test.txt", "group:requirements/test.txt"},
                                           GroupCase{"requirements-development.txt",
                                                     "group:requirements-development.txt"},
                                           GroupCase{"requirements/testing.txt", "group:requirements/testing.txt"},
                                           GroupCase{"requirements/production.txt", "project"},
                                           GroupCase{"requirements_DOCS.txt", "group:requirements_DOCS.txt"},
                                           GroupCase{"dev/requirements.txt", "project"},
                                           GroupCase{"requirements.lint.txt", "group:requirements.lint.txt"}));

TEST(NormalizeRepoPath, Lexical) {
    EXPECT_EQ(repo_path::normalise("a/./b//c/../d").path, "a/b/d");
    // Leading ".." segments that would climb above the root are dropped rather than kept.
    EXPECT_EQ(repo_path::normalise("../../x").path, "x");
    // A leading slash is stripped, so absolute paths become relative to the root.
    EXPECT_EQ(repo_path::normalise("/abs/p").path, "abs/p");
    EXPECT_EQ(repo_path::normalise("").path, "");
}

TEST(InlineScript, ReadsBlock) {
    // The block follows a shebang, its opening marker ends in CRLF and the "dependencies" line has
    // no space after '#'. A lone "#" line counts as an empty TOML line inside the block.
    const auto r = read_inline_script(
        "#!/usr/bin/env python\n# /// script\r\n# requires-python = \">=3.11\"\n#\n#dependencies = [\n#   \"httpx\", "
        "1,\n"
        "#   \"rich>=13\",\n# ]\n# ///\nimport httpx\n",
        "tool.py");
    // The non-string 1 in the array is skipped; "rich>=13" splits into its name and specifier.
    EXPECT_EQ(summary(r.dependencies), (Strings{"httpx|project|tool.py|", "rich|project|tool.py|>=13"}));
    EXPECT_EQ(r.requires_python, ">=3.11");
}

struct InlineCase {
    const char* name;
    const char* text;
    std::size_t deps;
};
class InlineScriptCases : public ::testing::TestWithParam<InlineCase> {};
TEST_P(InlineScriptCases, Count) {
    const auto r = read_inline_script(GetParam().text, "s.py");
    EXPECT_EQ(r.dependencies.size(), GetParam().deps);
    // When no dependencies are read, requires_python must also be absent.
    if (GetParam().deps == 0) {
        EXPECT_FALSE(r.requires_python);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineScriptCases,
    ::testing::Values(InlineCase{"blank_line", "# /// script\n# dependencies = ['a']\n\n# ///\n", 0},
                      InlineCase{"code_line", "# /// script\nx = 1\n# ///\n", 0},
                      InlineCase{"unterminated", "# /// script\n# dependencies = ['a']\n", 1},
                      InlineCase{"not_toml", "# /// script\n# dependencies = [\n# ///\n", 0},
                      InlineCase{"no_block", "# dependencies = ['a']\n", 0},
                      InlineCase{"deps_not_array", "# /// script\n# dependencies = 'a'\n# ///\n", 0},
                      InlineCase{"indented_markers", "  # /// script\n    # dependencies = ['a', 'b']\n\t# ///\n", 2},
                      InlineCase{"deep",
                                 "# /// script\n# a = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                 "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\n",
                                 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Pipfile, KeysOfPackagesThenDevPackages) {
    // Entries come out in name order, not file order, and Django is lowercased. [dev-packages]
    // maps to group "dev", [requires] is ignored and no specifier is carried from "*" or a version
    // table.
    EXPECT_EQ(summary(read_pipfile_dependencies("[packages]\nrequests = \"*\"\nDjango = {version = \"4\"}\n"
                                                "[dev-packages]\npytest = \"*\"\n[requires]\npython_version = '3.11'\n",
                                                "Pipfile")),
              (Strings{"django|project|Pipfile|", "requests|project|Pipfile|", "pytest|dev|Pipfile|"}));
    // Unparsable TOML and a packages key that is not a table both yield nothing.
    EXPECT_TRUE(read_pipfile_dependencies("[packages\n", "Pipfile").empty());
    EXPECT_TRUE(read_pipfile_dependencies("packages = ['a']\n", "Pipfile").empty());
}

TEST(Collect, AllSourcesSortedWithZr300) {
    const fileset::FileSet fs = inventory({
        {"pyproject.toml", std::string("[project]\ndependencies = ['zeta', 'alpha']\n")},
        {"requirements.txt", std::string("alpha\n")},
        {"script.py", std::string("# /// script\n# requires-python = '>=3.12'\n# dependencies = ['alpha']\n# ///\n")},
        {"z.py", std::string("# /// script\n# requires-python = '>=3.9'\n# ///\n")},
        {"Pipfile", std::string("[packages]\nbeta = '*'\n")},
    });
    const ManifestDiscovery d = discover_python_manifests(fs, "");
    const auto p = read_application_pyproject(fs, "");
    const CollectedDependencies c = collect_python_dependencies(fs, "", d, p.pyproject);
    // The merged list is sorted by name, then by source path, as the three alpha entries show.
    EXPECT_EQ(summary(c.declared),
              (Strings{"alpha|project|pyproject.toml|", "alpha|project|requirements.txt|", "alpha|project|script.py|",
                       "beta|project|Pipfile|", "zeta|project|pyproject.toml|"}));
    // The value taken is script.py's ">=3.12", not z.py's ">=3.9".
    EXPECT_EQ(c.inline_requires_python, ">=3.12");
    ASSERT_TRUE(c.zr300);
    // An application at the root ("") reports its ZR300 path as ".".
    EXPECT_EQ(c.zr300->path, ".");
    EXPECT_EQ(c.zr300->message, "both pyproject.toml and requirements.txt declare dependencies at the same root");
}

TEST(Collect, NoZr300ForOtherRequirementsNamesOrEmptyDependencies) {
    const fileset::FileSet a = inventory({{"svc/pyproject.toml", std::string("[project]\ndependencies = ['x']\n")},
                                          {"svc/requirements-prod.txt", std::string("x\n")}});
    const auto pa = read_application_pyproject(a, "svc");
    // Only a file named requirements.txt counts toward ZR300, so requirements-prod.txt beside a
    // pyproject does not raise it.
    EXPECT_FALSE(collect_python_dependencies(a, "svc", discover_python_manifests(a, "svc"), pa.pyproject).zr300);
    const fileset::FileSet b = inventory(
        {{"pyproject.toml", std::string("[project]\ndependencies = []\n")}, {"requirements.txt", std::string("x\n")}});
    const auto pb = read_application_pyproject(b, "");
    // An empty [project] dependencies array does not count as declaring dependencies.
    EXPECT_FALSE(collect_python_dependencies(b, "", discover_python_manifests(b, ""), pb.pyproject).zr300);
    // Without a record (unreadable pyproject), requirements are still read.
    const fileset::FileSet c =
        inventory({{"pyproject.toml", std::string("[project\n")}, {"requirements.txt", std::string("x\n")}});
    // std::nullopt stands for a pyproject that could not be read: requirements.txt is still
    // collected, but ZR300 needs the record.
    const auto cd = collect_python_dependencies(c, "", discover_python_manifests(c, ""), std::nullopt);
    EXPECT_EQ(cd.declared.size(), 1u);
    EXPECT_FALSE(cd.zr300);
}

TEST(Collect, CapsDependenciesInCollectionOrder) {
    std::string lines;
    // requirements-a.txt alone holds exactly kMaxDeclaredDependencies lines, "r0" up to the cap
    // minus one.
    for (std::size_t i = 0; i < kMaxDeclaredDependencies; ++i) lines.append("r").append(std::to_string(i)).append("\n");
    const fileset::FileSet fs =
        inventory({{"pyproject.toml", std::string("[project]\ndependencies = ['zzz-from-pyproject']\n")},
                   {"requirements-a.txt", lines},
                   {"requirements-b.txt", std::string("never-read\n")},
                   {"Pipfile", std::string("[packages]\nalso-dropped = '*'\n")}});
    const auto p = read_application_pyproject(fs, "");
    const auto c = collect_python_dependencies(fs, "", discover_python_manifests(fs, ""), p.pyproject);
    // The pyproject entry is taken first, so requirements-a supplies only cap − 1 lines and
    // nothing later is read.
    ASSERT_EQ(c.declared.size(), kMaxDeclaredDependencies);
    // Sorting happens after the cap: the pyproject entry survives and then sorts last because 'z'
    // follows 'r'.
    EXPECT_EQ(c.declared.back().name, "zzz-from-pyproject");
    for (const DeclaredDep& d : c.declared) {
        ASSERT_NE(d.source.path, "requirements-b.txt");
        ASSERT_NE(d.source.path, "Pipfile");
    }
}

TEST(Collect, ZR300PathForNestedDirectory) {
    const fileset::FileSet fs = inventory({{"svc/pyproject.toml", std::string("[project]\ndependencies = ['x']\n")},
                                           {"svc/requirements.txt", std::string("x\n")}});
    const auto p = read_application_pyproject(fs, "svc");
    const auto c = collect_python_dependencies(fs, "svc", discover_python_manifests(fs, "svc"), p.pyproject);
    ASSERT_TRUE(c.zr300);
    // A nested application reports its own directory as the ZR300 path.
    EXPECT_EQ(c.zr300->path, "svc");
}

// One case: the groups fastapi is declared in, the package manager (if known), and the expected
// installable flag and diagnostic codes.
struct FastapiCase {
    const char* name;
    Strings groups;
    std::optional<std::string> manager;
    bool installable;
    Strings codes;
};
class FastapiInstallPath : public ::testing::TestWithParam<FastapiCase> {};
TEST_P(FastapiInstallPath, Check) {
    const FastapiCase& c = GetParam();
    // The empty application directory should make every diagnostic report ".".
    const FastapiInstallCheck r = check_fastapi_install_path(c.groups, c.manager, "");
    EXPECT_EQ(r.installable, c.installable);
    Strings codes;
    for (const Diagnostic& d : r.diagnostics) {
        codes.push_back(d.code);
        EXPECT_EQ(d.path, ".");
    }
    EXPECT_EQ(codes, c.codes);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FastapiInstallPath,
    ::testing::Values(FastapiCase{"optional_uv", {"optional:web"}, "uv", false, {"ZR301", "ZR307"}},
                      FastapiCase{"dev_uv", {"dev"}, "uv", true, {}},
                      FastapiCase{"group_dev_uv", {"group:dev"}, "uv", true, {}},
                      FastapiCase{"dev_pipenv", {"dev"}, "pipenv", false, {"ZR301", "ZR307"}},
                      FastapiCase{"poetry_main", {"poetry:main"}, "poetry", true, {}},
                      FastapiCase{"poetry_main_pip", {"poetry:main"}, "pip", false, {"ZR301", "ZR307"}},
                      FastapiCase{"poetry_dev", {"poetry:dev"}, "poetry", false, {"ZR301", "ZR307"}},
                      FastapiCase{"project_and_extra", {"optional:x", "project"}, std::nullopt, true, {}},
                      FastapiCase{
                          "two_groups", {"optional:a", "group:test"}, "pip", false, {"ZR301", "ZR301", "ZR307"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FastapiInstallPathMessages, Texts) {
    const auto r = check_fastapi_install_path({"optional:web"}, std::string("uv"), "api");
    ASSERT_EQ(r.diagnostics.size(), 2u);
    // The first message quotes the group name; the second is ZR307's application-wide message.
    EXPECT_EQ(r.diagnostics[0].message,
              "fastapi is declared only in `optional:web`, which is not on the evident install path");
    // A non-empty application directory is reported as given.
    EXPECT_EQ(r.diagnostics[0].path, "api");
    EXPECT_EQ(r.diagnostics[1].message,
              "no installable dependency source for this application: fastapi is declared only in sources standard "
              "installers do not read");
}

}  // namespace
}  // namespace zorvan::python
